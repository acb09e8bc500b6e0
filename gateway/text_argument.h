// Text arguments of the gateways: a path, a type name, an option's name or
// value.
#ifndef MODESPLIT_GATEWAY_TEXT_ARGUMENT_H
#define MODESPLIT_GATEWAY_TEXT_ARGUMENT_H

#include <cstddef>
#include <cstring>

#include "gateway/mex_binding.h"

namespace modesplit {
namespace detail {

// A 1xN char array (N may be 0), or the 0x0 one that '' is.
inline bool is_char_row(const mxArray* array) {
  if (mxGetClassID(array) != mxCHAR_CLASS || host_dim_count(array) != 2) return false;
  const HostSize* dims = host_dims(array);
  return dims[0] == 1 || (dims[0] == 0 && dims[1] == 0);
}

// The text of a char row as a C string in host memory (which the host
// releases when it ends the call, if the gateway has not), or null when the
// argument is no char row.
inline char* text_argument(const mxArray* array) {
  return is_char_row(array) ? mxArrayToString(array) : nullptr;
}

// Whether the text that text_argument() gave for the row `array` stops short
// of it: the row holds char(0), where the C string ends, and a path or a
// name cut short there names something else than the row does. Every char
// of a row gives at least one byte of its text, so a shorter text ended
// early.
inline bool text_stops_early(const mxArray* array, const char* text) {
  const HostSize* dims = host_dims(array);
  return std::strlen(text) < static_cast<size_t>(dims[0]) * static_cast<size_t>(dims[1]);
}

}  // namespace detail
}  // namespace modesplit

#endif  // MODESPLIT_GATEWAY_TEXT_ARGUMENT_H
