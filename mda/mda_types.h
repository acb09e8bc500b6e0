// The Mda data types: the one table of their codes, names, widths in a file
// and C types. The reader, the writer, the tools, the front ends and the tests
// all take the data types from here, so a type is added or changed in one row.
//
// Nothing here allocates, prints or throws; every function is constexpr.
#ifndef MODESPLIT_MDA_MDA_TYPES_H
#define MODESPLIT_MDA_MDA_TYPES_H

#include <cstdint>

#include "mda/mda.h"

namespace modesplit {

// One MDA_TYPE_COMPLEX element as it stands in a file.
struct MdaComplex32 {
  float real;
  float imag;
};
static_assert(sizeof(MdaComplex32) == 2 * sizeof(float), "a complex element is two floats");

// ROW(code, name, C type of one element in the file), in the order of the
// codes. The width in a file is the C type's size; in memory every element is
// a double whatever its type.
#define MODESPLIT_MDA_TYPES(ROW)                                           \
  ROW(::modesplit::MDA_TYPE_COMPLEX, "complex", ::modesplit::MdaComplex32) \
  ROW(::modesplit::MDA_TYPE_BYTE, "byte", std::uint8_t)                    \
  ROW(::modesplit::MDA_TYPE_FLOAT32, "float32", float)                     \
  ROW(::modesplit::MDA_TYPE_INT16, "int16", std::int16_t)                  \
  ROW(::modesplit::MDA_TYPE_INT32, "int32", std::int32_t)                  \
  ROW(::modesplit::MDA_TYPE_UINT16, "uint16", std::uint16_t)

struct MdaTypeInfo {
  int code;
  const char* name;  // the name front ends take and show, e.g. "int16"
  int bytes;         // the width of one element in a file
};

#define MODESPLIT_MDA_TYPE_INFO_ROW(code, name, type) {code, name, static_cast<int>(sizeof(type))},
constexpr MdaTypeInfo kMdaTypes[] = {MODESPLIT_MDA_TYPES(MODESPLIT_MDA_TYPE_INFO_ROW)};
#undef MODESPLIT_MDA_TYPE_INFO_ROW

// The row of a code, or nullptr for a code outside the table.
constexpr const MdaTypeInfo* mdaTypeInfo(int code) {
  for (const MdaTypeInfo& t : kMdaTypes) {
    if (t.code == code) return &t;
  }
  return nullptr;
}

// The name of a code, or nullptr for a code outside the table.
constexpr const char* mdaTypeName(int code) {
  const MdaTypeInfo* t = mdaTypeInfo(code);
  return t ? t->name : nullptr;
}

// The code of a name ("complex", "byte", "float32", "int16", "int32",
// "uint16", compared exactly), or 0 for any other name or nullptr.
constexpr int mdaTypeCode(const char* name) {
  if (!name) return 0;
  for (const MdaTypeInfo& t : kMdaTypes) {
    int i = 0;
    while (t.name[i] != '\0' && t.name[i] == name[i])
      ++i;
    if (t.name[i] == name[i]) return t.code;
  }
  return 0;
}

// The width written in a typed header: the element's width, or 4 for a code
// outside the table (whose elements are never written).
constexpr int mdaBytesPerElement(int code) {
  const MdaTypeInfo* t = mdaTypeInfo(code);
  return t ? t->bytes : 4;
}

}  // namespace modesplit

#endif  // MODESPLIT_MDA_MDA_TYPES_H
