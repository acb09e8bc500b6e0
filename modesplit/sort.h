// Ascending sorts of doubles.
//
// `quick_sort` is the reference scheme: a middle-pivot quicksort whose result,
// including where NaN values and zeros of either sign end up, is defined by
// the scheme itself (NaN compares false with everything and stops both scans).
// `sort` copies and sorts; it gives exactly the bits that `quick_sort` would,
// and takes a fast path whenever that is provably the same (no NaN, and not
// both +0 and -0 in the input): below 2^25 values an introsort with sorting
// networks at the leaves, from 2^25 on a radix sort over the bit patterns.
//
// A count of 0 or less does nothing. Cost: below 2^25 values `sort` allocates
// nothing and is N log N on any input (heap sort takes over from a quicksort
// that recurses too deep); from 2^25 on it allocates N doubles of scratch and
// is linear (a counting read and at most eight passes over the bit patterns).
// With a NaN or zeros of both signs it costs what `quick_sort` does.
// `quick_sort` allocates nothing and is N log N on typical inputs and
// quadratic on adversarial ones, with stack depth at most log2(N) + 1 calls on
// any input.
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
