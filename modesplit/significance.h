// How sure a cut is: the p-value of the statistic (modesplit_statistic, with
// the default minsize of 4) under the null of N independent uniform values,
// and the threshold that holds the false-cut rate to a level.
//
// The uniform is the least favourable of the smooth unimodal families
// measured in docs/calibration.md, not of every unimodal shape: a dense flat
// core on a flat plateau is cut more often (that page says how much).
//
// The p-value is read from a table made by simulation (tools/null_table,
// docs/calibration.md): for every N from 8 to 1023, the distribution of the
// statistic at that N, and above, at sizes spaced an eighth of an octave
// apart up to 65535 and a quarter up to 10^6 (each power of two and the size
// below it among them, where the window list changes), between which the
// log of the p-value is interpolated linearly in log N. The statistic takes
// few distinct values (four at N = 10), and a table holds every value its
// replicates took: p is the upper tail at the statistic's own value, never
// interpolated between two of them. Above 10^6 the table holds each power of
// two up to 2^24, and the one at or below N stands for N: within an octave
// the list of windows is the same and the distribution does not change
// measurably. A statistic beyond every replicate's gets the table's bound 1/R
// (R = 100000 replicates up to N = 65535, 50000 up to 10^6, 20000 at 2^20 and
// 2^21, 5000 at 2^22 and 2^23, 2000 at 2^24); the p-value is then at most
// about that. Above kPValueCheckedUpTo (2^24) the table's largest N stands
// in, unchecked. Cost: two binary searches, no allocation.
#ifndef MODESPLIT_MODESPLIT_SIGNIFICANCE_H
#define MODESPLIT_MODESPLIT_SIGNIFICANCE_H

namespace modesplit {

// The null a p-value refers to. kUniform: N independent uniform values.
// kConservative: the largest tail probability over a battery of unimodal
// shapes, the uniform and nine dense flat cores on a flat plateau (core
// weights 0.3, 0.5, 0.7 by core widths 0.02, 0.1, 0.2 of the plateau:
// kBattery in null_simulation.h), each tabulated as the uniform is, at every
// N from 8 to 127, at sizes an eighth of an octave apart to 65535 and a
// quarter above, and at 1.5 times each power of two, with 10000 replicates
// up to 65535 and 3000 above; and each shape at sizes 1 to 8 % below each of
// its cliffs, where a window of the test's list at an end ceases to reach
// into the core and the shape's rate at a level, after peaking, falls by a
// factor of several within 2 % of N. Between two tabulated sizes it takes
// each shape's larger tail of the two. Above 10^6, the battery's largest
// size, each shape is read at N / 2^k in the octave from 2^18 (where its
// windows stand to its core as at N), at the statistic whose uniform tail
// there is the uniform tail of the statistic at N. It holds the battery to
// the level within its Monte Carlo error, at its sizes and between them, up
// to 2^24 (docs/calibration.md). It is not the least favourable of every
// unimodal shape.
enum class Null { kUniform, kConservative };

// The probability that the statistic of N independent uniform values (or,
// for kConservative, of the least favourable shape of the battery) is at
// least `statistic`. NaN for a NaN statistic and for N < 8, where no window
// can cut. Nonincreasing in `statistic`; 1 at or below the least statistic of
// any replicate.
double modesplit_pvalue(int N, double statistic, Null null = Null::kUniform);

// The smallest threshold whose false-cut rate under `null` is at most
// `alpha`: for every N and alpha and every double s, modesplit_pvalue(N, s)
// <= alpha exactly when s >= modesplit_threshold(N, alpha), so that
// modesplit(X, modesplit_threshold(N, alpha)) cuts exactly the samples whose
// p-value is at most alpha. -Infinity for alpha >= 1 (every sample of 8 or
// more values is cut), +Infinity for an alpha below the table's bound and for
// N < 8 (none is), NaN for a NaN alpha. Cost: about 64 p-values.
double modesplit_threshold(int N, double alpha, Null null = Null::kUniform);

// Whether a sample of N values of which `distinct` differ has ties enough
// to make its p-value too small. The p-value assumes continuous values; on
// rounded normal samples round(k * z) the rate of p <= 0.05 passes 0.10 once
// the values per distinct value, N / distinct, exceed about 1.3 at N = 16,
// 1.45 at 30 and 50, 1.85 at 100, 6.6 at 1000, 23.5 at 10^4 and 75 at 10^5
// (docs/calibration.md), so this is N / distinct > max(1.25, 0.18 sqrt(N)),
// a little before the rate passes 0.10 at each N measured. False for N < 8.
bool modesplit_ties_matter(int N, int distinct);

// The largest N at which both nulls' p-values were checked against fresh
// simulation (docs/calibration.md). Above it the table's largest size stands
// in, unchecked: the statistic grows slowly with N, so the p-value there is
// likely too small.
constexpr int kPValueCheckedUpTo = 1 << 24;

}  // namespace modesplit

#endif  // MODESPLIT_MODESPLIT_SIGNIFICANCE_H
