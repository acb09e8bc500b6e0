// Every mode of a sample: the test at a level, applied again to each side of
// every cut it makes, until no part cuts.
//
// The whole sample is tested at level `alpha` (modesplit_statistic, its
// p-value under `null`); where it cuts, each side is tested again as a sample
// of its own (its own N, the same minsize and level), and so on until no part
// cuts or is large enough to (a part of fewer than 2 * minsize values never
// does). Each part's test is exactly that of its values as a sample of their
// own, bit for bit: its p-value from its statistic, and its cut that of
// modesplit at the level's threshold (modesplit_threshold), as a test at the
// level gives it. With `max_modes` > 0 at most that many parts are made,
// the most significant cut first (the least p-value; of equal ones, the
// leftmost). NaN values are left out, as the test leaves them out.
//
// The sample is sorted once; a part of a sorted sample is sorted already.
// Work memory: 6N doubles (48 bytes per value), as one test of the whole
// sample takes, and a copy of the values that are not NaN when there are
// NaN, and N more for spread ties. std::bad_alloc if it cannot be obtained.
// The p-values come from the table (significance.h), which holds minsize 4
// only: another minsize makes no cut. A part whose p is at most alpha is
// always cut at the threshold; should the two ever disagree (a fault of the
// library, not of the sample) the split ends with std::logic_error rather
// than test that part forever.
//
// Ties (ties.h): under Ties::kSpread (the default) each part that holds ties
// is tested as its own values spread over their cells, with its own
// resolution, and cut between two of its distinct values, so that no run of
// equal values is parted and every part is judged on its own values, as a
// test at the level of those values alone judges them; a sample without
// ties is split as under Ties::kKeep, to the bit. A part of copies of one
// value is not cut. Under kKeep the values are tested as they are, and
// tied_cuts counts the cuts made in parts that hold ties, whose p-values the
// ties make too small.
#ifndef MODESPLIT_MODESPLIT_MODES_H
#define MODESPLIT_MODESPLIT_MODES_H

#include <vector>

#include "modesplit/cancel.h"
#include "modesplit/modesplit.h"
#include "modesplit/significance.h"
#include "modesplit/ties.h"

namespace modesplit {

struct Modes {
  std::vector<double> cutpoints;   // ascending
  std::vector<double> pvalues;     // of each cut, beside it
  std::vector<double> statistics;  // of the part each cut split
  // The values in each part, cutpoints.size() + 1 of them, left to right:
  // the count of sorted values between two cuts, which settles where a run
  // of values tied at a cut is split.
  std::vector<int> sizes;
  int used = 0;  // the values tested: N less the NaN
  // The resolution each part's own test spread its ties with (ties.h), beside
  // sizes; 0 for a part without ties, and under Ties::kKeep.
  std::vector<double> resolutions;
  double resolution = 0;  // that of the whole sample's test
  int tied_cuts = 0;      // the cuts of parts that hold ties, counted under Ties::kKeep
                          // alone: a front end warns of each
  // The part each cut split, beside cutpoints: `first` and `count` of the
  // sorted values that are not NaN; what modesplit_mode_pvalues measures.
  struct Part {
    int first;
    int count;
  };
  std::vector<Part> split;
};

// Splits samples[0..N) (any order, only read) into its modes; returns the
// count of cuts. N < 1 gives no cut and one part of 0 values. `cancel` is
// looked at before each part's test (cancel.h).
//
// Without `with_pvalues` (and with max_modes 0) the pvalues and statistics
// are NaN, and the same cuts and sizes come at a fraction of the cost: a
// part is cut at the first of its windows that passes the level's
// threshold, and only the windows before it are fitted, where a part's
// statistic (its p-value) fits every window of it. A split into many small
// parts, which peels them off one at a time, then costs a few tests of the
// whole sample rather than one per part.
int modesplit_modes(int N, Modes* modes, const double* samples, double alpha,
                    Null null = Null::kUniform, int minsize = kDefaultMinSize, int max_modes = 0,
                    Ties ties = Ties::kSpread, const Cancel* cancel = nullptr,
                    bool with_pvalues = true);

// The pvalues and statistics of a split made without them: each cut's part
// (modes->split) tested as modesplit_modes with p-values tests it, the same
// bits. `samples`, N, null, minsize and ties must be those of the split;
// the other fields are left as they are. Cost: a sort of the N values and
// one test of each cut's part, the share of a split with p-values that the
// cuts alone do not need; work memory as modesplit_modes. `cancel` is looked
// at before each part's test (cancel.h); std::bad_alloc as there.
void modesplit_mode_pvalues(int N, Modes* modes, const double* samples, Null null = Null::kUniform,
                            int minsize = kDefaultMinSize, Ties ties = Ties::kSpread,
                            const Cancel* cancel = nullptr);

// The part of each value, in the samples' own order: 1 to
// modes.cutpoints.size() + 1, and 0 for a NaN. A value below a cut is left
// of it and one above right of it; of the values equal to a cut point, the
// first in the samples' order go left, as many as the sizes put there.
// `modes` must come from modesplit_modes over the same samples. Cost:
// O(N log K) for K cuts; allocates O(K).
void modesplit_mode_labels(int N, int* labels, const double* samples, const Modes& modes);

}  // namespace modesplit

#endif  // MODESPLIT_MODESPLIT_MODES_H
