// Binding to GNU Octave's MEX interface, through Octave's own mex.h: dimension
// sizes are 64-bit (mwSize), and the calls carry no suffix. The calls resolve
// against liboctinterp, which the Octave process has loaded.
#ifndef MODESPLIT_GATEWAY_MEX_BINDING_OCTAVE_H
#define MODESPLIT_GATEWAY_MEX_BINDING_OCTAVE_H

#include <mex.h>
#include <quit.h>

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

// A real double array whose elements the caller writes every one of, made
// by the interpreter's own zeros. Octave copies every array that a MEX
// function made with the mxCreate calls into an array of its own when the
// function returns, whether the array was made zeroed or uninitialised or
// was given an mxMalloc'd buffer with mxSetPr or mxSetDoubles: for 10^7
// elements that copy costs as much again as making and filling the array.
// An array that the interpreter made is returned as it is
// (benchmarks/mda_octave_bench.m measures each way). zeros is called
// through builtin, so that a zeros of the user's is not; what comes back is
// checked all the same, and anything but the array asked for gives way to
// an uninitialised one. Like creating an array, the call ends the MEX call
// with an error when memory is exhausted.
inline mxArray* host_create_double_array_to_fill(int ndim, const HostSize* dims) {
  mxArray* args[2] = {mxCreateString("zeros"),
                      mxCreateDoubleMatrix(1, static_cast<mwSize>(ndim), mxREAL)};
  double* sizes = mxGetPr(args[1]);
  for (int k = 0; k < ndim; k++)
    sizes[k] = static_cast<double>(dims[k]);
  mxArray* result = nullptr;
  mexCallMATLAB(1, &result, 2, args, "builtin");
  mxDestroyArray(args[0]);
  mxDestroyArray(args[1]);
  bool as_asked = result != nullptr && mxGetClassID(result) == mxDOUBLE_CLASS &&
                  !mxIsComplex(result) && !mxIsSparse(result) && host_dim_count(result) == ndim;
  for (int k = 0; as_asked && k < ndim; k++)
    as_asked = host_dims(result)[k] == dims[k];
  if (as_asked) return result;
  if (result != nullptr) mxDestroyArray(result);
  return mxCreateUninitNumericArray(static_cast<mwSize>(ndim), dims, mxDOUBLE_CLASS, mxREAL);
}

inline mxArray* host_create_struct(int m, int n, int nfields, const char** names) {
  return mxCreateStructMatrix(static_cast<mwSize>(m), static_cast<mwSize>(n), nfields, names);
}

inline void host_set_field(mxArray* array, int index, int field, mxArray* value) {
  mxSetFieldByNumber(array, static_cast<mwIndex>(index), field, value);
}

// Whether the user has interrupted (Ctrl-C). Octave's signal handler only
// notes the signal, and the interpreter acts on it where it next looks; only
// the note is read here, from the thread that Octave called the module on,
// and left for the interpreter, so no exception of Octave's crosses the
// module.
inline bool host_interrupt_pending() {
  return octave_signal_caught != 0 || octave_interrupt_state > 0;
}

}  // namespace detail
}  // namespace modesplit

#endif  // MODESPLIT_GATEWAY_MEX_BINDING_OCTAVE_H
