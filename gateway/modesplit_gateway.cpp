// The host entry point of modesplit: modesplit(X, threshold) gives the cut
// point of the 1xN sample X, or 0 when no cut was found.
//
// Check, convert, call, return. Every step that owns memory runs inside
// run_call(), which returns what went wrong instead of raising it; the host
// calls that may not return (the error calls, and creating the result, which
// ends the call itself when memory is exhausted) are made only once
// run_call() has returned. So no C++ object that owns memory is alive when
// the host unwinds the call, and no exception of the computation ever reaches
// mexFunction's caller.
#include <climits>
#include <new>
#include <vector>

#include "gateway/host_values.h"
#include "gateway/mex_binding.h"
#include "modesplit/level_test_detail.h"
#include "modesplit/modesplit.h"

namespace modesplit {
namespace detail {

// Size of `array` along the 1-based dimension `dim`; 1 for a dimension
// number outside 1..count, as for the implicit trailing dimensions. A size
// that no int can hold (possible only with 64-bit host sizes) gives -1, which
// every check below refuses.
int array_dim_size(const mxArray* array, int dim) {
  const int count = host_dim_count(array);
  if (dim < 1 || dim > count) return 1;
  const HostSize size = host_dims(array)[dim - 1];
  return size > static_cast<HostSize>(INT_MAX) ? -1 : static_cast<int>(size);
}

namespace {

struct Failure {
  const char* identifier;  // null: raised through mexErrMsgTxt, without one
  const char* message;
};

// The argument errors, in the order in which they are checked.
constexpr Failure kInputCount = {nullptr, "Incorrect number of inputs"};
constexpr Failure kOutputCount = {nullptr, "Too many outputs."};
constexpr Failure kDimensionCount = {nullptr, "Incorrect number of dimensions in input: X"};
constexpr Failure kRowShape = {nullptr, "Incorrect size of input: X"};
constexpr Failure kTooLong = {"modesplit:xTooLong", "Input X must have fewer than 2^31 elements."};
constexpr Failure kXNotNumeric = {"modesplit:xNotNumeric", "Input X must be numeric."};
constexpr Failure kXSparse = {"modesplit:xSparse", "Input X must be full, not sparse."};
constexpr Failure kXComplex = {"modesplit:xComplex", "Input X must be real, not complex."};
constexpr Failure kThresholdNotNumeric = {"modesplit:thresholdNotNumeric",
                                          "Input threshold must be numeric."};
constexpr Failure kThresholdSparse = {"modesplit:thresholdSparse",
                                      "Input threshold must be full, not sparse."};
constexpr Failure kThresholdComplex = {"modesplit:thresholdComplex",
                                       "Input threshold must be real, not complex."};
constexpr Failure kThresholdEmpty = {"modesplit:thresholdEmpty",
                                     "Input threshold must have at least one element."};
constexpr Failure kOutOfMemory = {nullptr, "Out of memory."};

constexpr int kInputs = 2;
constexpr int kMaxOutputs = 1;

bool has_no_elements(const mxArray* array) {
  const int count = host_dim_count(array);
  const HostSize* dims = host_dims(array);
  for (int d = 0; d < count; d++)
    if (dims[d] == 0) return true;
  return false;
}

// X must hold real numbers in a full array, so that its data is exactly N
// elements of its class.
const Failure* check_x(const mxArray* x) {
  if (!is_numeric_class(mxGetClassID(x))) return &kXNotNumeric;
  if (mxIsSparse(x)) return &kXSparse;
  if (mxIsComplex(x)) return &kXComplex;
  return nullptr;
}

// The first element of the threshold, a real number. A sparse array's data
// starts at its first stored nonzero, which need not be its first element
// and need not exist at all, so it is refused like an empty one.
const Failure* read_threshold(const mxArray* input, double* threshold) {
  const mxClassID class_id = mxGetClassID(input);
  if (!is_numeric_class(class_id)) return &kThresholdNotNumeric;
  if (mxIsSparse(input)) return &kThresholdSparse;
  // A complex threshold has no order to compare with; taking its real part
  // would hide a mistake of the caller's.
  if (mxIsComplex(input)) return &kThresholdComplex;
  if (has_no_elements(input)) return &kThresholdEmpty;
  if (class_id == mxDOUBLE_CLASS)
    *threshold = mxGetPr(input)[0];
  else
    to_double(class_id, mxGetData(input), 0, 1, threshold);
  return nullptr;
}

// The cut point of X's n values, in *cut. The converted copy of a non-double
// X and the work memory of the test are released before this returns, also
// when memory runs out.
const Failure* cut_point(const mxArray* x, int n, double threshold, double* cut) noexcept {
  try {
    std::vector<double> converted;
    const double* samples = mxGetPr(x);
    const mxClassID class_id = mxGetClassID(x);
    if (class_id != mxDOUBLE_CLASS) {
      converted.resize(static_cast<size_t>(n));
      to_double(class_id, mxGetData(x), 0, n, converted.data());
      samples = converted.data();
    }
    // The 0/1 result is not passed on: the caller sees the cut point alone,
    // which is 0 when no cut was found.
    modesplit::modesplit(n, cut, samples, threshold);
  } catch (const std::bad_alloc&) {
    return &kOutOfMemory;
  }
  return nullptr;
}

// Everything of one call except the host calls that may not return.
const Failure* run_call(int nlhs, int nrhs, const mxArray* prhs[], double* cut, double* threshold,
                        int* n_out) noexcept {
  // A call that asks for no output still gets its result (in slot 0).
  if (nlhs == 0) nlhs = 1;
  if (nrhs != kInputs) return &kInputCount;
  if (nlhs > kMaxOutputs) return &kOutputCount;
  const mxArray* x = prhs[0];
  const int n = array_dim_size(x, 2);
  if (host_dim_count(x) != 2) return &kDimensionCount;
  if (array_dim_size(x, 1) != 1) return &kRowShape;
  if (n < 0) return &kTooLong;
  *n_out = n;
  if (const Failure* failure = check_x(x)) return failure;
  if (const Failure* failure = read_threshold(prhs[1], threshold)) return failure;
  return cut_point(x, n, *threshold, cut);
}

void raise(const Failure& failure) {
  if (failure.identifier == nullptr)
    mexErrMsgTxt(failure.message);
  else
    mexErrMsgIdAndTxt(failure.identifier, "%s", failure.message);
}

}  // namespace
}  // namespace detail
}  // namespace modesplit

MODESPLIT_MEX_ENTRY void mexFunction(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[]) {
  using namespace modesplit::detail;
  double cut = 0;
  double threshold = 0;
  int n = 0;
  if (const Failure* failure = run_call(nlhs, nrhs, prhs, &cut, &threshold, &n)) {
    raise(*failure);
    return;  // not reached: the host ends the call
  }
  // A warning may be made an error by the user, so it too comes once nothing
  // of the computation is left.
  if (reads_like_level(threshold, n))
    mexWarnMsgIdAndTxt("modesplit:lowThreshold",
                       "Threshold %g cuts more than half of all samples of %d uniform values; "
                       "for a significance level, use modesplit_test(X, 'Alpha', %g).",
                       threshold, n, threshold);
  // Created last, once nothing of the computation is left to clean up.
  const HostSize dims[2] = {1, 1};
  plhs[0] = host_create_numeric_array(2, dims, mxDOUBLE_CLASS, mxREAL);
  *mxGetPr(plhs[0]) = cut;
}
