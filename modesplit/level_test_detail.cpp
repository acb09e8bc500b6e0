#include "modesplit/level_test_detail.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <limits>
#include <memory>
#include <vector>

#include "modesplit/modes_detail.h"
#include "modesplit/null_simulation.h"
#include "modesplit/sort_detail.h"
#include "modesplit/ties_detail.h"

namespace modesplit {
namespace detail {

const NullDistribution* find_null(const char* name) {
  for (const NullDistribution& null : kNullDistributions)
    if (std::strcmp(null.name, name) == 0) return &null;
  return nullptr;
}

const TiesTreatment* find_ties(const char* name) {
  for (const TiesTreatment& treatment : kTiesTreatments)
    if (std::strcmp(treatment.name, name) == 0) return &treatment;
  return nullptr;
}

namespace {

// p (from the table or by simulation), the threshold, and whether it rejects.
void judge(LevelTestResult& r, const LevelTestOptions& options) {
  r.simulated = options.replicates > 0;
  if (r.simulated) {
    r.pvalue = modesplit_pvalue_simulated(r.n, r.statistic, options.minsize, options.replicates,
                                          options.seed, options.threads, options.cancel);
    r.threshold = std::numeric_limits<double>::quiet_NaN();
  } else {
    r.pvalue = modesplit_pvalue(r.n, r.statistic, options.null->null);
    r.threshold = modesplit_threshold(r.n, options.alpha, options.null->null);
    r.unchecked_n = r.n > kPValueCheckedUpTo;
  }
  r.reject = r.pvalue <= options.alpha;
}

// The values as they are: the statistic and the cut of the sample itself.
LevelTestResult kept_test(int N, const double* samples, const LevelTestOptions& options) {
  LevelTestResult r = {};
  StatisticDetails details = {};
  double statistic_cut = 0;
  r.statistic = modesplit_statistic(N, &statistic_cut, &details, samples, options.minsize);
  r.n = details.used;
  r.distinct = details.distinct;
  // With no window that can cut there is no p-value for ties to lower, and
  // no count of distinct values (0).
  r.ties_matter = details.window != 0 && modesplit_ties_matter(r.n, details.distinct);
  if (options.refuse_nan && details.used < N) {
    r.refused_nan = true;
    return r;
  }
  judge(r, options);
  if (r.simulated) {
    if (r.reject) {
      r.cutpoint = statistic_cut;
      r.window = details.window;
      r.left_count = details.left_count;
    }
  } else {
    modesplit(N, &r.cutpoint, &r.window, &r.left_count, samples, r.threshold, options.minsize);
  }
  r.tied_cut = r.window != 0 && r.distinct < r.n;
  return r;
}

// Spread ties: the sample sorted once, and when it holds ties its values
// spread over their cells, whose statistic and cut stand for the sample's.
LevelTestResult spread_test(int N, const double* samples, const LevelTestOptions& options) {
  LevelTestResult r = {};
  std::vector<double> present;
  const int given = N;
  samples = present_values(&N, samples, &present);
  if (options.refuse_nan && N < given) {
    r.refused_nan = true;
    return r;
  }
  r.n = std::max(N, 0);
  const std::size_t n = static_cast<std::size_t>(r.n);
  // The sorted copy, the test's work memory and, for a tied sample, the
  // spread values (untouched, and so not paid for, without ties).
  std::unique_ptr<double[]> work(new double[std::max<std::size_t>(7 * n, 1)]);
  double* const sorted = work.get();
  double* const rest = sorted + n;
  double* const spread = rest + 5 * n;
  sort_into(r.n, sorted, samples, rest);
  r.distinct = distinct_sorted(r.n, sorted);
  r.ties_matter = modesplit_ties_matter(r.n, r.distinct);
  const double* tested = sorted;
  if (r.distinct < r.n) {
    r.resolution = untie_sorted(r.n, spread, sorted);
    // Nothing to spread (ties of infinities only): the values as they are.
    if (r.resolution > 0) tested = spread;
  }
  StatisticDetails details = {};
  double statistic_cut = 0;
  r.statistic = sorted_statistic(r.n, &statistic_cut, &details, tested, rest, options.minsize);
  // Copies of one value, whose spread is unknown, are not parted.
  if (r.distinct == 1) r.statistic = std::numeric_limits<double>::quiet_NaN();
  if (r.distinct == r.n) r.distinct = details.distinct;
  judge(r, options);
  if (!r.reject) return r;
  int left = 0;
  if (r.simulated) {
    r.cutpoint = statistic_cut;
    r.window = details.window;
    left = details.left_count;
  } else {
    sorted_cut(r.n, &r.cutpoint, &r.window, &left, tested, rest, r.threshold, options.minsize);
  }
  r.left_count = left;
  if (tested != sorted && r.window != 0) {
    r.left_count = whole_runs_left(r.n, sorted, left);
    r.cutpoint = (sorted[r.left_count - 1] + sorted[r.left_count]) * 0.5;
  }
  return r;
}

}  // namespace

LevelTestResult level_test(int N, const double* samples, const LevelTestOptions& options) {
  return options.ties == Ties::kKeep ? kept_test(N, samples, options)
                                     : spread_test(N, samples, options);
}

}  // namespace detail
}  // namespace modesplit
