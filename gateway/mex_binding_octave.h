// Binding to GNU Octave's MEX interface, through Octave's own mex.h: dimension
// sizes are 64-bit (mwSize), and the calls carry no suffix. The calls resolve
// against liboctinterp, which the Octave process has loaded.
#ifndef MODESPLIT_GATEWAY_MEX_BINDING_OCTAVE_H
#define MODESPLIT_GATEWAY_MEX_BINDING_OCTAVE_H

#include <mex.h>

namespace modesplit {
namespace detail {

using HostSize = mwSize;

// A dimension count is small whatever the size type, so int holds it.
inline int host_dim_count(const mxArray* array) {
  return static_cast<int>(mxGetNumberOfDimensions(array));
}

inline const HostSize* host_dims(const mxArray* array) {
  return mxGetDimensions(array);
}

inline mxArray* host_create_numeric_array(int ndim, const HostSize* dims, mxClassID class_id,
                                          mxComplexity complexity) {
  return mxCreateNumericArray(static_cast<mwSize>(ndim), dims, class_id, complexity);
}

// A real double array whose elements the caller writes every one of: left
// uninitialised, which spares Octave a pass over the whole array.
inline mxArray* host_create_double_array_to_fill(int ndim, const HostSize* dims) {
  return mxCreateUninitNumericArray(static_cast<mwSize>(ndim), dims, mxDOUBLE_CLASS, mxREAL);
}

}  // namespace detail
}  // namespace modesplit

#endif  // MODESPLIT_GATEWAY_MEX_BINDING_OCTAVE_H
