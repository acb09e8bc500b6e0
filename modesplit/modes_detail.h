// Internal: the statistic of values sorted already, for the split into every
// mode, which tests each part of one sorted copy as a sample of its own. Not
// installed.
#ifndef MODESPLIT_MODESPLIT_MODES_DETAIL_H
#define MODESPLIT_MODESPLIT_MODES_DETAIL_H

#include "modesplit/modesplit.h"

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

}  // namespace detail
}  // namespace modesplit

#endif  // MODESPLIT_MODESPLIT_MODES_DETAIL_H
