// libmex: the calls a running module makes back into the host.
#include <cstdarg>
#include <cstdio>
#include <string>

#include "mexhost/call_error.h"
#include "mexhost/mex_abi.h"

namespace {

// printf-style formatting into a string; the va_list is finished before the
// caller unwinds.
__attribute__((format(printf, 1, 0))) std::string format_message(const char* format, va_list args) {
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

// What the host keeps of an Id call's text: a null text is empty.
std::string text_of(const char* text) {
  return text != nullptr ? text : "";
}

__attribute__((format(printf, 1, 0))) std::string message_of(const char* format, va_list args) {
  return format != nullptr ? format_message(format, args) : std::string();
}

}  // namespace

extern "C" {

void mexErrMsgTxt(const char* message) {
  modesplit::mexhost::detail::raise_call_error("", text_of(message));
}

void mexErrMsgIdAndTxt(const char* identifier, const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::string message = message_of(format, args);
  va_end(args);
  modesplit::mexhost::detail::raise_call_error(text_of(identifier), std::move(message));
}

void mexWarnMsgIdAndTxt(const char* identifier, const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::string message = message_of(format, args);
  va_end(args);
  modesplit::mexhost::detail::note_call_warning(text_of(identifier), std::move(message));
}

}  // extern "C"
