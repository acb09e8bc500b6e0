// The loader's platform layer on Linux: dlopen.
#include <dlfcn.h>

#include <string>

#include "mexhost/shared_library.h"

namespace modesplit {
namespace mexhost {
namespace detail {

void* open_library(const std::string& path, std::string* error) {
  // A name without a slash would be searched for along the library path;
  // a module is always the file that was named.
  const std::string file = path.find('/') == std::string::npos ? "./" + path : path;
  // RTLD_LOCAL: every module's own symbols stay its own, so two modules (or
  // two builds of one) can be loaded side by side.
  void* library = dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (library == nullptr) *error = dlerror();
  return library;
}

void* library_function(void* library, const char* name) {
  return dlsym(library, name);
}

void close_library(void* library) {
  dlclose(library);
}

}  // namespace detail
}  // namespace mexhost
}  // namespace modesplit
