// The loader's platform layer on Windows: LoadLibrary. A DLL's symbols are
// always its own, and the MEX libraries a module imports (libmx.dll,
// libmex.dll) are the ones this process already has loaded, found by name.
#include <windows.h>

#include <string>

#include "mexhost/shared_library.h"

namespace modesplit {
namespace mexhost {
namespace detail {

namespace {

std::string last_error_text() {
  const DWORD code = GetLastError();
  char* text = nullptr;
  const DWORD length = FormatMessageA(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, code, 0, reinterpret_cast<char*>(&text), 0, nullptr);
  std::string message = length > 0 ? std::string(text, length) : "error " + std::to_string(code);
  if (text != nullptr) LocalFree(text);
  while (!message.empty() && (message.back() == '\n' || message.back() == '\r'))
    message.pop_back();
  return message;
}

}  // namespace

void* open_library(const std::string& path, std::string* error) {
  // A relative path would be searched for along the DLL search path; made
  // absolute, it is the file that was named.
  char full[MAX_PATH];
  const DWORD length = GetFullPathNameA(path.c_str(), MAX_PATH, full, nullptr);
  if (length == 0 || length >= MAX_PATH) {
    *error = path + ": " + last_error_text();
    return nullptr;
  }
  HMODULE library = LoadLibraryExA(full, nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
  if (library == nullptr) *error = path + ": " + last_error_text();
  return reinterpret_cast<void*>(library);
}

void* library_function(void* library, const char* name) {
  return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(library), name));
}

void close_library(void* library) {
  FreeLibrary(static_cast<HMODULE>(library));
}

}  // namespace detail
}  // namespace mexhost
}  // namespace modesplit
