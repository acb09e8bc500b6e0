// A module for testing the host: the value of its first input picks what it
// does, so that one module shows every way a call can end.
#include <cstring>
#include <stdexcept>

#include "mexhost/mex_abi.h"
#include "mexhost/mx_classes.h"

namespace {

enum Action {
  kFillOutputs = 0,         // output k = 100 * nlhs + 10 * nrhs + k, in every slot
  kPlainError = 1,          // mexErrMsgTxt with a destructor pending
  kIdError = 2,             // mexErrMsgIdAndTxt with a format, a destructor pending
  kErrorAfterCreating = 3,  // creates arrays, fills slot 0, then raises an error
  kLeaveOutputs = 4,        // returns without filling any slot
  kThrow = 5,               // lets a C++ exception escape mexFunction
  kReturnInput = 6,         // puts its own input in slot 0
  kCreateAndDestroy = 7,    // destroys an array it made, then fills slot 0
  kTextThenError = 8,       // makes a string, raises an error with its text, frees nothing
  kEchoInput = 9,           // slot 0: a copy of the second input (numeric or logical, real)
  kSummarize = 10,          // slot 0: the second input's element count; slot 1: their sum
  kCreateHuge = 11,         // creates an array of 2^37 bytes, more than any test's memory
};

// Adds 1 to the caller's counter (the second input's first element) when
// destroyed: shows whether the host's unwinding ran the frame's cleanups.
struct Tally {
  double* counter;
  ~Tally() {
    if (counter != nullptr) *counter += 1;
  }
};

mxArray* scalar(double value) {
  const int dims[2] = {1, 1};
  mxArray* array = mxCreateNumericArray_700(2, dims, mxDOUBLE_CLASS, mxREAL);
  *mxGetPr(array) = value;
  return array;
}

// A copy of a real numeric or logical array: what a module gives back shows
// what the host handed it.
mxArray* copy_of(const mxArray* a) {
  const int ndim = mxGetNumberOfDimensions_700(a);
  const int* dims = mxGetDimensions_700(a);
  const mxClassID id = mxGetClassID(a);
  mxArray* copy = id == mxLOGICAL_CLASS ? mxCreateLogicalArray_700(ndim, dims)
                                        : mxCreateNumericArray_700(ndim, dims, id, mxREAL);
  if (copy == nullptr) mexErrMsgTxt("probe: cannot copy that class");
  const size_t bytes = mxGetNumberOfElements(a) * modesplit::mexhost::element_bytes(id);
  if (bytes > 0) std::memcpy(mxGetData(copy), mxGetData(a), bytes);
  return copy;
}

}  // namespace

extern "C" __attribute__((visibility("default"))) void mexFunction(int nlhs, mxArray* plhs[],
                                                                   int nrhs,
                                                                   const mxArray* prhs[]) {
  const int action = nrhs > 0 ? static_cast<int>(mxGetPr(prhs[0])[0]) : kFillOutputs;
  double* counter = nrhs > 1 ? mxGetPr(prhs[1]) : nullptr;
  switch (action) {
    case kFillOutputs:
      for (int k = 0; k < (nlhs > 1 ? nlhs : 1); k++)
        plhs[k] = scalar(100 * nlhs + 10 * nrhs + k);
      return;
    case kPlainError: {
      Tally tally{counter};
      mexErrMsgTxt("probe: plain error");
      break;
    }
    case kIdError: {
      Tally tally{counter};
      mexErrMsgIdAndTxt("probe:formatted", "%d and %s", 42, "text");
      break;
    }
    case kErrorAfterCreating: {
      plhs[0] = scalar(1);
      const int dims[2] = {1000, 1000};
      mxCreateNumericArray_700(2, dims, mxDOUBLE_CLASS, mxCOMPLEX);
      mexErrMsgTxt("probe: error after creating");
      break;
    }
    case kLeaveOutputs:
      return;
    case kThrow:
      throw std::runtime_error("escaped");
    case kReturnInput:
      plhs[0] = const_cast<mxArray*>(prhs[0]);
      return;
    case kTextThenError: {
      // The host releases the array and the text when it ends the call.
      const char* text = mxArrayToString(mxCreateString("probe \xE2\x82\xAC"));
      mexErrMsgIdAndTxt("probe:text", "%s", text);
      break;
    }
    case kEchoInput:
      if (nrhs < 2) mexErrMsgTxt("probe: nothing to echo");
      plhs[0] = copy_of(prhs[1]);
      return;
    case kSummarize: {
      if (nrhs < 2) mexErrMsgTxt("probe: nothing to summarize");
      const size_t count = mxGetNumberOfElements(prhs[1]);
      double sum = 0;
      const void* data = mxGetData(prhs[1]);
      modesplit::mexhost::visit_class(mxGetClassID(prhs[1]), [&](const auto& row) {
        using T = modesplit::mexhost::element_type<decltype(row)>;
        for (size_t i = 0; i < count; i++)
          sum += static_cast<double>(static_cast<const T*>(data)[i]);
      });
      plhs[0] = scalar(static_cast<double>(count));
      if (nlhs > 1) plhs[1] = scalar(sum);
      return;
    }
    case kCreateHuge: {
      const int dims[2] = {1 << 17, 1 << 17};
      mxCreateNumericArray_700(2, dims, mxDOUBLE_CLASS, mxREAL);
      plhs[0] = scalar(-1);  // reached only if memory did not run out
      return;
    }
    case kCreateAndDestroy:
      mxDestroyArray(scalar(5));
      plhs[0] = scalar(7);
      return;
  }
  // Reached only if an error call returned: a visible wrong answer.
  plhs[0] = scalar(-1);
}
