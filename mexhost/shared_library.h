// The platform layer of the loader: opening a module file, finding its entry
// point and closing it again, with dlopen on Linux and LoadLibrary on
// Windows. Nothing else of the host depends on the platform.
#ifndef MODESPLIT_MEXHOST_SHARED_LIBRARY_H
#define MODESPLIT_MEXHOST_SHARED_LIBRARY_H

#include <string>

namespace modesplit {
namespace mexhost {
namespace detail {

// The characters that end a folder name in a path.
#if defined(_WIN32)
constexpr const char* kPathSeparators = "/\\";
#else
constexpr const char* kPathSeparators = "/";
#endif

// The library at `path`, which names a file and is never searched for; its
// own symbols stay its own. Null on failure, with the reason in *error.
void* open_library(const std::string& path, std::string* error);
// The address of the exported function `name`, or null.
void* library_function(void* library, const char* name);
void close_library(void* library);

}  // namespace detail
}  // namespace mexhost
}  // namespace modesplit

#endif  // MODESPLIT_MEXHOST_SHARED_LIBRARY_H
