// The host entry point of modesplit_threshold: modesplit_threshold(N, alpha),
// modesplit_threshold(N, alpha, NULL) and, as modesplit_test takes it,
// modesplit_threshold(N, alpha, 'Null', NULL) give the threshold of the
// level alpha for samples of N values under the named null (the library's
// table, modesplit/significance.h).
//
// Check, look up, return: nothing here owns memory, so every error is raised
// from mexFunction's frame as soon as it is found.
#include <climits>

#include "gateway/level_gateway.h"
#include "gateway/mex_binding.h"
#include "modesplit/level_test_detail.h"
#include "modesplit/significance.h"

namespace modesplit {
namespace detail {
namespace {

// The argument errors, in the order in which they are checked.
constexpr LevelFailure kInputCount = {
    "modesplit_threshold:inputCount",
    "modesplit_threshold takes two to four inputs: N, alpha and the name of the null, or 'Null' "
    "and the name of the null."};
constexpr LevelFailure kOutputCount = {"modesplit_threshold:outputCount",
                                       "modesplit_threshold gives one output."};
constexpr LevelFailure kBadN = {
    "modesplit_threshold:badN",
    "Input N must be a real scalar whole number from 0 to 2147483647: the count of values."};
constexpr LevelFailure kBadAlpha = {"modesplit_threshold:badAlpha",
                                    "Input alpha must be a real scalar above 0 and below 1."};
constexpr LevelFailure kBadNull = {
    "modesplit_threshold:badNull",
    "Input NULL must be a character row naming the null: ", Accepted::kNulls};

constexpr LevelFailure kBadOption = {
    "modesplit_threshold:badOption",
    "With four inputs, input 3 must be the option name 'Null' (in any case), followed by the "
    "name of the null."};

constexpr int kMinInputs = 2;
constexpr int kPositionalInputs = 3;
constexpr int kMaxInputs = 4;

// True for a char row that reads 'Null' in any case.
bool names_null_option(const mxArray* array) {
  char* name = lower_case_text(array);
  if (name == nullptr) return false;
  const bool same = same_in_lower_case(name, "null");
  mxFree(name);
  return same;
}

const LevelFailure* run_call(int nlhs, int nrhs, const mxArray* prhs[], double* threshold) {
  if (nrhs < kMinInputs || nrhs > kMaxInputs) return &kInputCount;
  if (nlhs > 1) return &kOutputCount;
  double n = 0;
  if (!read_whole_number(prhs[0], 0, INT_MAX, &n)) return &kBadN;
  double alpha = 0;
  if (!read_alpha(prhs[1], &alpha)) return &kBadAlpha;
  const NullDistribution* null = &kNullDistributions[0];
  if (nrhs == kMaxInputs && !names_null_option(prhs[2])) return &kBadOption;
  if (nrhs >= kPositionalInputs && (null = read_null(prhs[nrhs - 1])) == nullptr) return &kBadNull;
  *threshold = modesplit_threshold(static_cast<int>(n), alpha, null->null);
  return nullptr;
}

}  // namespace
}  // namespace detail
}  // namespace modesplit

MODESPLIT_MEX_ENTRY void mexFunction(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[]) {
  using namespace modesplit::detail;
  double threshold = 0;
  if (const LevelFailure* failure = run_call(nlhs, nrhs, prhs, &threshold)) {
    char names[kNullNamesSize];
    null_names(names, sizeof names);
    return raise_level_failure(*failure, names);
  }
  plhs[0] = mxCreateDoubleScalar(threshold);
}
