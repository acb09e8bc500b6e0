// The modesplit test: is a one-dimensional sample significantly far from
// unimodal, and if so, where should it be cut in two?
//
// The sample is sorted, and windows of the sorted values are tried in a fixed
// order: windows of 4, 8, 16, ... values at the low end and then at the high
// end (up to the largest power of two not above N/2), the whole sample last.
// Each window's spacings get a down-up isotonic fit; the window passes when
// sqrt(size) times the distance between the window and the sample rebuilt from
// the fitted spacings is at least `threshold`. The first window that passes and
// holds at least 2*minsize values is cut halfway between the two sorted values
// around the peak of the up-down fit of observed/fitted spacings.
//
// Contract: `samples` (N values, any order) is only read; `*cutpoint` is
// written, first with 0 and then with the cut point if one is found, and never
// read. Returns 1 when a cut was found, 0 otherwise (cut point 0). N < 2 gives
// 0 without reading `samples`. A NaN threshold never passes; NaN and infinite
// samples are not rejected and may give a NaN cut point. A `minsize` below 1
// counts as 1. Cost: O(N log N) at worst, O(N) beyond the sort. Work memory:
// 6N doubles (48 bytes per value) when a window is evaluated at all,
// obtained in one piece per call (from operator new up to 32 MiB, mapped on
// its own with huge pages offered beyond) and released before the call
// returns; besides it only, from 2^25 values on, the sort's digit counts,
// 8 KiB on the stack, and no other allocation. std::bad_alloc if it cannot be obtained. A window too
// small to cut, or whose statistic cannot reach the threshold, is not
// evaluated: a NaN threshold returns at once.
#ifndef MODESPLIT_MODESPLIT_MODESPLIT_H
#define MODESPLIT_MODESPLIT_MODESPLIT_H

namespace modesplit {

// The fewest window values on each side of a cut in the four-argument form.
constexpr int kDefaultMinSize = 4;

int modesplit(int N, double* cutpoint, const double* samples, double threshold, int minsize);

// The form that the MATLAB function uses: minsize = kDefaultMinSize.
int modesplit(int N, double* cutpoint, const double* samples, double threshold);

}  // namespace modesplit

#endif  // MODESPLIT_MODESPLIT_MODESPLIT_H
