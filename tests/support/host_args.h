// Inputs of a module's call through our host, described by value so that
// the rows of a table of cases can hold them, and built as host arrays.
#ifndef MODESPLIT_TESTS_SUPPORT_HOST_ARGS_H
#define MODESPLIT_TESTS_SUPPORT_HOST_ARGS_H

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "mexhost/host.h"

namespace modesplit {
namespace test_support {

// An input of a call, described by value so that rows of a table can hold it.
struct Arg {
  std::vector<int> dims;
  std::vector<double> values;  // real parts, column-major; zeros where short
  mxClassID class_id = mxDOUBLE_CLASS;
  bool complex = false;
  bool sparse = false;
};

inline Arg row(std::vector<double> values) {
  const int n = static_cast<int>(values.size());
  return Arg{{1, n}, std::move(values)};
}
inline Arg shaped(std::vector<int> dims, std::vector<double> values = {}) {
  return Arg{std::move(dims), std::move(values)};
}
inline Arg as(mxClassID class_id, Arg a) {
  a.class_id = class_id;
  return a;
}
inline Arg complex(Arg a) {
  a.complex = true;
  return a;
}
inline Arg sparse(Arg a) {
  a.sparse = true;
  return a;
}

template <typename T>
void store(void* data, const std::vector<double>& values) {
  for (size_t i = 0; i < values.size(); i++)
    static_cast<T*>(data)[i] = static_cast<T>(values[i]);
}

inline mexhost::ArrayPtr build(const Arg& a) {
  const int ndim = static_cast<int>(a.dims.size());
  const mxComplexity complexity = a.complex ? mxCOMPLEX : mxREAL;
  mexhost::ArrayPtr array;
  if (a.sparse)
    array.reset(
        mxCreateSparse_700(a.dims[0], a.dims[1], static_cast<int>(a.values.size()), complexity));
  else if (a.class_id == mxCHAR_CLASS)
    array.reset(mxCreateCharArray_700(ndim, a.dims.data()));
  else if (a.class_id == mxLOGICAL_CLASS)
    array.reset(mxCreateLogicalArray_700(ndim, a.dims.data()));
  else
    array.reset(mxCreateNumericArray_700(ndim, a.dims.data(), a.class_id, complexity));
  void* data = mxGetData(array.get());
  switch (a.class_id) {
    case mxDOUBLE_CLASS:
      store<double>(data, a.values);
      break;
    case mxSINGLE_CLASS:
      store<float>(data, a.values);
      break;
    case mxINT8_CLASS:
      store<int8_t>(data, a.values);
      break;
    case mxUINT8_CLASS:
      store<uint8_t>(data, a.values);
      break;
    case mxINT16_CLASS:
      store<int16_t>(data, a.values);
      break;
    case mxUINT16_CLASS:
      store<uint16_t>(data, a.values);
      break;
    case mxINT32_CLASS:
      store<int32_t>(data, a.values);
      break;
    case mxUINT32_CLASS:
      store<uint32_t>(data, a.values);
      break;
    case mxINT64_CLASS:
      store<int64_t>(data, a.values);
      break;
    case mxUINT64_CLASS:
      store<uint64_t>(data, a.values);
      break;
    case mxCHAR_CLASS:
      store<mxChar>(data, a.values);
      break;
    case mxLOGICAL_CLASS:
      store<mxLogical>(data, a.values);
      break;
    default:
      break;
  }
  return array;
}

// A char row of ASCII text, as a host's 'text' is.
inline Arg text(const std::string& chars) {
  Arg a = as(mxCHAR_CLASS, shaped({1, static_cast<int>(chars.size())}));
  for (const char c : chars)
    a.values.push_back(static_cast<unsigned char>(c));
  return a;
}

}  // namespace test_support
}  // namespace modesplit

#endif  // MODESPLIT_TESTS_SUPPORT_HOST_ARGS_H
