// Internal: the test at a significance level as the front ends give it
// (modesplit_test in MATLAB and Octave, modesplit.modesplit_test and
// modesplit_test_many in Python). It lives here, once, so that every front
// end gives the same answer to the bit and states the same rule; the front
// ends only check and convert their arguments. Not installed.
#ifndef MODESPLIT_MODESPLIT_LEVEL_TEST_DETAIL_H
#define MODESPLIT_MODESPLIT_LEVEL_TEST_DETAIL_H

#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "modesplit/cancel.h"
#include "modesplit/modesplit.h"
#include "modesplit/significance.h"
#include "modesplit/ties.h"

namespace modesplit {
namespace detail {

// A null distribution that a user can name, and whether p can also come
// from a simulation of it (modesplit_pvalue_simulated draws uniform samples
// only). Another null is another row; the front ends take their accepted
// names from this table.
struct NullDistribution {
  const char* name;  // lower case, as the front ends accept it
  Null null;
  bool simulated;
};

inline constexpr NullDistribution kNullDistributions[] = {
    {"uniform", Null::kUniform, true},
    {"conservative", Null::kConservative, false},
};

// The row of `name` (compared exactly), or null. The first row is the
// default.
const NullDistribution* find_null(const char* name);

// The `name`s of a table's rows for a message, quoted: "'a'", "'a' or 'b'",
// "'a', 'b' or 'c'". Cut short (and still terminated) when `size` is too
// small.
template <class Row, std::size_t count>
void quoted_names(char* out, std::size_t size, const Row (&rows)[count]) {
  if (size == 0) return;
  out[0] = '\0';
  std::size_t used = 0;
  for (std::size_t k = 0; k < count && used < size; k++) {
    const char* before = k == 0 ? "" : k + 1 == count ? " or " : ", ";
    const int written = std::snprintf(out + used, size - used, "%s'%s'", before, rows[k].name);
    if (written < 0) return;
    used += static_cast<std::size_t>(written);
  }
}

// The accepted names of the nulls; kNullNamesSize holds them all.
constexpr std::size_t kNullNamesSize = 128;
inline void null_names(char* out, std::size_t size) {
  quoted_names(out, size, kNullDistributions);
}

// A threshold above 0 and below kLevelLikeThreshold reads like a
// significance level (0.05) given where a threshold belongs. The front ends
// warn when such a threshold also cuts more than half of all samples of N
// uniform values (it is below the threshold of level 0.5 at N, which no
// threshold of a level below 0.5 is), point to the test at a level, and
// return the cut all the same. Costs about 64 p-values, and nothing for a
// threshold of 0.5 or more.
constexpr double kLevelLikeThreshold = 0.5;
inline bool reads_like_level(double threshold, int N) {
  return threshold > 0 && threshold < kLevelLikeThreshold &&
         threshold < modesplit_threshold(N, 0.5);
}

// The table holds the statistic's distribution for this minsize only; any
// other needs the p-value by simulation.
constexpr bool table_applies(int minsize) {
  return minsize == kDefaultMinSize;
}

// From this many values on, the front ends run modesplit_modes where the
// user's interrupt can stop it (cancel.h): below, a split ends within a
// fraction of a second, and a thread to watch it would only add its start.
constexpr int kCancellableModesSize = 4096;

struct LevelTestOptions {
  double alpha;                  // in (0, 1)
  const NullDistribution* null;  // a row of kNullDistributions
  int minsize;                   // at least 1
  int replicates;                // 0: p from the table (table_applies(minsize) must
                                 // hold); more: null->simulated must
  std::uint64_t seed;            // for replicates > 0
  int threads;                   // for replicates > 0; < 1: one per core
  bool refuse_nan;               // stop at the statistic when the sample holds NaN
  Ties ties;                     // kSpread (the zero value) or kKeep
  const Cancel* cancel;          // for replicates > 0: looked at before each (cancel.h); may
                                 // be null
};

// A treatment of ties that a user can name; the first row is the default.
struct TiesTreatment {
  const char* name;  // lower case, as the front ends accept it
  Ties ties;
};

inline constexpr TiesTreatment kTiesTreatments[] = {
    {"spread", Ties::kSpread},
    {"keep", Ties::kKeep},
};

// The row of `name` (compared exactly), or null.
const TiesTreatment* find_ties(const char* name);

// The accepted names of the treatments; kNullNamesSize holds them all.
inline void ties_names(char* out, std::size_t size) {
  quoted_names(out, size, kTiesTreatments);
}

struct LevelTestResult {
  bool refused_nan;   // refuse_nan and a NaN was found: nothing below is set
  double statistic;   // modesplit_statistic; NaN when no window can cut
  double pvalue;      // of the table's null, or by simulation; NaN with the statistic
  double threshold;   // the null's threshold of alpha at n; NaN by simulation
  bool reject;        // pvalue <= alpha
  double cutpoint;    // the cut when reject, else 0
  int n;              // the values tested (NaN left out)
  int window;         // the window that gave the cut, as modesplit names it; 0 with none
  int left_count;     // the tested values that sort left of the cut; 0 with none
  bool simulated;     // p came from replicates
  bool ties_matter;   // modesplit_ties_matter: so many ties that p is too small
  int distinct;       // the distinct values among the n; 0 when no window can cut
                      // and the sample is not spread
  double resolution;  // the cell width of the spread (ties.h); 0 when none was spread
  bool tied_cut;      // a cut was made in values that hold ties, kept as they are
  bool unchecked_n;   // p from the table at an n above kPValueCheckedUpTo
};

// Whether a front end warns of the ties of a result under options.ties:
// under kKeep, when the rule says the p-value is too small or a cut parts
// tied values; a spread sample is not warned of.
inline bool warn_of_ties(const LevelTestResult& r, const LevelTestOptions& options) {
  return options.ties == Ties::kKeep && (r.ties_matter || r.tied_cut);
}

// One sample at a level. Table: p = modesplit_pvalue(n, statistic, null),
// threshold = modesplit_threshold(n, alpha, null), and the cut is modesplit(samples, threshold):
// the threshold's exact property makes reject true exactly when that cuts,
// so the cut of a user who calls modesplit at the threshold is this one (the
// first window in list order that passes the threshold, which need not be the
// statistic's: one that passes more narrowly may come first). Simulation: p by
// `replicates` uniform samples at n with the seed (the same on any number of
// threads), no threshold, and the cut is the statistic's own when reject.
//
// Ties: under kSpread a sample with ties is tested as its values spread over
// their cells (untie_sorted), and its cut, moved to a boundary between
// distinct values (whole_runs_left), parts no run of equal values: the
// statistic, p, threshold and window are those of the spread values, the
// cut point and left_count those of the sample. A sample without ties is
// tested as under kKeep, to the bit. Work memory 7N doubles (6N touched
// without ties).
// std::bad_alloc when work memory cannot be had, Cancelled when options.cancel
// is requested during the simulation; nothing else is thrown.
LevelTestResult level_test(int N, const double* samples, const LevelTestOptions& options);

}  // namespace detail
}  // namespace modesplit

#endif  // MODESPLIT_MODESPLIT_LEVEL_TEST_DETAIL_H
