#include "modesplit/level_test_detail.h"

#include <cstring>
#include <limits>

#include "modesplit/null_simulation.h"

namespace modesplit {
namespace detail {

const NullDistribution* find_null(const char* name) {
  for (const NullDistribution& null : kNullDistributions)
    if (std::strcmp(null.name, name) == 0) return &null;
  return nullptr;
}

LevelTestResult level_test(int N, const double* samples, const LevelTestOptions& options) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  LevelTestResult r = {};
  StatisticDetails details = {};
  double statistic_cut = 0;
  r.statistic = modesplit_statistic(N, &statistic_cut, &details, samples, options.minsize);
  r.n = details.used;
  r.distinct = details.distinct;
  r.ties_matter = modesplit_ties_matter(r.n, details.distinct);
  if (options.refuse_nan && details.used < N) {
    r.refused_nan = true;
    return r;
  }
  r.simulated = options.replicates > 0;
  if (r.simulated) {
    r.pvalue = modesplit_pvalue_simulated(r.n, r.statistic, options.minsize, options.replicates,
                                          options.seed, options.threads);
    r.threshold = nan;
    r.reject = r.pvalue <= options.alpha;
    if (r.reject) {
      r.cutpoint = statistic_cut;
      r.window = details.window;
      r.left_count = details.left_count;
    }
    return r;
  }
  r.pvalue = modesplit_pvalue(r.n, r.statistic, options.null->null);
  r.threshold = modesplit_threshold(r.n, options.alpha, options.null->null);
  r.reject = r.pvalue <= options.alpha;
  modesplit(N, &r.cutpoint, &r.window, &r.left_count, samples, r.threshold, options.minsize);
  return r;
}

}  // namespace detail
}  // namespace modesplit
