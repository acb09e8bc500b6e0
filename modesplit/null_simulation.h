// The statistic's distribution under the null of N independent uniform
// values, by simulation.
//
// Replicate r is the sample of N values u = (x >> 11) * 2^-53, x drawn from a
// std::mt19937_64 seeded with mix(seed, r): every replicate has its own
// generator, so the statistics depend on the seed alone, never on the number
// of threads or on which thread ran which replicate, and they are the same on
// every platform (the engine and the conversion are exact). The statistic
// does not depend on the scale or location of the sample, so the uniform on
// [0, 1) stands for every uniform.
#ifndef MODESPLIT_MODESPLIT_NULL_SIMULATION_H
#define MODESPLIT_MODESPLIT_NULL_SIMULATION_H

#include <cstdint>

#include "modesplit/cancel.h"

namespace modesplit {

// A unimodal shape for the null: U(0, 1), of whose values a fraction
// `core_weight` come instead from a core U(0.5 - core_width/2, 0.5 +
// core_width/2). A dense flat core on a flat plateau is cut more often than
// the uniform itself, so the conservative null is the least favourable of a
// battery of such shapes and the uniform.
struct NullShape {
  double core_weight;  // 0: the uniform
  double core_width;
};

// The conservative null's battery besides the uniform: core weights 0.3,
// 0.5 and 0.7 by core widths 0.02, 0.1 and 0.2, weight first.
constexpr int kBatteryShapes = 9;
constexpr NullShape kBattery[kBatteryShapes] = {{0.3, 0.02}, {0.3, 0.1}, {0.3, 0.2},
                                                {0.5, 0.02}, {0.5, 0.1}, {0.5, 0.2},
                                                {0.7, 0.02}, {0.7, 0.1}, {0.7, 0.2}};

// Writes the statistics of replicates first .. first+R-1 of `shape`
// (modesplit_statistic with `minsize`) into statistics[0..R), so that a run
// can be continued where an earlier one stopped. A uniform value takes one
// draw of the engine; a value of a shape with a core takes two, the first
// choosing between core and plateau. `cancel` is looked at before each
// replicate (cancel.h).
void null_statistics(int R, double* statistics, int N, int minsize, NullShape shape,
                     std::uint64_t seed, int threads, int first = 0,
                     const Cancel* cancel = nullptr);

// The same for the uniform: null_statistics with shape {0, 0}. `threads` < 1 means one per core. R
// < 1 does nothing. Allocates one sample and the statistic's work memory per thread;
// std::bad_alloc, Cancelled, or any other failure of a thread, reaches the caller once every
// thread has stopped.
void uniform_null_statistics(int R, double* statistics, int N, int minsize, std::uint64_t seed,
                             int threads, const Cancel* cancel = nullptr);

// The p-value of `statistic` at the sample's own N by R replicates: (1 + the
// count of replicates whose statistic is at least `statistic`) / (1 + R), the
// estimate that never falls below the probability it estimates on average,
// exact to its Monte Carlo error (its standard error is about
// sqrt(p(1-p)/R)). A replicate on the statistic's own lattice value counts
// whatever its last bits, as in the table (values within a relative 1e-12
// are one: the same value reached by two windows may differ there).
// NaN when `statistic` is NaN or R < 1. The replicates are counted as they
// come, so the memory is that of uniform_null_statistics with R = 1 per
// thread whatever R is; the count, and so p, is the same as that over
// uniform_null_statistics' array.
double modesplit_pvalue_simulated(int N, double statistic, int minsize, int R, std::uint64_t seed,
                                  int threads, const Cancel* cancel = nullptr);

}  // namespace modesplit

#endif  // MODESPLIT_MODESPLIT_NULL_SIMULATION_H
