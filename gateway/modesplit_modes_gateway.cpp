// The host entry point of modesplit_modes: [cuts, labels, info] =
// modesplit_modes(X, Name, Value, ...) splits the sample X into all its modes
// with the library's modesplit_modes and labels each element of X with its
// part by modesplit_mode_labels (modesplit/modes.h).
//
// Check, convert, call, return, as modesplit_test's gateway does, and with
// its refusals: the options are read first, while nothing owns memory. The
// host arrays that receive the results are created next, before the
// computation: the labels, of X's size, and a 5 x numel(X) scratch array
// (at least 5 x 1) that carries the cuts' figures out of run_modes(), where
// the converted copy of X, the work memory and the library's results live
// and die. Each part holds at least one value, so K cuts with their K + 1
// sizes and resolutions take 5K + 2 < 5 numel(X) doubles. The outputs are created from the scratch
// row last, when no C++ object that owns memory is alive; no exception reaches mexFunction's
// caller.
#include <climits>
#include <cstddef>
#include <new>
#include <stdexcept>
#include <vector>

#include "gateway/host_values.h"
#include "gateway/level_gateway.h"
#include "gateway/mex_binding.h"
#include "modesplit/level_test_detail.h"
#include "modesplit/modes.h"

namespace modesplit {
namespace detail {
namespace {

// The argument errors, in the order in which they are checked; then the
// refusal of NaN, which the split itself finds. The ids are modesplit_test's
// for the same refusals.
constexpr LevelFailure kInputCount = {
    "modesplit_modes:inputCount",
    "modesplit_modes takes X and then pairs of an option's name and its value."};
constexpr LevelFailure kOutputCount = {
    "modesplit_modes:outputCount",
    "modesplit_modes gives at most three outputs: cuts, labels and info."};
constexpr LevelFailure kUnknownOption = {"modesplit_modes:unknownOption",
                                         "Option names must be character rows, one of ",
                                         Accepted::kOptions};
constexpr LevelFailure kBadAlpha = {"modesplit_modes:badAlpha",
                                    "Option 'Alpha' must be a real scalar above 0 and below 1."};
constexpr LevelFailure kBadNull = {
    "modesplit_modes:badNull",
    "Option 'Null' must be a character row naming the null: ", Accepted::kNulls};
constexpr LevelFailure kBadMinSize = {
    "modesplit_modes:badMinSize",
    "Option 'MinSize' must be a real scalar whole number from 1 to 2147483647."};
constexpr LevelFailure kBadMaxModes = {
    "modesplit_modes:badMaxModes",
    "Option 'MaxModes' must be a real scalar whole number from 1 to 2147483647."};
constexpr LevelFailure kBadNaN = {"modesplit_modes:badNaN",
                                  "Option 'NaN' must be 'omit' or 'raise'."};
constexpr LevelFailure kBadTies = {"modesplit_modes:badTies", "Option 'Ties' must be ",
                                   Accepted::kTies};
constexpr LevelFailure kNeedsSimulate = {
    "modesplit_modes:needsSimulate",
    "Option 'MinSize' other than 4 has no p-values: the table is that of MinSize 4 only "
    "(modesplit_test takes another MinSize with 'Simulate')."};
constexpr LevelFailure kNaNInX = {
    "modesplit_modes:nanInX",
    "Input X holds NaN values, which 'NaN', 'raise' refuses (the default, 'omit', leaves "
    "them out)."};

// The library's own fault: a part that rejects but that the threshold does
// not cut (modes.h).
constexpr LevelFailure kInconsistent = {
    "modesplit_modes:inconsistentLevel",
    "Internal error: a part has p at most Alpha but no cut at the level's threshold."};

constexpr int kMaxOutputs = 3;

constexpr SampleFailures kSampleFailures = MODESPLIT_SAMPLE_FAILURES("modesplit_modes");

struct ModesOptions {
  double alpha;
  const NullDistribution* null;
  int minsize;
  int max_modes;  // 0: no limit
  bool refuse_nan;
  Ties ties;
  bool with_pvalues;  // info, which holds them, is asked for
};

const LevelFailure* read_max_modes_option(const mxArray* value, ModesOptions* o) {
  double max_modes = 0;
  if (!read_whole_number(value, 1, INT_MAX, &max_modes)) return &kBadMaxModes;
  o->max_modes = static_cast<int>(max_modes);
  return nullptr;
}

constexpr LevelOption<ModesOptions> kOptions[] = {
    {"Alpha", read_alpha_option<ModesOptions, kBadAlpha>},
    {"Null", read_null_option<ModesOptions, kBadNull>},
    {"MinSize", read_minsize_option<ModesOptions, kBadMinSize>},
    {"MaxModes", read_max_modes_option},
    {"NaN", read_nan_option<ModesOptions, kBadNaN>},
    {"Ties", read_ties_option<ModesOptions, kBadTies>},
};

// Where the results go: host memory created before the computation.
struct Destination {
  double* labels;   // numel(X)
  double* scratch;  // capacity doubles: the cuts, p-values, statistics, sizes, resolutions
  long long capacity;
};

// What run_modes leaves besides the host memory it filled.
struct Counts {
  int cuts;
  int used;
  int tied_cuts;
  double resolution;
};

// The split and the labels, whose memory is released before this returns,
// also when memory runs out.
const LevelFailure* run_modes(const mxArray* x, int n, const ModesOptions& options,
                              const Destination& out, Counts* counts) noexcept {
  try {
    std::vector<double> converted;
    const double* samples = sample_values(x, n, &converted);
    if (options.refuse_nan)
      for (int i = 0; i < n; i++)
        if (samples[i] != samples[i]) return &kNaNInX;
    Modes modes;
    int k = 0;
    auto split = [&](const Cancel* cancel) {
      k = modesplit_modes(n, &modes, samples, options.alpha, options.null->null, options.minsize,
                          options.max_modes, options.ties, cancel, options.with_pvalues);
    };
    if (n < kCancellableModesSize)
      split(nullptr);
    else if (!run_interruptible([&](const Cancel& cancel) { split(&cancel); }))
      return &kLevelInterrupted;
    if (5LL * k + 2 > out.capacity) return &kLevelOutOfMemory;  // no part is empty
    std::vector<int> labels(static_cast<std::size_t>(n));
    modesplit_mode_labels(n, labels.data(), samples, modes);
    for (int i = 0; i < n; i++)
      out.labels[i] = labels[static_cast<std::size_t>(i)];
    double* s = out.scratch;
    for (int j = 0; j < k; j++)
      s[j] = modes.cutpoints[static_cast<std::size_t>(j)];
    for (int j = 0; j < k; j++)
      s[k + j] = modes.pvalues[static_cast<std::size_t>(j)];
    for (int j = 0; j < k; j++)
      s[2 * k + j] = modes.statistics[static_cast<std::size_t>(j)];
    for (int j = 0; j <= k; j++)
      s[3 * k + j] = modes.sizes[static_cast<std::size_t>(j)];
    for (int j = 0; j <= k; j++)
      s[4 * k + 1 + j] = modes.resolutions[static_cast<std::size_t>(j)];
    counts->cuts = k;
    counts->used = modes.used;
    counts->tied_cuts = modes.tied_cuts;
    counts->resolution = modes.resolution;
  } catch (const std::bad_alloc&) {
    return &kLevelOutOfMemory;
  } catch (const std::logic_error&) {
    return &kInconsistent;
  }
  return nullptr;
}

// Everything of the call before the host memory is made.
const LevelFailure* read_call(int nlhs, int nrhs, const mxArray* prhs[], int* n,
                              ModesOptions* options) {
  if (nrhs < 1 || nrhs % 2 != 1) return &kInputCount;
  if (nlhs > kMaxOutputs) return &kOutputCount;
  if (const LevelFailure* failure = check_sample(prhs[0], kSampleFailures, n)) return failure;
  options->alpha = 0.05;
  options->null = &kNullDistributions[0];
  options->minsize = kDefaultMinSize;
  options->max_modes = 0;
  options->with_pvalues = nlhs > 2;
  options->refuse_nan = false;
  options->ties = Ties::kSpread;
  for (int k = 1; k < nrhs; k += 2) {
    const LevelOption<ModesOptions>* option = find_option(prhs[k], kOptions);
    if (option == nullptr) return &kUnknownOption;
    if (const LevelFailure* failure = option->read(prhs[k + 1], options)) return failure;
  }
  if (!table_applies(options->minsize)) return &kNeedsSimulate;
  return nullptr;
}

// A 1 x count double row holding values[0..count).
mxArray* row_of(const double* values, int count) {
  const HostSize dims[2] = {1, static_cast<HostSize>(count)};
  mxArray* row = host_create_double_array_to_fill(2, dims);
  double* data = mxGetPr(row);
  for (int j = 0; j < count; j++)
    data[j] = values[j];
  return row;
}

}  // namespace
}  // namespace detail
}  // namespace modesplit

MODESPLIT_MEX_ENTRY void mexFunction(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[]) {
  using namespace modesplit::detail;
  int n = 0;
  ModesOptions options = {};
  if (const LevelFailure* failure = read_call(nlhs, nrhs, prhs, &n, &options))
    return raise_option_failure(*failure, kOptions);
  const mxArray* x = prhs[0];
  mxArray* labels = host_create_double_array_to_fill(host_dim_count(x), host_dims(x));
  const int columns = n > 0 ? n : 1;
  const HostSize scratch_dims[2] = {5, static_cast<HostSize>(columns)};
  mxArray* scratch = host_create_double_array_to_fill(2, scratch_dims);
  const Destination out = {mxGetPr(labels), mxGetPr(scratch), 5LL * columns};
  Counts counts = {};
  if (const LevelFailure* failure = run_modes(x, n, options, out, &counts))
    return raise_option_failure(*failure, kOptions);
  // A warning may be made an error by the user, so it comes once nothing of
  // the computation is left to clean up.
  if (counts.tied_cuts > 0)
    mexWarnMsgIdAndTxt("modesplit_modes:ties",
                       "%d of the cuts part values that hold ties, kept as they are ('Ties', "
                       "'keep'): ties make their p-values too small (help modesplit_modes).",
                       counts.tied_cuts);
  // Created last, once nothing of the computation is left to clean up. A call
  // that asks for no output still gets cuts (in ans).
  const int k = counts.cuts;
  const double* s = out.scratch;
  plhs[0] = row_of(s, k);
  if (nlhs > 1) plhs[1] = labels;
  if (nlhs > 2) {
    const char* fields[] = {"pvalues", "statistics", "sizes", "n", "resolution", "resolutions"};
    mxArray* info = host_create_struct(1, 1, 6, fields);
    plhs[2] = info;
    host_set_field(info, 0, 0, row_of(s + k, k));
    host_set_field(info, 0, 1, row_of(s + 2 * k, k));
    host_set_field(info, 0, 2, row_of(s + 3 * k, k + 1));
    host_set_field(info, 0, 3, mxCreateDoubleScalar(counts.used));
    host_set_field(info, 0, 4, mxCreateDoubleScalar(counts.resolution));
    host_set_field(info, 0, 5, row_of(s + 4 * k + 1, k + 1));
  }
  if (nlhs < 2) mxDestroyArray(labels);
  mxDestroyArray(scratch);
}
