#include "modesplit/null_simulation.h"

#include <algorithm>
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

}  // namespace

void null_statistics(int R, double* statistics, int N, int minsize, NullShape shape,
                     std::uint64_t seed, int threads, int first) {
  if (R < 1) return;
  const int blocks = (R + kBlock - 1) / kBlock;
  const std::size_t n = N > 0 ? static_cast<std::size_t>(N) : 0;
  const double core_low = 0.5 - shape.core_width / 2;
  detail::parallel_for(blocks, threads, [&](int block) {
    std::vector<double> sample(n);
    const int end = std::min(R, (block + 1) * kBlock);
    for (int r = block * kBlock; r < end; r++) {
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
      statistics[r] = modesplit_statistic(N, &cut, sample.data(), minsize);
    }
  });
}

void uniform_null_statistics(int R, double* statistics, int N, int minsize, std::uint64_t seed,
                             int threads) {
  null_statistics(R, statistics, N, minsize, NullShape{0, 0}, seed, threads);
}

double modesplit_pvalue_simulated(int N, double statistic, int minsize, int R, std::uint64_t seed,
                                  int threads) {
  if (std::isnan(statistic) || R < 1) return std::numeric_limits<double>::quiet_NaN();
  std::vector<double> statistics(static_cast<std::size_t>(R));
  uniform_null_statistics(R, statistics.data(), N, minsize, seed, threads);
  // A replicate on the sample's lattice value counts whatever its last bits,
  // as in the table: the same value reached by other windows may differ there.
  long long at_least = 0;
  for (double s : statistics)
    at_least += s >= statistic || detail::same_statistic(s, statistic);
  return static_cast<double>(1 + at_least) / static_cast<double>(1 + static_cast<long long>(R));
}

}  // namespace modesplit
