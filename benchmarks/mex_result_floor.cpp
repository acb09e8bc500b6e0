// mex_result_floor(n, way): an n-by-1 double array holding 0, 0.5, 1, ...,
// made in one of several ways, and nothing else. What it costs is what
// returning that array from a MEX function costs in Octave, the floor under
// mdaread in benchmarks/mda_octave_bench.m, which races the ways:
//
//   "mdaread"      as mdaread makes its result (host_create_double_array_to_fill)
//   "zeroed"       mxCreateNumericArray, then filled
//   "uninit"       mxCreateUninitNumericArray, then filled
//   "setpr"        an empty array given an mxMalloc'd buffer with mxSetPr
//                  after the buffer was filled, then its sizes with mxSetM/N
//   "setdoubles"   the same through the interleaved-complex calls, mxSetDoubles
//   "interpreter"  the interpreter's builtin zeros, through mexCallMATLAB, then
//                  filled
//   "none"         made uninitialised and filled, then destroyed, a 1x1 array
//                  returned instead: the cost of making and filling alone
#include <cstring>

#include "gateway/mex_binding.h"

// In mex_result_interleaved.cpp, compiled with the interleaved-complex calls.
mxArray* interleaved_set_doubles(mwSize n);

namespace {

void fill(double* out, mwSize n) {
  for (mwSize i = 0; i < n; i++)
    out[i] = 0.5 * static_cast<double>(i);
}

mxArray* interpreter_zeros(mwSize n) {
  mxArray* args[2] = {mxCreateString("zeros"), mxCreateDoubleMatrix(1, 2, mxREAL)};
  mxGetPr(args[1])[0] = static_cast<double>(n);
  mxGetPr(args[1])[1] = 1.0;
  mxArray* result = nullptr;
  mexCallMATLAB(1, &result, 2, args, "builtin");
  mxDestroyArray(args[0]);
  mxDestroyArray(args[1]);
  return result;
}

}  // namespace

extern "C" __attribute__((visibility("default"))) void mexFunction(int nlhs, mxArray* plhs[],
                                                                   int nrhs,
                                                                   const mxArray* prhs[]) {
  using namespace modesplit::detail;
  static_cast<void>(nlhs);
  char way[16] = "";
  if (nrhs != 2 || mxGetClassID(prhs[0]) != mxDOUBLE_CLASS ||
      mxGetString(prhs[1], way, sizeof way) != 0)
    mexErrMsgIdAndTxt("mex_result_floor:usage", "usage: mex_result_floor(n, way)");
  const mwSize n = static_cast<mwSize>(*mxGetPr(prhs[0]));
  const mwSize dims[2] = {n, 1};
  mxArray* result = nullptr;
  if (std::strcmp(way, "mdaread") == 0) {
    result = host_create_double_array_to_fill(2, dims);
    fill(mxGetPr(result), n);
  } else if (std::strcmp(way, "zeroed") == 0) {
    result = mxCreateNumericArray(2, dims, mxDOUBLE_CLASS, mxREAL);
    fill(mxGetPr(result), n);
  } else if (std::strcmp(way, "uninit") == 0) {
    result = mxCreateUninitNumericArray(2, dims, mxDOUBLE_CLASS, mxREAL);
    fill(mxGetPr(result), n);
  } else if (std::strcmp(way, "setpr") == 0) {
    double* data = static_cast<double*>(mxMalloc(n * sizeof(double)));
    fill(data, n);
    result = mxCreateDoubleMatrix(0, 0, mxREAL);
    mxSetPr(result, data);
    mxSetM(result, n);
    mxSetN(result, 1);
  } else if (std::strcmp(way, "setdoubles") == 0) {
    result = interleaved_set_doubles(n);
  } else if (std::strcmp(way, "interpreter") == 0) {
    result = interpreter_zeros(n);
    fill(mxGetPr(result), n);
  } else if (std::strcmp(way, "none") == 0) {
    result = mxCreateUninitNumericArray(2, dims, mxDOUBLE_CLASS, mxREAL);
    fill(mxGetPr(result), n);
    mxDestroyArray(result);
    result = mxCreateDoubleScalar(0.0);
  } else {
    mexErrMsgIdAndTxt("mex_result_floor:way", "unknown way '%s'", way);
  }
  plhs[0] = result;
}
