#include "library.hpp"

#include <dlfcn.h>

#include <cstdlib>

#include "report.hpp"

namespace tarvik::cli {

Library::Library(std::string path) : path_(std::move(path)) {
  handle_ = ::dlopen(path_.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!handle_) {
    const char* why = ::dlerror();
    throw HostError("cannot load the library '" + path_ + "': " + (why ? why : "unknown error"));
  }
}

Library::~Library() {
  if (handle_) ::dlclose(handle_);
}

void* Library::find(const char* name) const { return ::dlsym(handle_, name); }

void* Library::require(const char* name) const {
  void* symbol = find(name);
  if (!symbol) throw HostError("the library '" + path_ + "' has no entry '" + name + "'");
  return symbol;
}

std::string library_path(const std::string& option) {
  if (!option.empty()) return option;
  if (const char* env = std::getenv("TARVIK_LIBRARY"); env && *env) return env;
  return "libtarvik.so";
}

}  // namespace tarvik::cli
