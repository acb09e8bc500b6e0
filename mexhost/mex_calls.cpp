// libmex: the calls a running module makes back into the host.
#include <cstdarg>
#include <cstdio>
#include <string>

#include "mexhost/call_error.h"
#include "mexhost/mex_abi.h"

namespace {

// printf-style formatting into a string; the va_list is finished before the
// caller unwinds.
__attribute__((format(printf, 1, 0))) std::string format_message(const char* format,
                                                                 va_list args) {
  va_list sizing;
  va_copy(sizing, args);
  const int length = std::vsnprintf(nullptr, 0, format, sizing);
  va_end(sizing);
  if (length <= 0) return std::string();
  std::string text(static_cast<size_t>(length) + 1, '\0');
  std::vsnprintf(&text[0], text.size(), format, args);
  text.resize(static_cast<size_t>(length));
  return text;
}

}  // namespace

extern "C" {

void mexErrMsgTxt(const char* message) {
  modesplit::mexhost::detail::raise_call_error("", message != nullptr ? message : "");
}

void mexErrMsgIdAndTxt(const char* identifier, const char* format, ...) {
  std::string message;
  if (format != nullptr) {
    va_list args;
    va_start(args, format);
    message = format_message(format, args);
    va_end(args);
  }
  modesplit::mexhost::detail::raise_call_error(identifier != nullptr ? identifier : "",
                                               std::move(message));
}

void mexWarnMsgIdAndTxt(const char* identifier, const char* format, ...) {
  std::string message;
  if (format != nullptr) {
    va_list args;
    va_start(args, format);
    message = format_message(format, args);
    va_end(args);
  }
  modesplit::mexhost::detail::note_call_warning(identifier != nullptr ? identifier : "",
                                                std::move(message));
}

}  // extern "C"
