// The classes of host arrays whose elements are all of one C type: the ten
// numeric classes (double, single and the eight integer classes), logical and
// char. This is the one table of them: the host's arrays (mx_array.cpp), the
// gateways (gateway/host_values.h) and mexrun read class names, element types
// and sizes from it, so that no two of them can disagree on a class.
//
// A module built for Octave takes the class codes and element types from
// Octave's own declarations (included before this header, under the same
// names); everything else takes them from mexhost/mex_abi.h. Header only, no
// state: nothing here adds a symbol to a module.
#ifndef MODESPLIT_MEXHOST_MX_CLASSES_H
#define MODESPLIT_MEXHOST_MX_CLASSES_H

#include <cstddef>
#include <cstdint>
#include <tuple>
#include <type_traits>

#if !defined(MODESPLIT_MEX_HOST_OCTAVE)
#include "mexhost/mex_abi.h"
#endif

namespace modesplit {
namespace mexhost {

enum class ClassKind { kNumeric, kLogical, kChar };

// One class: its code, the name the host gives it, and (as `type`) the C type
// of one element, whose size is the element size.
template <typename T>
struct ClassRow {
  using type = T;
  mxClassID id;
  const char* name;
  ClassKind kind;
};

constexpr auto kElementClasses =
    std::make_tuple(ClassRow<double>{mxDOUBLE_CLASS, "double", ClassKind::kNumeric},
                    ClassRow<float>{mxSINGLE_CLASS, "single", ClassKind::kNumeric},
                    ClassRow<int8_t>{mxINT8_CLASS, "int8", ClassKind::kNumeric},
                    ClassRow<uint8_t>{mxUINT8_CLASS, "uint8", ClassKind::kNumeric},
                    ClassRow<int16_t>{mxINT16_CLASS, "int16", ClassKind::kNumeric},
                    ClassRow<uint16_t>{mxUINT16_CLASS, "uint16", ClassKind::kNumeric},
                    ClassRow<int32_t>{mxINT32_CLASS, "int32", ClassKind::kNumeric},
                    ClassRow<uint32_t>{mxUINT32_CLASS, "uint32", ClassKind::kNumeric},
                    ClassRow<int64_t>{mxINT64_CLASS, "int64", ClassKind::kNumeric},
                    ClassRow<uint64_t>{mxUINT64_CLASS, "uint64", ClassKind::kNumeric},
                    ClassRow<mxLogical>{mxLOGICAL_CLASS, "logical", ClassKind::kLogical},
                    ClassRow<mxChar>{mxCHAR_CLASS, "char", ClassKind::kChar});

// The element type of a row that visit_class or for_each_class hands over.
template <typename Row>
using element_type = typename std::decay_t<Row>::type;

// Calls f(row) for every row, in the order of the table.
template <typename F>
void for_each_class(F&& f) {
  std::apply([&](const auto&... row) { (f(row), ...); }, kElementClasses);
}

// Calls f(row) with the row of `id` (element_type<decltype(row)> is its
// element type); false, with nothing called, for a class not in the table.
template <typename F>
bool visit_class(mxClassID id, F&& f) {
  return std::apply([&](const auto&... row) { return ((row.id == id && (f(row), true)) || ...); },
                    kElementClasses);
}

// Bytes of one element; 0 for a class not in the table.
inline size_t element_bytes(mxClassID id) {
  size_t bytes = 0;
  visit_class(id, [&](const auto& row) { bytes = sizeof(element_type<decltype(row)>); });
  return bytes;
}

inline bool is_class(mxClassID id, ClassKind kind) {
  bool is = false;
  visit_class(id, [&](const auto& row) { is = row.kind == kind; });
  return is;
}

// double, single and the eight integer classes; not logical, not char.
inline bool is_numeric_class(mxClassID id) {
  return is_class(id, ClassKind::kNumeric);
}

// The host's name of the class; null for a class not in the table.
inline const char* class_name(mxClassID id) {
  const char* name = nullptr;
  visit_class(id, [&](const auto& row) { name = row.name; });
  return name;
}

}  // namespace mexhost
}  // namespace modesplit

#endif  // MODESPLIT_MEXHOST_MX_CLASSES_H
