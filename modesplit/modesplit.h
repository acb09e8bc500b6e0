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
// 8 KiB on the stack, and no other allocation. std::bad_alloc if it cannot be obtained. A window
// too small to cut, or whose statistic cannot reach the threshold, is not evaluated: a NaN
// threshold returns at once.
//
// NaN values are missing values: a sample that holds any is tested exactly as
// the sample of its other values, in their order (the answer is then bit for
// bit that of the shorter sample, wherever the NaN sat). Finding them costs
// nothing for a sample without NaN; one with NaN costs a copy of its other
// values besides the work memory. +-Inf are values like any other: they sort
// to the ends, and a window that holds one has infinite or NaN spacings,
// whose fits and distances follow the comparison rules above (a cut point may
// then be infinite or NaN).
#ifndef MODESPLIT_MODESPLIT_MODESPLIT_H
#define MODESPLIT_MODESPLIT_MODESPLIT_H

namespace modesplit {

// The fewest window values on each side of a cut in the four-argument form.
constexpr int kDefaultMinSize = 4;

int modesplit(int N, double* cutpoint, const double* samples, double threshold, int minsize);

// The form that the MATLAB function uses: minsize = kDefaultMinSize.
int modesplit(int N, double* cutpoint, const double* samples, double threshold);

// The same, with the window that gave the cut written to `*window` as the
// window list names it: k for the k smallest values, -k for the k largest, N'
// for the whole sample (N' the count of values that are not NaN), and the
// count of those values that sort left of the cut to `*left_count`, which
// settles a cut inside a run of tied values; both 0 when no cut was found.
int modesplit(int N, double* cutpoint, int* window, int* left_count, const double* samples,
              double threshold, int minsize);

// What modesplit_statistic learns besides the statistic.
struct StatisticDetails {
  int used;        // the values tested: N less the NaN (0 for N < 1)
  int left_count;  // the sorted values left of the cut; 0 with no cut
  int window;      // the deciding window, as modesplit's `*window`; 0 with none
  int distinct;    // the distinct values among those tested; 0 with no window
};

// The sample's statistic: the largest threshold at which modesplit with the
// same minsize cuts it, that is the largest sqrt(count) * distance over the
// windows that leave minsize values on each side of a cut (count >=
// 2*minsize), each exactly as the test computes it. `*cutpoint` is what
// modesplit(N, samples, statistic, minsize) answers: the cut of the first
// window in list order whose statistic is the largest. `left_count` settles a
// cut inside a run of tied values: the values tested that sort left of it.
// With no window that can cut (fewer than 2*minsize values that are not NaN)
// the statistic is NaN and the cut point 0. NaN values are left out as in
// modesplit; the other inputs and the work memory are as there, with every
// window evaluated. Cost: about that of a modesplit call that fits every
// window and cuts none, plus one more fit of the deciding end window.
double modesplit_statistic(int N, double* cutpoint, StatisticDetails* details,
                           const double* samples, int minsize);
double modesplit_statistic(int N, double* cutpoint, const double* samples, int minsize);

}  // namespace modesplit

#endif  // MODESPLIT_MODESPLIT_MODESPLIT_H
