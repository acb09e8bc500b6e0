// Binding to the host ABI of modesplit.mexa64: 32-bit dimension counts and
// sizes, through the entry points with the `_700` suffix. The declarations
// are the project's own (mexhost/mex_abi.h); at link time they resolve
// against libmx.so and libmex.so.
#ifndef MODESPLIT_GATEWAY_MEX_BINDING_MATLAB_H
#define MODESPLIT_GATEWAY_MEX_BINDING_MATLAB_H

#include "mexhost/mex_abi.h"

namespace modesplit {
namespace detail {

using HostSize = int;

inline int host_dim_count(const mxArray* array) {
  return mxGetNumberOfDimensions_700(array);
}

inline const HostSize* host_dims(const mxArray* array) {
  return mxGetDimensions_700(array);
}

inline mxArray* host_create_numeric_array(int ndim, const HostSize* dims, mxClassID class_id,
                                          mxComplexity complexity) {
  return mxCreateNumericArray_700(ndim, dims, class_id, complexity);
}

// A real double array whose elements the caller writes every one of. The
// interactive host's uninitialised variant has no 32-bit-size entry point,
// so the elements are zeroed.
inline mxArray* host_create_double_array_to_fill(int ndim, const HostSize* dims) {
  return mxCreateNumericArray_700(ndim, dims, mxDOUBLE_CLASS, mxREAL);
}

inline mxArray* host_create_struct(int m, int n, int nfields, const char** names) {
  return mxCreateStructMatrix_700(m, n, nfields, names);
}

inline void host_set_field(mxArray* array, int index, int field, mxArray* value) {
  mxSetFieldByNumber_700(array, index, field, value);
}

// The interactive host publishes no way for a module to see an interrupt:
// a long call runs to its end there.
inline bool host_interrupt_pending() {
  return false;
}

}  // namespace detail
}  // namespace modesplit

#endif  // MODESPLIT_GATEWAY_MEX_BINDING_MATLAB_H
