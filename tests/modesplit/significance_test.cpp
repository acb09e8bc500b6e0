#include "modesplit/significance.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "modesplit/modesplit.h"
#include "modesplit/null_simulation.h"
#include "modesplit/significance_detail.h"

namespace {

const double kInf = std::numeric_limits<double>::infinity();

// Sizes on and between the table's, beyond the battery's largest (10^6) and
// beyond the checked sizes (2^24).
std::vector<int> probe_sizes() {
  std::vector<int> sizes = {
      8,      9,       10,      16,      31,      57,      100,      255,      256,     1000,
      1023,   1024,    1100,    2047,    2048,    5000,    65535,    65536,    70000,   524288,
      999999, 1000000, 1000001, 1048575, 1048576, 3000000, 16777216, 16777217, 1 << 30, 2147483647};
  std::mt19937_64 rng(77);
  for (int k = 0; k < 40; k++)
    sizes.push_back(
        static_cast<int>(8 * std::exp(std::uniform_real_distribution<double>(0, 11.7)(rng))));
  return sizes;
}

// p(N, s) <= alpha exactly when s >= threshold(N, alpha), for every double s:
// checked at the threshold and the double below it, and at random statistics.
using modesplit::Null;
const Null kNulls[] = {Null::kUniform, Null::kConservative};

TEST(Significance, ThresholdIsWhereThePValueFallsToTheLevel) {
  std::mt19937_64 rng(1234);
  std::uniform_real_distribution<double> level(-7, 0), statistic(0, 4);
  for (Null null : kNulls)
    for (int N : probe_sizes()) {
      std::vector<double> alphas = {0.05, 0.01, 0.1, 0.5, 0.999, 1, 2, 0, 1e-9};
      for (int k = 0; k < 20; k++)
        alphas.push_back(std::pow(10.0, level(rng)));
      for (double alpha : alphas) {
        SCOPED_TRACE("N " + std::to_string(N) + " alpha " + std::to_string(alpha) +
                     (null == Null::kUniform ? " uniform" : " conservative"));
        const double t = modesplit::modesplit_threshold(N, alpha, null);
        ASSERT_FALSE(std::isnan(t));
        if (t > -kInf) {
          ASSERT_GT(modesplit::modesplit_pvalue(N, std::nextafter(t, -kInf), null), alpha);
        }
        if (t < kInf) {
          ASSERT_LE(modesplit::modesplit_pvalue(N, t, null), alpha);
        }
        for (int k = 0; k < 30; k++) {
          const double s = statistic(rng);
          ASSERT_EQ(modesplit::modesplit_pvalue(N, s, null) <= alpha, s >= t) << "s " << s;
        }
      }
    }
}

// And the conservative p-value is never below the uniform's, whose shape is
// one of its battery.
TEST(Significance, PValueIsAProbabilityFallingWithTheStatistic) {
  for (int N : probe_sizes()) {
    SCOPED_TRACE("N " + std::to_string(N));
    double last = 1, last_conservative = 1;
    for (double s = -1; s <= 6; s += 0.001) {
      const double p = modesplit::modesplit_pvalue(N, s);
      const double conservative = modesplit::modesplit_pvalue(N, s, Null::kConservative);
      ASSERT_TRUE(p > 0 && p <= last) << "s " << s << " p " << p;
      ASSERT_TRUE(conservative >= p && conservative <= last_conservative) << "s " << s;
      last = p;
      last_conservative = conservative;
    }
    EXPECT_EQ(1.0, modesplit::modesplit_pvalue(N, 0.0));
  }
  // No window can cut below 8 values; a NaN statistic has no p-value.
  EXPECT_TRUE(std::isnan(modesplit::modesplit_pvalue(7, 1.0)));
  EXPECT_TRUE(std::isnan(modesplit::modesplit_pvalue(100, std::nan(""))));
  EXPECT_EQ(kInf, modesplit::modesplit_threshold(7, 0.05));
  EXPECT_EQ(-kInf, modesplit::modesplit_threshold(100, 1.0));
  EXPECT_EQ(kInf, modesplit::modesplit_threshold(100, 0.0));
  EXPECT_TRUE(std::isnan(modesplit::modesplit_threshold(100, std::nan(""))));
}

// The level and the cut agree on real samples: a sample is cut at the level's
// threshold exactly when its p-value is at most the level.
TEST(Significance, CutAtTheThresholdExactlyWhenSignificant) {
  const std::uint64_t seed = 99;
  std::mt19937_64 rng(seed);
  std::uniform_int_distribution<int> length(8, 600);
  std::normal_distribution<double> normal;
  int significant = 0, not_significant = 0;
  for (int round = 0; round < 600; round++) {
    const int n = round % 50 == 0 ? 20000 : length(rng);
    const double gap = (round % 4) * 1.5;
    std::vector<double> x(static_cast<std::size_t>(n));
    for (double& v : x)
      v = normal(rng) + (rng() % 2 ? gap : 0);
    for (double alpha : {0.05, 0.01}) {
      SCOPED_TRACE("seed " + std::to_string(seed) + " round " + std::to_string(round));
      double cut = 0, at_statistic = 0;
      const double s = modesplit::modesplit_statistic(n, &at_statistic, x.data(), 4);
      const bool reject = modesplit::modesplit_pvalue(n, s) <= alpha;
      const int found =
          modesplit::modesplit(n, &cut, x.data(), modesplit::modesplit_threshold(n, alpha));
      ASSERT_EQ(reject, found == 1);
      (reject ? significant : not_significant)++;
    }
  }
  EXPECT_GT(significant, 100);
  EXPECT_GT(not_significant, 100);
}

// A fresh simulation with another seed agrees with the table within its
// error, at sizes on the table and between its sizes.
TEST(Significance, FreshSimulationAgreesWithTheTable) {
  const int R = 2000;
  for (int N : {10, 57, 300, 1500, 3000}) {
    std::vector<double> statistics(R);
    modesplit::uniform_null_statistics(R, statistics.data(), N, 4, 555, 0);
    for (double s : statistics) {
      const double p = modesplit::modesplit_pvalue(N, s);
      if (p < 0.02 || p > 0.5) continue;
      // The same lattice value reached by other windows may differ in its last bits.
      double at_least = 0;
      for (double other : statistics)
        at_least += other >= s || modesplit::detail::same_statistic(other, s);
      const double fresh = at_least / R;
      // The fresh estimate's error, with room for the table's own and for
      // its interpolation between sizes.
      const double error = std::sqrt(p * (1 - p) / R);
      ASSERT_NEAR(p, fresh, 5 * error + 0.1 * p) << "N " << N << " statistic " << s;
    }
  }
}

// Fresh samples of each shape of the battery, with another seed: the
// conservative p-value holds each to the level within the Monte Carlo error
// of the rate and of the table, where the uniform's p-value does not.
TEST(Significance, ConservativeNullHoldsItsBatteryToTheLevel) {
  const int R = 1500;
  double worst_uniform = 0;
  for (int N : {60, 700}) {
    for (int k = 0; k < modesplit::kBatteryShapes; k++) {
      std::vector<double> statistics(R);
      modesplit::null_statistics(R, statistics.data(), N, 4, modesplit::kBattery[k], 31 + k, 0);
      for (double alpha : {0.05, 0.01}) {
        double conservative = 0, uniform = 0;
        for (double s : statistics) {
          conservative += modesplit::modesplit_pvalue(N, s, Null::kConservative) <= alpha;
          uniform += modesplit::modesplit_pvalue(N, s) <= alpha;
        }
        conservative /= R;
        worst_uniform = std::max(worst_uniform, uniform / R / alpha);
        EXPECT_LE(conservative, alpha + 4 * std::sqrt(alpha / R) + 0.1 * alpha)
            << "N " << N << " shape " << k << " alpha " << alpha;
      }
    }
  }
  EXPECT_GT(worst_uniform, 1.5);  // the battery is there for a reason
}

// A core-on-plateau shape's rate rises and falls within a few per cent of N:
// these peak between two tabulated sizes near 10^4, where a p-value
// interpolated between the sizes of a coarser table let them through at 0.07
// to 0.09, and the last two just below a cliff (a window at an end ceasing to
// reach into the core), where the larger tail of the grid's two sizes around
// them let them through at 0.065 to 0.068.
TEST(Significance, ConservativeNullHoldsItsBatteryBetweenItsSizes) {
  const int R = 3000;
  const double alpha = 0.05;
  const struct {
    int N, shape;
  } peaks[] = {{9700, 5}, {10000, 5}, {10800, 0}, {8740, 4}, {1472, 1}};
  for (const auto& peak : peaks) {
    std::vector<double> statistics(R);
    modesplit::null_statistics(R, statistics.data(), peak.N, 4, modesplit::kBattery[peak.shape],
                               91 + peak.shape, 0);
    double rate = 0;
    for (double s : statistics)
      rate += modesplit::modesplit_pvalue(peak.N, s, Null::kConservative) <= alpha;
    rate /= R;
    EXPECT_LE(rate, alpha + 3 * std::sqrt(alpha * (1 - alpha) / R))
        << "N " << peak.N << " shape " << peak.shape;
  }
}

// Between two tabulated sizes b < N < a, log p is linear in log N: the
// weight of a's tail grows from 0 at b to 1 at a. Checked against the tails
// at b and a themselves, at statistics all along the tail.
TEST(Significance, UniformPValueBetweenSizesIsLogLinearInN) {
  const struct { int below, above; } pairs[] = {{1024, 1117}, {1117, 1218}};
  int differing = 0;
  for (const auto& pair : pairs) {
    for (int N = pair.below + 1; N < pair.above; N += 7) {
      const double w =
          (std::log(N) - std::log(pair.below)) / (std::log(pair.above) - std::log(pair.below));
      for (double s = 0.9; s < 2.0; s += 0.05) {
        const double b = modesplit::modesplit_pvalue(pair.below, s);
        const double a = modesplit::modesplit_pvalue(pair.above, s);
        differing += a != b;
        EXPECT_NEAR(modesplit::modesplit_pvalue(N, s),
                    std::exp((1 - w) * std::log(b) + w * std::log(a)), 1e-12 * b)
            << "N " << N << " statistic " << s;
      }
    }
  }
  EXPECT_GT(differing, 100);
  // One such value written out.
  EXPECT_NEAR(modesplit::modesplit_pvalue(1025, 1.5), 0.0043750451837622668, 1e-15);
}

// Between two sizes of a battery shape, the conservative null takes the
// larger tail of both, for each shape: at N = 170 the shape of weight 0.3 and
// width 0.02 (tabulated at 166 and 171) is above the uniform and the other
// shapes, and its tail at 166 above its tail at 171.
TEST(Significance, ConservativeNullBetweenSizesTakesTheLargerTailOfBoth) {
  const struct {
    int N;
    double statistic, p;
  } rows[] = {{170, 1.10, 0.1316}, {168, 1.2, 0.0565}, {175, 1.05, 0.1568}};
  for (const auto& r : rows)
    EXPECT_NEAR(modesplit::modesplit_pvalue(r.N, r.statistic, Null::kConservative), r.p, 1e-12)
        << "N " << r.N << " statistic " << r.statistic;
  // Never below the uniform's, nor below its own value at either end where
  // every shape is tabulated (166 and 181 hold all nine).
  for (int N = 167; N < 181; N++) {
    for (double s = 0.9; s < 1.6; s += 0.02) {
      const double p = modesplit::modesplit_pvalue(N, s, Null::kConservative);
      EXPECT_GE(p, modesplit::modesplit_pvalue(N, s)) << "N " << N << " statistic " << s;
    }
  }
}

// The replicates are those the header describes, each from its own engine,
// all R of them: the statistics against samples drawn here, and the p-value
// against the count over them. R = 37 ends within a block of the threads'
// work; `first` continues a run.
std::uint64_t replicate_seed(std::uint64_t seed, std::uint64_t r) {
  std::uint64_t z = seed + 0x9e3779b97f4a7c15ULL * (r + 1);
  z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
  z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
  return z ^ (z >> 31);
}

TEST(Significance, SimulationRunsEveryReplicateOfItsGenerator) {
  const int R = 37, N = 40, first = 5;
  const std::uint64_t seed = 2027;
  const modesplit::NullShape shapes[] = {{0, 0}, modesplit::kBattery[4]};
  for (const modesplit::NullShape& shape : shapes) {
    std::vector<double> simulated(R, -1.0);
    modesplit::null_statistics(R, simulated.data(), N, 4, shape, seed, 3, first);
    std::vector<double> drawn(R);
    for (int r = 0; r < R; r++) {
      std::mt19937_64 engine(replicate_seed(seed, static_cast<std::uint64_t>(first + r)));
      auto uniform = [&engine] { return static_cast<double>(engine() >> 11) * 0x1p-53; };
      std::vector<double> sample(N);
      for (double& u : sample) {
        const bool core = shape.core_weight > 0 && uniform() < shape.core_weight;
        const double v = uniform();
        u = core ? 0.5 - shape.core_width / 2 + shape.core_width * v : v;
      }
      double cut;
      drawn[static_cast<std::size_t>(r)] =
          modesplit::modesplit_statistic(N, &cut, sample.data(), 4);
      EXPECT_EQ(simulated[static_cast<std::size_t>(r)], drawn[static_cast<std::size_t>(r)])
          << "replicate " << r << " of shape " << shape.core_weight;
    }
    if (shape.core_weight > 0) continue;
    std::vector<double> from_zero(R);
    modesplit::uniform_null_statistics(R, from_zero.data(), N, 4, seed, 2);
    for (int k = 0; k < R; k++) {
      const double s = from_zero[static_cast<std::size_t>(k)];
      // A replicate on the statistic's lattice value counts whatever its
      // last bits.
      const long at_least = std::count_if(from_zero.begin(), from_zero.end(), [s](double t) {
        return t >= s || modesplit::detail::same_statistic(t, s);
      });
      EXPECT_EQ(modesplit::modesplit_pvalue_simulated(N, s, 4, R, seed, 2),
                static_cast<double>(1 + at_least) / (1 + R))
          << "statistic " << s;
    }
  }
}

// Above the battery's largest size (10^6): fresh samples of the uniform, and
// of three shapes 4 % below a cliff (where each peaks), other seeds than the
// table's. The p-value there reads one uniform size an octave and each shape
// at N / 2^k; the rates of 500 to 2000 samples at 1.2e6 to 1.6e7 are in
// docs/calibration.md. Some 40 s on 4 cores; opt-in with
// --gtest_also_run_disabled_tests.
TEST(Significance, DISABLED_BothNullsHoldAboveTheBatterysSizes) {
  const int R = 400;
  const struct {
    int N, shape;  // shape -1: the uniform
  } cases[] = {{3000000, -1}, {1597830, 1}, {2054353, 3}, {2236961, 4}};
  for (const auto& c : cases) {
    std::vector<double> statistics(R);
    if (c.shape < 0)
      modesplit::uniform_null_statistics(R, statistics.data(), c.N, 4, 2901, 4);
    else
      modesplit::null_statistics(R, statistics.data(), c.N, 4, modesplit::kBattery[c.shape], 2902,
                                 4);
    for (double alpha : {0.05, 0.01}) {
      double rate = 0;
      for (double s : statistics)
        rate += modesplit::modesplit_pvalue(
                    c.N, s, c.shape < 0 ? Null::kUniform : Null::kConservative) <= alpha;
      rate /= R;
      EXPECT_LE(rate, alpha + 3 * std::sqrt(alpha * (1 - alpha) / R))
          << "N " << c.N << " shape " << c.shape << " alpha " << alpha;
    }
  }
}

TEST(Significance, TiesMatterBelowTheMeasuredCountOfDistinctValues) {
  const struct {
    int N, distinct;
    bool matter;
  } rows[] = {{100, 55, true},
              {100, 56, false},
              {1000, 175, true},
              {1000, 176, false},
              {100000, 1700, true},
              {100000, 1800, false},
              {7, 1, false},
              {8, 1, true},
              {16, 16, false},
              {16, 13, false},
              {16, 12, true},
              // N exactly 1.25 times the distinct values: not more than it.
              {20, 16, false},
              {20, 15, true},
              {10, 8, false}};
  for (const auto& r : rows)
    EXPECT_EQ(r.matter, modesplit::modesplit_ties_matter(r.N, r.distinct))
        << "N " << r.N << " distinct " << r.distinct;
}

// A lattice value reached by other windows can differ in its last bits; the
// simulated p-value counts every replicate on the sample's value whatever its
// bits, as the table does. Each N's most frequent lattice value with a tail
// of 0.03 to 0.5 (some 10 to 20 % of the replicates lie on it) is probed a
// few units in the last place above and below every bits a replicate gave it.
TEST(Significance, SimulatedPValueCountsTheSampleLatticeValueAsTheTable) {
  const int R = 1000;
  for (int N : {16, 100, 1000}) {
    std::vector<double> statistics(R);
    modesplit::uniform_null_statistics(R, statistics.data(), N, 4, 808, 2);
    std::sort(statistics.begin(), statistics.end());
    double low = 0, high = 0;
    std::size_t most = 0;
    for (std::size_t begin = 0, end; begin < statistics.size(); begin = end) {
      for (end = begin + 1; end < statistics.size() &&
                            modesplit::detail::same_statistic(statistics[begin], statistics[end]);)
        end++;
      const double p = modesplit::modesplit_pvalue(N, statistics[begin]);
      if (p >= 0.03 && p <= 0.5 && end - begin > most)
        most = end - begin, low = statistics[begin], high = statistics[end - 1];
    }
    ASSERT_GT(most, 0u) << "N " << N;
    double below = low, above = high;
    for (int k = 0; k < 4; k++)
      below = std::nextafter(below, -kInf), above = std::nextafter(above, kInf);
    const double table = modesplit::modesplit_pvalue(N, above);
    ASSERT_EQ(table, modesplit::modesplit_pvalue(N, below));
    const double simulated = modesplit::modesplit_pvalue_simulated(N, above, 4, R, 809, 2);
    EXPECT_NEAR(table, simulated, 4 * std::sqrt(table * (1 - table) / R)) << "N " << N;
    EXPECT_EQ(simulated, modesplit::modesplit_pvalue_simulated(N, below, 4, R, 809, 2))
        << "N " << N;
  }
}

TEST(Significance, SimulatedPValueDependsOnTheSeedAloneNotTheThreads) {
  const double one = modesplit::modesplit_pvalue_simulated(200, 1.1, 4, 300, 42, 1);
  EXPECT_EQ(one, modesplit::modesplit_pvalue_simulated(200, 1.1, 4, 300, 42, 3));
  EXPECT_NE(one, modesplit::modesplit_pvalue_simulated(200, 1.1, 4, 300, 43, 3));
  EXPECT_TRUE(one > 0 && one < 1);
  EXPECT_EQ(1.0, modesplit::modesplit_pvalue_simulated(200, 0.0, 4, 50, 1, 2));
  EXPECT_TRUE(std::isnan(modesplit::modesplit_pvalue_simulated(200, std::nan(""), 4, 50, 1, 2)));
  EXPECT_TRUE(std::isnan(modesplit::modesplit_pvalue_simulated(200, 1.0, 4, 0, 1, 2)));
  // A statistic beyond every replicate's: 1 / (1 + R).
  EXPECT_EQ(1.0 / 51, modesplit::modesplit_pvalue_simulated(200, 100.0, 4, 50, 1, 2));
}

// The replicates are counted as they come, not kept: the count must be that
// over the kept statistics, and a seed's p-value the one it always was.
TEST(Significance, SimulatedPValueCountsWhatTheStatisticsArrayHolds) {
  const struct {
    int N;
    double statistic;
    int R;
    std::uint64_t seed;
    int reaching;  // as counted over the array before the counting moved
  } rows[] = {{200, 1.0, 1000, 42, 158},
              {200, 1.1, 1000, 42, 53},
              {37, 0.9, 333, 7, 19},
              {1000, 1.2, 250, 18446744073709551615ULL, 10}};
  for (const auto& r : rows) {
    SCOPED_TRACE("N " + std::to_string(r.N) + " R " + std::to_string(r.R));
    std::vector<double> statistics(static_cast<std::size_t>(r.R));
    modesplit::uniform_null_statistics(r.R, statistics.data(), r.N, 4, r.seed, 3);
    const auto reaching = std::count_if(statistics.begin(), statistics.end(), [&r](double s) {
      return s >= r.statistic || modesplit::detail::same_statistic(s, r.statistic);
    });
    EXPECT_EQ(r.reaching, reaching);
    for (int threads : {1, 4})
      EXPECT_EQ(static_cast<double>(1 + r.reaching) / (1 + r.R),
                modesplit::modesplit_pvalue_simulated(r.N, r.statistic, 4, r.R, r.seed, threads));
  }
}

}  // namespace
