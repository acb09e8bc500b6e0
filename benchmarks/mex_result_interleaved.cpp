// The "setdoubles" way of mex_result_floor.cpp, through Octave's
// interleaved-complex calls, which this unit alone is compiled with.
#define MX_HAS_INTERLEAVED_COMPLEX 1
#include <mex.h>

mxArray* interleaved_set_doubles(mwSize n);

mxArray* interleaved_set_doubles(mwSize n) {
  double* data = static_cast<double*>(mxMalloc(n * sizeof(double)));
  for (mwSize i = 0; i < n; i++)
    data[i] = 0.5 * static_cast<double>(i);
  mxArray* result = mxCreateDoubleMatrix(0, 0, mxREAL);
  // Octave 7.3 answers 0 here although it takes the buffer; the benchmark
  // checks the array that comes back instead.
  static_cast<void>(mxSetDoubles(result, data));
  mxSetM(result, n);
  mxSetN(result, 1);
  return result;
}
