// Internal: the treatment of ties (ties.h) over values sorted already, as the
// test at a level and the split into modes hold them, and the move of a cut
// of the spread values to a boundary between distinct values of the sample.
// Not installed.
#ifndef MODESPLIT_MODESPLIT_TIES_DETAIL_H
#define MODESPLIT_MODESPLIT_TIES_DETAIL_H

namespace modesplit {
namespace detail {

// The distinct values of sorted[0..N) (ascending, no NaN); 0 for N < 1.
int distinct_sorted(int N, const double* sorted);

// untied[0..N) ascending: sorted[0..N) (ascending, no NaN) spread over their
// cells as ties.h says, in one pass that allocates nothing. `untied` is
// `sorted` or does not overlap it. Returns the resolution; with fewer than
// two distinct finite values (or no tie among them) untied is a copy of
// sorted and the resolution 0.
double untie_sorted(int N, double* untied, const double* sorted);

// The resolution untie_sorted finds for sorted[0..N), without spreading.
double sorted_resolution(int N, const double* sorted);

// A cut of the spread values that leaves `left` of them on its left, as a
// cut of sorted[0..N) (ascending): the same when sorted[left - 1] and
// sorted[left] differ; inside a run of equal values, the whole run goes to
// the side that holds more of it (the left, of equal shares), or to the
// other where that side is an end of the sample. Returns the new count on
// the left; the cut point is then (sorted[left - 1] + sorted[left]) * 0.5.
// A sample of one distinct value cannot be cut: it returns 0 or N.
int whole_runs_left(int N, const double* sorted, int left);

}  // namespace detail
}  // namespace modesplit

#endif  // MODESPLIT_MODESPLIT_TIES_DETAIL_H
