// The elements of a host array as doubles: what every gateway that takes a
// numeric argument of any class needs. The element type of each class comes
// from the host's one table of classes (mexhost/mx_classes.h), so that the
// gateways cannot disagree on a conversion.
#ifndef MODESPLIT_GATEWAY_HOST_VALUES_H
#define MODESPLIT_GATEWAY_HOST_VALUES_H

#include "gateway/mex_binding.h"
#include "mexhost/mx_classes.h"

namespace modesplit {
namespace detail {

using mexhost::is_numeric_class;

// out[0..n-1] = elements first .. first+n-1 of the real data of a numeric or
// logical array of `class_id`, each converted to the nearest double (exactly,
// for all but the 64-bit integers beyond 2^53). False, with nothing written,
// for any other class.
inline bool to_double(mxClassID class_id, const void* data, long long first, long long n,
                      double* out) {
  bool converted = false;
  mexhost::visit_class(class_id, [&](const auto& row) {
    using T = mexhost::element_type<decltype(row)>;
    if (row.kind == mexhost::ClassKind::kChar) return;
    const T* values = static_cast<const T*>(data) + first;
    for (long long i = 0; i < n; i++)
      out[i] = static_cast<double>(values[i]);
    converted = true;
  });
  return converted;
}

}  // namespace detail
}  // namespace modesplit

#endif  // MODESPLIT_GATEWAY_HOST_VALUES_H
