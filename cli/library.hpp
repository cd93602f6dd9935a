// The library as a host sees it: loaded by name at run time, each entry found
// by its name.
#pragma once

#include <memory>
#include <string>

namespace tarvik::cli {

class Library {
 public:
  explicit Library(std::string path);
  ~Library();
  Library(const Library&) = delete;
  Library& operator=(const Library&) = delete;

  const std::string& path() const { return path_; }
  // The file the dynamic loader opened for path(), which may be a bare name.
  std::string file() const;

  // The entry of that name, or nullptr.
  void* find(const char* name) const;

  // The version the library reports (tarvik_version_string), or "" for a
  // library that predates the native interface.
  std::string version() const;

  // The entry of that name as a function of the given type; throws HostError
  // when the library does not export it.
  template <class Fn>
  Fn* entry(const char* name) const {
    return reinterpret_cast<Fn*>(require(name));
  }

 private:
  void* require(const char* name) const;

  std::string path_;
  void* handle_ = nullptr;
};

// Loads the library from the --library option, else the TARVIK_LIBRARY
// environment variable, else "libtarvik.so" as the dynamic loader finds it,
// else the library installed next to this program.
std::unique_ptr<Library> load_library(const std::string& option);

}  // namespace tarvik::cli

// The entry `name` of the public header, typed from its declaration.
#define TARVIK_ENTRY(library, name) (library).entry<decltype(::name)>(#name)
