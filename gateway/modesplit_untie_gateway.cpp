// The host entry point of modesplit_untie: [Y, resolution] =
// modesplit_untie(X) spreads the tied values of the sample X over their
// cells, with the library's modesplit_untie (modesplit/ties.h), so that
// MODESPLIT(Y, threshold) cuts X's values as the continuous values they were
// rounded from would be cut.
//
// Check, convert, call, return, as modesplit_test's gateway does: Y, of X's
// size, is created before the computation, which fills it in run_untie()
// where the converted copy of X and the library's work memory live and die;
// no C++ object that owns memory is alive when the host raises an error,
// and no exception reaches mexFunction's caller.
#include <new>
#include <vector>

#include "gateway/host_values.h"
#include "gateway/level_gateway.h"
#include "gateway/mex_binding.h"
#include "modesplit/ties.h"

namespace modesplit {
namespace detail {
namespace {

constexpr LevelFailure kInputCount = {"modesplit_untie:inputCount",
                                      "modesplit_untie takes one input, X."};
constexpr LevelFailure kOutputCount = {
    "modesplit_untie:outputCount", "modesplit_untie gives at most two outputs: Y and resolution."};

constexpr SampleFailures kSampleFailures = MODESPLIT_SAMPLE_FAILURES("modesplit_untie");

const LevelFailure* run_untie(const mxArray* x, int n, double* y, double* resolution) noexcept {
  try {
    std::vector<double> converted;
    *resolution = modesplit_untie(n, y, sample_values(x, n, &converted));
  } catch (const std::bad_alloc&) {
    return &kLevelOutOfMemory;
  }
  return nullptr;
}

const LevelFailure* read_call(int nlhs, int nrhs, const mxArray* prhs[], int* n) {
  if (nrhs != 1) return &kInputCount;
  if (nlhs > 2) return &kOutputCount;
  return check_sample(prhs[0], kSampleFailures, n);
}

}  // namespace
}  // namespace detail
}  // namespace modesplit

MODESPLIT_MEX_ENTRY void mexFunction(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[]) {
  using namespace modesplit::detail;
  int n = 0;
  if (const LevelFailure* failure = read_call(nlhs, nrhs, prhs, &n))
    return raise_level_failure(*failure, "");
  const mxArray* x = prhs[0];
  mxArray* y = host_create_double_array_to_fill(host_dim_count(x), host_dims(x));
  double resolution = 0;
  if (const LevelFailure* failure = run_untie(x, n, mxGetPr(y), &resolution)) {
    mxDestroyArray(y);
    return raise_level_failure(*failure, "");
  }
  plhs[0] = y;
  if (nlhs > 1) plhs[1] = mxCreateDoubleScalar(resolution);
}
