// The elements of a host array as doubles: what every gateway that takes a
// numeric argument of any class needs. One table from class code to element
// type, so that the gateways cannot disagree on a conversion.
#ifndef MODESPLIT_GATEWAY_HOST_VALUES_H
#define MODESPLIT_GATEWAY_HOST_VALUES_H

#include <cstddef>
#include <cstdint>

#include "gateway/mex_binding.h"

namespace modesplit {
namespace detail {

// double, single and the eight integer classes; not logical, not char.
inline bool is_numeric_class(mxClassID class_id) {
  return class_id >= mxDOUBLE_CLASS && class_id <= mxUINT64_CLASS;
}

template <typename T>
void widen_to_double(const void* data, long long first, long long n, double* out) {
  const T* values = static_cast<const T*>(data) + first;
  for (long long i = 0; i < n; i++)
    out[i] = static_cast<double>(values[i]);
}

// out[0..n-1] = elements first .. first+n-1 of the real data of a numeric or
// logical array of `class_id`, each converted to the nearest double (exactly,
// for all but the 64-bit integers beyond 2^53). False, with nothing written,
// for any other class.
inline bool to_double(mxClassID class_id, const void* data, long long first, long long n,
                      double* out) {
  switch (class_id) {
    case mxDOUBLE_CLASS:
      widen_to_double<double>(data, first, n, out);
      return true;
    case mxSINGLE_CLASS:
      widen_to_double<float>(data, first, n, out);
      return true;
    case mxINT8_CLASS:
      widen_to_double<int8_t>(data, first, n, out);
      return true;
    case mxUINT8_CLASS:
      widen_to_double<uint8_t>(data, first, n, out);
      return true;
    case mxINT16_CLASS:
      widen_to_double<int16_t>(data, first, n, out);
      return true;
    case mxUINT16_CLASS:
      widen_to_double<uint16_t>(data, first, n, out);
      return true;
    case mxINT32_CLASS:
      widen_to_double<int32_t>(data, first, n, out);
      return true;
    case mxUINT32_CLASS:
      widen_to_double<uint32_t>(data, first, n, out);
      return true;
    case mxINT64_CLASS:
      widen_to_double<int64_t>(data, first, n, out);
      return true;
    case mxUINT64_CLASS:
      widen_to_double<uint64_t>(data, first, n, out);
      return true;
    case mxLOGICAL_CLASS:
      widen_to_double<mxLogical>(data, first, n, out);
      return true;
    default:
      return false;
  }
}

}  // namespace detail
}  // namespace modesplit

#endif  // MODESPLIT_GATEWAY_HOST_VALUES_H
