// Ascending sorts of doubles.
//
// `quick_sort` is the reference scheme: a middle-pivot quicksort whose result,
// including where NaN values and zeros of either sign end up, is defined by
// the scheme itself (NaN compares false with everything and stops both scans).
// `sort` copies and sorts; it gives exactly the bits that `quick_sort` would,
// and takes a radix fast path whenever that is provably the same (no NaN, and
// not both +0 and -0 in the input).
//
// A count of 0 or less does nothing. Cost: `sort` is linear for inputs without
// NaN (it allocates N doubles of scratch); `quick_sort` is N log N on typical
// inputs and quadratic on adversarial ones, with stack depth O(log N) always.
#ifndef MODESPLIT_MODESPLIT_SORT_H
#define MODESPLIT_MODESPLIT_SORT_H

namespace modesplit {

// Sorts values[0..N-1] in place. Note the argument order: array first.
void quick_sort(double* values, int N);

// sorted[0..N-1] = values[0..N-1] in ascending order. The arrays must not
// overlap; `values` is only read.
void sort(int N, double* sorted, const double* values);

}  // namespace modesplit

#endif  // MODESPLIT_MODESPLIT_SORT_H
