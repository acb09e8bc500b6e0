// Internal: the sort with caller-provided scratch, so that `modesplit` can
// size its work memory once per call. Not installed.
#ifndef MODESPLIT_MODESPLIT_SORT_DETAIL_H
#define MODESPLIT_MODESPLIT_SORT_DETAIL_H

namespace modesplit {
namespace detail {

// Same result as sort(N, sorted, values); `scratch` holds at least N doubles
// and is overwritten. None of the three arrays may overlap.
void sort_into(int N, double* sorted, const double* values, double* scratch);

}  // namespace detail
}  // namespace modesplit

#endif  // MODESPLIT_MODESPLIT_SORT_DETAIL_H
