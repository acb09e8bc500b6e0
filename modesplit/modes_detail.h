// Internal: the statistic of values sorted already, for the split into every
// mode, which tests each part of one sorted copy as a sample of its own. Not
// installed.
#ifndef MODESPLIT_MODESPLIT_MODES_DETAIL_H
#define MODESPLIT_MODESPLIT_MODES_DETAIL_H

#include <algorithm>
#include <cmath>
#include <iterator>
#include <vector>

#include "modesplit/modes.h"
#include "modesplit/modesplit.h"
#include "modesplit/significance.h"

namespace modesplit {
namespace detail {

// modesplit_statistic of the N values sorted[0..N), which ascend and hold no
// NaN: the same bits as that of any order of them (a sample that mixes +0.0
// and -0.0 aside, whose own sort may order its zeros otherwise). `rest`
// holds 5N doubles of work memory; `sorted` is only read.
double sorted_statistic(int N, double* cutpoint, StatisticDetails* details, const double* sorted,
                        double* rest, int minsize);

// modesplit(N, cutpoint, window, left_count, ...) of the same sorted values,
// with the same bits and the same work memory.
int sorted_cut(int N, double* cutpoint, int* window, int* left_count, const double* sorted,
               double* rest, double threshold, int minsize);

// The whole window alone of sorted_cut: whether the N sorted values, as one
// window, pass the threshold, and its cut if so (left_count as there). An
// end window of a larger sample is tested exactly as the whole of its own
// values, so a search over a part's windows can take them one at a time and
// stop at the first that passes, without fitting the part itself.
int sorted_whole_cut(int N, double* cutpoint, int* left_count, const double* sorted, double* rest,
                     double threshold, int minsize);

// The values of samples[0..*N) that are not NaN: the samples themselves
// when they hold none, else a copy in `present`; *N becomes their count.
inline const double* present_values(int* N, const double* samples, std::vector<double>* present) {
  if (std::none_of(samples, samples + *N, [](double x) { return std::isnan(x); })) return samples;
  std::copy_if(samples, samples + *N, std::back_inserter(*present),
               [](double x) { return !std::isnan(x); });
  *N = static_cast<int>(present->size());
  return present->data();
}

// The threshold at which a part of n values is cut: modesplit_threshold,
// whose exact property (a cut exactly when p <= alpha) the split relies on.
using PartThreshold = double (*)(int n, double alpha, Null null);

// modesplit_modes with `threshold` in place of modesplit_threshold, so that
// a test can make the two disagree and see the split refuse to go on.
int modes_at_thresholds(int N, Modes* modes, const double* samples, double alpha, Null null,
                        int minsize, int max_modes, Ties ties, PartThreshold threshold,
                        const Cancel* cancel = nullptr, bool with_pvalues = true);

}  // namespace detail
}  // namespace modesplit

#endif  // MODESPLIT_MODESPLIT_MODES_DETAIL_H
