#include "modesplit/null_simulation.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstddef>
#include <limits>
#include <random>
#include <vector>

#include "modesplit/modesplit.h"
#include "modesplit/significance_detail.h"
#include "modesplit/thread_pool_detail.h"

namespace modesplit {

namespace {

// splitmix64's finaliser: neighbouring replicate numbers give unrelated seeds.
std::uint64_t mix(std::uint64_t seed, std::uint64_t r) {
  std::uint64_t z = seed + 0x9e3779b97f4a7c15ULL * (r + 1);
  z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
  z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
  return z ^ (z >> 31);
}

// Replicates go to the threads in blocks: one sample buffer a block.
constexpr int kBlock = 16;

// Calls take(r, statistic) for replicates 0 .. R-1 (numbered from
// `first` for their seeds), a block of them at a time on each thread.
template <class Take>
void for_each_statistic(int R, int N, int minsize, NullShape shape, std::uint64_t seed, int threads,
                        int first, const Cancel* cancel, Take&& take) {
  if (R < 1) return;
  // Formed without passing INT_MAX: R itself may be as large as an int.
  const int blocks = R / kBlock + (R % kBlock != 0);
  const std::size_t n = N > 0 ? static_cast<std::size_t>(N) : 0;
  const double core_low = 0.5 - shape.core_width / 2;
  detail::parallel_for(blocks, threads, [&](int block) {
    std::vector<double> sample(n);
    const int end = block * kBlock + std::min(kBlock, R - block * kBlock);
    for (int r = block * kBlock; r < end; r++) {
      throw_if_cancelled(cancel);
      std::mt19937_64 engine(
          mix(seed, static_cast<std::uint64_t>(first) + static_cast<std::uint64_t>(r)));
      auto uniform = [&engine] { return static_cast<double>(engine() >> 11) * 0x1p-53; };
      if (shape.core_weight == 0) {
        for (double& u : sample)
          u = uniform();
      } else {
        for (double& u : sample) {
          const bool core = uniform() < shape.core_weight;
          const double v = uniform();
          u = core ? core_low + shape.core_width * v : v;
        }
      }
      double cut;
      take(r, modesplit_statistic(N, &cut, sample.data(), minsize));
    }
  });
}

}  // namespace

void null_statistics(int R, double* statistics, int N, int minsize, NullShape shape,
                     std::uint64_t seed, int threads, int first, const Cancel* cancel) {
  for_each_statistic(R, N, minsize, shape, seed, threads, first, cancel,
                     [statistics](int r, double s) { statistics[r] = s; });
}

void uniform_null_statistics(int R, double* statistics, int N, int minsize, std::uint64_t seed,
                             int threads, const Cancel* cancel) {
  null_statistics(R, statistics, N, minsize, NullShape{0, 0}, seed, threads, 0, cancel);
}

double modesplit_pvalue_simulated(int N, double statistic, int minsize, int R, std::uint64_t seed,
                                  int threads, const Cancel* cancel) {
  if (std::isnan(statistic) || R < 1) return std::numeric_limits<double>::quiet_NaN();
  // A count of whole replicates, the same integer in any order of arrival;
  // a replicate's statistic costs far more than the one atomic addition. A
  // replicate on the sample's lattice value counts whatever its last bits,
  // as in the table: the same value reached by other windows may differ there.
  std::atomic<long long> at_least{0};
  for_each_statistic(R, N, minsize, NullShape{0, 0}, seed, threads, 0, cancel,
                     [&at_least, statistic](int, double s) {
                       if (s >= statistic || detail::same_statistic(s, statistic))
                         at_least.fetch_add(1, std::memory_order_relaxed);
                     });
  return static_cast<double>(1 + at_least.load()) /
         static_cast<double>(1 + static_cast<long long>(R));
}

}  // namespace modesplit
