// What the two Mda gateways (mdaread_gateway.cpp, mdawrite_gateway.cpp)
// share: their errors (and, through text_argument.h, their text arguments).
//
// An error is raised only from mexFunction's own frame, with nothing alive
// that owns memory or a stream: its texts are static, on the stack, or in
// host memory (the path, from mxArrayToString), which the host releases when
// it ends the call.
#ifndef MODESPLIT_GATEWAY_MDA_GATEWAY_H
#define MODESPLIT_GATEWAY_MDA_GATEWAY_H

#include <cstdio>
#include <cstring>

#include "gateway/mex_binding.h"
#include "gateway/text_argument.h"
#include "mda/mda_io.h"

namespace modesplit {
namespace detail {

// An argument error: both texts static.
struct Failure {
  const char* identifier;
  const char* message;
};

inline void raise(const Failure& failure) {
  mexErrMsgIdAndTxt(failure.identifier, "%s", failure.message);
}

// Why a file was not read or written: `reason` completes the identifier
// ("<function>:<reason>"), `text` the message "File '<path>' <text>.", and a
// nonzero os_error adds the system's reason, or else a static `detail` (what
// a file that is not a regular one is) its own, in parentheses.
struct FileError {
  const char* reason;
  const char* text;
  int os_error;
  const char* detail;
};

inline FileError file_error(MdaStatus status, int os_error, const char* detail = nullptr) {
  return {mdaStatusName(status), mdaStatusText(status), os_error, detail};
}

inline void raise_file_error(const char* function, const FileError& error, const char* path) {
  char identifier[64];
  std::snprintf(identifier, sizeof identifier, "%s:%s", function, error.reason);
  char system[160] = "";
  if (error.os_error != 0) {
    char buffer[128];
#if defined(_WIN32)
    // The C runtime's strerror_s fills the buffer; unlike strerror, it is
    // safe on any thread.
    strerror_s(buffer, sizeof buffer, error.os_error);
    std::snprintf(system, sizeof system, " (%s)", buffer);
#else
    // The GNU strerror_r: it may return its own static text instead of
    // filling the buffer; unlike strerror, it is safe on any thread.
    std::snprintf(system, sizeof system, " (%s)",
                  strerror_r(error.os_error, buffer, sizeof buffer));
#endif
  } else if (error.detail != nullptr) {
    std::snprintf(system, sizeof system, " (%s)", error.detail);
  }
  mexErrMsgIdAndTxt(identifier, "File '%s' %s%s.", path, error.text, system);
}

}  // namespace detail
}  // namespace modesplit

#endif  // MODESPLIT_GATEWAY_MDA_GATEWAY_H
