/*
 * Loads the shared library at run time and looks up its entries by name. load_library tries the
 * possible places in order and returns an owning object, whose destructor closes the handle;
 * pointers obtained from it must not be used after that.
 */
#include "library.hpp"

#include <dlfcn.h>
#include <link.h>

#include <cstdlib>
#include <filesystem>

#include "report.hpp"
#include "tarvik/api.h"

namespace tarvik::cli {

Library::Library(std::string path) : path_(std::move(path)) {
  // RTLD_NOW makes unresolved symbols fail here, not in the middle of a test; RTLD_LOCAL keeps the
  // library's symbols from resolving those of others.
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

std::string Library::file() const {
  link_map* map = nullptr;
  if (::dlinfo(handle_, RTLD_DI_LINKMAP, &map) == 0 && map && map->l_name && *map->l_name) {
    return map->l_name;
  }
  return path_;
}

std::string Library::version() const {
  // Uses find, not require, because a missing entry is an expected case that yields "".
  const auto version_string =
      reinterpret_cast<decltype(::tarvik_version_string)*>(find("tarvik_version_string"));
  const char* text = version_string ? version_string() : nullptr;
  return text ? text : "";
}

std::unique_ptr<Library> load_library(const std::string& option) {
  // A path the user named is final: if it fails to load, the error goes out and no other place is
  // tried.
  if (!option.empty()) return std::make_unique<Library>(option);
  if (const char* env = std::getenv("TARVIK_LIBRARY"); env && *env) {
    return std::make_unique<Library>(env);
  }
  try {
    return std::make_unique<Library>("libtarvik.so");
  } catch (const HostError&) {
    // The loader's search may not see this program's own run path (a
    // sanitizer runtime that wraps dlopen, for one): look beside it.
    std::error_code error;
    const auto self = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error) throw;
    for (const char* relative : {TARVIK_LIBRARY_FROM_BIN, "../lib"}) {
      const auto beside = self.parent_path() / relative / "libtarvik.so";
      if (std::filesystem::exists(beside)) return std::make_unique<Library>(beside.string());
    }
    // Rethrows the loader's error for the bare name, as nothing was found beside the program.
    throw;
  }
}

}  // namespace tarvik::cli
