// The host entry point of modesplit_test: [h, p, cut, stats] =
// modesplit_test(X, Name, Value, ...) tests the sample X at a significance
// level with the library's test at a level (modesplit/level_test_detail.h),
// the same computation as every other front end's.
//
// Check, convert, call, return. The options are read first, while nothing
// owns memory (their text is host memory, which the host releases if it ends
// the call); the converted copy of X and the work memory live in
// run_test() alone, which returns what went wrong instead of raising it; the
// outputs are created last. So no C++ object that owns memory is alive when
// the host unwinds the call, and no exception reaches mexFunction's caller.
#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <new>
#include <vector>

#include "gateway/host_values.h"
#include "gateway/level_gateway.h"
#include "gateway/mex_binding.h"
#include "modesplit/level_test_detail.h"

namespace modesplit {
namespace detail {
namespace {

// The argument errors, in the order in which they are checked; then the
// refusal of NaN, which the test itself finds.
constexpr LevelFailure kInputCount = {
    "modesplit_test:inputCount",
    "modesplit_test takes X and then pairs of an option's name and its value."};
constexpr LevelFailure kOutputCount = {
    "modesplit_test:outputCount",
    "modesplit_test gives at most four outputs: h, p, cut and stats."};
constexpr LevelFailure kUnknownOption = {"modesplit_test:unknownOption",
                                         "Option names must be character rows, one of ",
                                         Accepted::kOptions};
constexpr LevelFailure kBadAlpha = {"modesplit_test:badAlpha",
                                    "Option 'Alpha' must be a real scalar above 0 and below 1."};
constexpr LevelFailure kBadNull = {
    "modesplit_test:badNull",
    "Option 'Null' must be a character row naming the null: ", Accepted::kNulls};
constexpr LevelFailure kBadMinSize = {
    "modesplit_test:badMinSize",
    "Option 'MinSize' must be a real scalar whole number from 1 to 2147483647."};
constexpr LevelFailure kBadSimulate = {
    "modesplit_test:badSimulate",
    "Option 'Simulate' must be a real scalar whole number from 0 to 2147483647: 0 for the "
    "table's p-value, R for p by R simulated samples."};
constexpr LevelFailure kBadSeed = {
    "modesplit_test:badSeed",
    "Option 'Seed' must be a real scalar whole number from 0 to 2^64 - 1 (a uint64 for "
    "those above 2^53)."};
constexpr LevelFailure kBadNaN = {"modesplit_test:badNaN",
                                  "Option 'NaN' must be 'omit' or 'raise'."};
constexpr LevelFailure kBadTies = {"modesplit_test:badTies", "Option 'Ties' must be ",
                                   Accepted::kTies};
constexpr LevelFailure kNotSimulated = {
    "modesplit_test:notSimulated",
    "Option 'Simulate' draws uniform samples: it takes 'Null', 'uniform' only (leave "
    "'Simulate' at 0 for the table of the other nulls)."};
constexpr LevelFailure kNeedsSimulate = {
    "modesplit_test:needsSimulate",
    "Option 'MinSize' other than 4 needs 'Simulate', R: the table of p-values is that of "
    "MinSize 4 only."};
constexpr LevelFailure kNaNInX = {
    "modesplit_test:nanInX",
    "Input X holds NaN values, which 'NaN', 'raise' refuses (the default, 'omit', leaves "
    "them out)."};

constexpr int kMaxOutputs = 4;

const LevelFailure* read_simulate_option(const mxArray* value, LevelTestOptions* o) {
  double replicates = 0;
  if (!read_whole_number(value, 0, INT_MAX, &replicates)) return &kBadSimulate;
  o->replicates = static_cast<int>(replicates);
  return nullptr;
}

// The whole range of the generator's seed: a uint64 or int64 is read as it
// is, any other class through its double value.
const LevelFailure* read_seed_option(const mxArray* value, LevelTestOptions* o) {
  double seed = 0;
  if (!read_real_scalar(value, &seed)) return &kBadSeed;
  const mxClassID class_id = mxGetClassID(value);
  if (class_id == mxUINT64_CLASS) {
    std::memcpy(&o->seed, mxGetData(value), sizeof o->seed);
    return nullptr;
  }
  if (class_id == mxINT64_CLASS) {
    std::int64_t signed_seed;
    std::memcpy(&signed_seed, mxGetData(value), sizeof signed_seed);
    if (signed_seed < 0) return &kBadSeed;
    o->seed = static_cast<std::uint64_t>(signed_seed);
    return nullptr;
  }
  if (!read_whole_number(value, 0, 0x1p64, &seed) || seed == 0x1p64) return &kBadSeed;
  o->seed = static_cast<std::uint64_t>(seed);
  return nullptr;
}

using Options = LevelTestOptions;
constexpr LevelOption<Options> kOptions[] = {
    {"Alpha", read_alpha_option<Options, kBadAlpha>},
    {"Null", read_null_option<Options, kBadNull>},
    {"MinSize", read_minsize_option<Options, kBadMinSize>},
    {"Simulate", read_simulate_option},
    {"Seed", read_seed_option},
    {"NaN", read_nan_option<Options, kBadNaN>},
    {"Ties", read_ties_option<Options, kBadTies>},
};

constexpr SampleFailures kSampleFailures = MODESPLIT_SAMPLE_FAILURES("modesplit_test");

// X's values, counted and converted: a double X is read in place, any other
// class copied as doubles. Then the test, whose work memory is released
// before this returns, also when memory runs out.
const LevelFailure* run_test(const mxArray* x, int n, const LevelTestOptions& options,
                             LevelTestResult* result) noexcept {
  try {
    std::vector<double> converted;
    const double* samples = sample_values(x, n, &converted);
    if (options.replicates == 0) {
      *result = level_test(n, samples, options);
    } else if (!run_interruptible([&](const Cancel& cancel) {
                 LevelTestOptions cancellable = options;
                 cancellable.cancel = &cancel;
                 *result = level_test(n, samples, cancellable);
               })) {
      return &kLevelInterrupted;
    }
  } catch (const std::bad_alloc&) {
    return &kLevelOutOfMemory;
  }
  return result->refused_nan ? &kNaNInX : nullptr;
}

// Everything of one call except the host calls that may not return.
const LevelFailure* run_call(int nlhs, int nrhs, const mxArray* prhs[], LevelTestOptions* given,
                             LevelTestResult* result) {
  if (nrhs < 1 || nrhs % 2 != 1) return &kInputCount;
  if (nlhs > kMaxOutputs) return &kOutputCount;
  const mxArray* x = prhs[0];
  int n = 0;
  if (const LevelFailure* failure = check_sample(x, kSampleFailures, &n)) return failure;

  LevelTestOptions& options = *given;
  options = {};
  options.alpha = 0.05;
  options.null = &kNullDistributions[0];
  options.minsize = kDefaultMinSize;
  options.threads = 0;  // the simulation on every core
  for (int k = 1; k < nrhs; k += 2) {
    const LevelOption<Options>* option = find_option(prhs[k], kOptions);
    if (option == nullptr) return &kUnknownOption;
    if (const LevelFailure* failure = option->read(prhs[k + 1], &options)) return failure;
  }
  if (options.replicates > 0 && !options.null->simulated) return &kNotSimulated;
  if (options.replicates == 0 && !table_applies(options.minsize)) return &kNeedsSimulate;
  return run_test(x, n, options, result);
}

}  // namespace
}  // namespace detail
}  // namespace modesplit

MODESPLIT_MEX_ENTRY void mexFunction(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[]) {
  using namespace modesplit::detail;
  LevelTestResult r = {};
  LevelTestOptions options = {};
  if (const LevelFailure* failure = run_call(nlhs, nrhs, prhs, &options, &r))
    return raise_option_failure(*failure, kOptions);
  // A warning may be made an error by the user, so it too comes once nothing
  // of the computation is left to clean up.
  if (warn_of_ties(r, options))
    mexWarnMsgIdAndTxt("modesplit_test:ties",
                       "%d distinct values among %d, kept as they are ('Ties', 'keep'): ties make "
                       "P too small (help modesplit_test).",
                       r.distinct, r.n);
  if (r.unchecked_n)
    mexWarnMsgIdAndTxt("modesplit_test:size",
                       "%d values: the table of P is checked up to %d values; above, P is likely "
                       "too small (help modesplit_test).",
                       r.n, modesplit::kPValueCheckedUpTo);
  // Created last, once nothing of the computation is left to clean up. A call
  // that asks for no output still gets h (in ans).
  plhs[0] = mxCreateLogicalScalar(r.reject);
  if (nlhs > 1) plhs[1] = mxCreateDoubleScalar(r.pvalue);
  if (nlhs > 2) plhs[2] = mxCreateDoubleScalar(r.cutpoint);
  if (nlhs > 3) {
    const char* fields[] = {"statistic", "n",      "threshold",  "window",
                            "leftCount", "source", "resolution", "uncheckedN"};
    mxArray* stats = host_create_struct(1, 1, static_cast<int>(std::size(fields)), fields);
    plhs[3] = stats;
    host_set_field(stats, 0, 0, mxCreateDoubleScalar(r.statistic));
    host_set_field(stats, 0, 1, mxCreateDoubleScalar(r.n));
    host_set_field(stats, 0, 2, mxCreateDoubleScalar(r.threshold));
    host_set_field(stats, 0, 3, mxCreateDoubleScalar(r.window));
    host_set_field(stats, 0, 4, mxCreateDoubleScalar(r.left_count));
    host_set_field(stats, 0, 5, mxCreateString(r.simulated ? "simulation" : "table"));
    host_set_field(stats, 0, 6, mxCreateDoubleScalar(r.resolution));
    host_set_field(stats, 0, 7, mxCreateLogicalScalar(r.unchecked_n));
  }
}
