// mex_result_floor(n): an n-by-1 double array of zeros, created the way
// mdaread creates its result and written element by element, and nothing
// else. What it costs is what any MEX function that returns that array
// costs its host, the floor under mdaread in benchmarks/mda_octave_bench.m.
#include "gateway/mex_binding.h"

extern "C" __attribute__((visibility("default"))) void mexFunction(int nlhs, mxArray* plhs[],
                                                                   int nrhs,
                                                                   const mxArray* prhs[]) {
  using namespace modesplit::detail;
  static_cast<void>(nlhs);
  if (nrhs != 1 || mxGetClassID(prhs[0]) != mxDOUBLE_CLASS)
    mexErrMsgIdAndTxt("mex_result_floor:usage", "usage: mex_result_floor(n)");
  const HostSize dims[2] = {static_cast<HostSize>(*mxGetPr(prhs[0])), 1};
  mxArray* result = host_create_double_array_to_fill(2, dims);
  double* out = mxGetPr(result);
  for (HostSize i = 0; i < dims[0]; i++)
    out[i] = 0.0;
  plhs[0] = result;
}
