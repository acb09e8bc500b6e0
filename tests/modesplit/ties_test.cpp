#include "modesplit/ties.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "modesplit/level_test_detail.h"
#include "modesplit/ties_detail.h"
#include "support/bit_exact.h"
#include "support/mixed_samples.h"

namespace {

using modesplit::test_support::identical;
using modesplit::test_support::mixed_sample;
using modesplit::test_support::SampleKind;
using Vec = std::vector<double>;
const double kInf = std::numeric_limits<double>::infinity();
const double kNaN = std::numeric_limits<double>::quiet_NaN();

modesplit::detail::LevelTestResult test_at(const Vec& x, modesplit::Ties ties, double alpha = 0.05,
                                           bool conservative = false) {
  modesplit::detail::LevelTestOptions o = {};
  o.alpha = alpha;
  o.null = &modesplit::detail::kNullDistributions[conservative ? 1 : 0];
  o.minsize = 4;
  o.ties = ties;
  return modesplit::detail::level_test(static_cast<int>(x.size()), x.data(), o);
}

bool same_result(const modesplit::detail::LevelTestResult& a,
                 const modesplit::detail::LevelTestResult& b) {
  return identical(a.statistic, b.statistic) && identical(a.pvalue, b.pvalue) &&
         identical(a.threshold, b.threshold) && identical(a.cutpoint, b.cutpoint) &&
         a.reject == b.reject && a.n == b.n && a.window == b.window &&
         a.left_count == b.left_count && a.distinct == b.distinct &&
         a.ties_matter == b.ties_matter && identical(a.resolution, b.resolution);
}

Vec rounded_normal(std::mt19937_64& rng, int n, double step, double offset = 0) {
  std::normal_distribution<double> normal;
  Vec x(static_cast<std::size_t>(n));
  for (double& v : x)
    v = (std::round(normal(rng) / step) + offset) * step;
  return x;
}

// A sample without ties is tested as it is, to the bit, whatever its kind;
// one with ties is spread.
TEST(Ties, SamplesWithoutTiesKeepEveryBit) {
  std::mt19937_64 rng(29);
  int untied = 0, tied = 0;
  for (int kind = 0; kind <= static_cast<int>(SampleKind::kTinyAndHuge); kind++) {
    for (const int n : {0, 1, 7, 8, 9, 40, 300, 2500}) {
      const Vec x = mixed_sample(rng, static_cast<SampleKind>(kind), n);
      Vec present;
      for (double v : x)
        if (!std::isnan(v)) present.push_back(v);
      std::sort(present.begin(), present.end());
      const bool ties = std::adjacent_find(present.begin(), present.end()) != present.end();
      for (const double alpha : {0.3, 0.05, 1e-4}) {
        for (const bool conservative : {false, true}) {
          SCOPED_TRACE(::testing::Message() << "kind " << kind << ", N " << n << ", alpha " << alpha
                                            << ", conservative " << conservative);
          const auto kept = test_at(x, modesplit::Ties::kKeep, alpha, conservative);
          const auto spread = test_at(x, modesplit::Ties::kSpread, alpha, conservative);
          EXPECT_EQ(0.0, kept.resolution);
          if (!ties) {
            EXPECT_TRUE(same_result(kept, spread));
            untied++;
          } else {
            EXPECT_EQ(kept.n, spread.n);
            tied++;
          }
        }
      }
    }
  }
  EXPECT_GT(untied, 50);
  EXPECT_GT(tied, 50);
}

// The resolution of lattices of every kind of step, offset and magnitude,
// as doubles and as float32; values on no lattice take their smallest gap.
TEST(Ties, ResolutionIsTheLatticeStep) {
  std::mt19937_64 rng(30);
  struct Row {
    double step, offset, scale;
    bool float32;
  };
  const Row rows[] = {
      {0.01, 0, 1, false},   {0.1, 0.37, 1, false},    {0.5, 0, 3, false},
      {1, 0, 10, false},     {3, 1.0 / 3, 40, false},  {0.001, 0, 1, true},
      {0.25, 0, 1e4, false}, {1e-6, 0.5, 1e-4, false}, {0.01, 0, 1, true},
      {2, 0, 1e6, false},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(::testing::Message() << "step " << r.step << ", scale " << r.scale);
    for (const int n : {30, 1000}) {
      std::normal_distribution<double> normal(0, r.scale);
      Vec x(static_cast<std::size_t>(n));
      for (double& v : x) {
        v = (std::round(normal(rng) / r.step) + r.offset) * r.step;
        if (r.float32) v = static_cast<float>(v);
      }
      x[1] = x[0];  // a tie, at least
      const double q = modesplit::modesplit_resolution(n, x.data());
      // A sample of 30 may miss every other cell of a fine lattice: its
      // step is then a multiple of the lattice's.
      const double cells = q / r.step;
      const double slack = r.float32 ? 1e-4 : 1e-9;
      EXPECT_NEAR(std::round(cells), cells, slack * cells);
      if (n == 1000) {
        EXPECT_NEAR(r.step, q, slack * r.step);
      }
    }
  }
  // On no lattice: the smallest gap, 2.0001 - 1.9.
  const Vec continuous = {0.1234, 0.1234, 0.5871, 0.9, 1.4142, 1.9, 2.0001, 3.1416};
  EXPECT_EQ(2.0001 - 1.9, modesplit::modesplit_resolution(8, continuous.data()));
  const Vec none[] = {{}, {1, 2, 3.5}, {2, 2, 2, 2}, {kInf, kInf, 1, 2}, {kNaN, 1, 1, kNaN}};
  for (const Vec& x : none)
    EXPECT_EQ(0.0, modesplit::modesplit_resolution(static_cast<int>(x.size()), x.data()));
  const Vec with_specials = {kNaN, -kInf, 1, 1, 2, 3, kInf, kNaN};
  EXPECT_EQ(1.0, modesplit::modesplit_resolution(8, with_specials.data()));
}

// Each value stays in its cell, the order of distinct values is kept, NaN
// and infinities stay, and the same values in any order are spread alike.
TEST(Ties, UntieKeepsCellsOrderAndIsOrderFree) {
  std::mt19937_64 rng(31);
  for (const double step : {0.05, 0.5, 2.0}) {
    for (const int n : {60, 300, 5000}) {
      SCOPED_TRACE(::testing::Message() << "step " << step << ", N " << n);
      Vec x = rounded_normal(rng, n, step);
      x[0] = kNaN;
      x[1] = kInf;
      Vec y(x.size());
      const double q = modesplit::modesplit_untie(n, y.data(), x.data());
      ASSERT_NEAR(step, q, 1e-9 * step);
      for (int i = 0; i < n; i++) {
        if (!std::isfinite(x[i])) {
          EXPECT_TRUE(identical(x[i], y[i]));
          continue;
        }
        EXPECT_LE(std::fabs(y[i] - x[i]), q / 2 * (1 + 1e-12));
        for (int j = 0; j < i; j++)
          if (std::isfinite(x[j]) && x[j] != x[i]) {
            ASSERT_EQ(x[j] < x[i], y[j] < y[i]);
          }
        if (n > 300) break;
      }
      Vec shuffled = x;
      std::shuffle(shuffled.begin(), shuffled.end(), rng);
      Vec z(x.size());
      EXPECT_TRUE(identical(q, modesplit::modesplit_untie(n, z.data(), shuffled.data())));
      std::sort(y.begin() + 2, y.end());
      z.erase(std::remove_if(z.begin(), z.end(), [](double v) { return !std::isfinite(v); }),
              z.end());
      std::sort(z.begin(), z.end());
      for (std::size_t i = 0; i < z.size(); i++)
        ASSERT_TRUE(identical(y[i + 2], z[i]));
      // In place, the same values.
      Vec in_place = x;
      modesplit::modesplit_untie(n, in_place.data(), in_place.data());
      Vec again(x.size());
      modesplit::modesplit_untie(n, again.data(), x.data());
      for (int i = 0; i < n; i++)
        ASSERT_TRUE(identical(again[i], in_place[i]));
    }
  }
}

// A cell's values are drawn from its density 1 + s t (t its place in the
// cell, -1/2 to 1/2): their places, pooled over cells alike, pass a
// Kolmogorov-Smirnov check at about the 0.001 level against it, for long
// runs (spacings of exponentials), rising and falling slopes, and runs of a
// few values (uniforms put in order), and they come out ascending. The
// slopes are the counts' rule of ties.h: {1000, 2000, 3000} gives the middle
// cell a central difference of 1000 of which 1 - 4 * 1000 / 1000^2 stands
// out of the noise, over 2000 values: 0.498; equal neighbours give 0.
TEST(Ties, CellsAreDrawnFromTheirDensity) {
  struct Row {
    std::vector<int> counts;  // of the values 0, 1, 2, ... (the lattice of step 1)
    int first, last;          // the cells whose places are pooled
    double slope;
  };
  // Lone values are spread when the sample holds a tie somewhere: the first
  // cell's.
  auto repeated = [](int cells, int count) {
    std::vector<int> counts(static_cast<std::size_t>(cells), count);
    counts[0] = std::max(count, 2);
    return counts;
  };
  const Row rows[] = {
      {{5000, 5000}, 0, 2, 0},
      {{1000, 2000, 3000}, 1, 2, 0.498},
      {{3000, 2000, 1000}, 1, 2, -0.498},
      {repeated(2000, 1), 2, 1999, 0},
      {repeated(1000, 2), 1, 999, 0},
      {repeated(700, 3), 1, 699, 0},
      {repeated(500, 4), 1, 499, 0},
      {repeated(400, 5), 1, 399, 0},
      {repeated(50, 40), 1, 49, 0},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(::testing::Message()
                 << r.counts.size() << " cells of " << r.counts[0] << ", slope " << r.slope);
    Vec sorted;
    std::vector<int> starts;
    for (std::size_t v = 0; v < r.counts.size(); v++) {
      starts.push_back(static_cast<int>(sorted.size()));
      sorted.insert(sorted.end(), static_cast<std::size_t>(r.counts[v]), static_cast<double>(v));
    }
    starts.push_back(static_cast<int>(sorted.size()));
    const int n = static_cast<int>(sorted.size());
    Vec spread(sorted.size());
    ASSERT_EQ(1.0, modesplit::detail::untie_sorted(n, spread.data(), sorted.data()));
    // Drawn in order: the spread is ascending as it comes.
    EXPECT_TRUE(std::is_sorted(spread.begin(), spread.end()));
    Vec places;
    for (int cell = r.first; cell < r.last; cell++)
      for (int i = starts[static_cast<std::size_t>(cell)];
           i < starts[static_cast<std::size_t>(cell) + 1]; i++)
        places.push_back(spread[static_cast<std::size_t>(i)] - cell);
    std::sort(places.begin(), places.end());
    const double m = static_cast<double>(places.size());
    double distance = 0;
    for (std::size_t i = 0; i < places.size(); i++) {
      const double t = places[i];
      ASSERT_GE(t, -0.5);
      ASSERT_LE(t, 0.5);
      const double f = t + 0.5 + r.slope * 0.5 * (t * t - 0.25);
      distance = std::max({distance, std::fabs(f - i / m), std::fabs(f - (i + 1) / m)});
    }
    EXPECT_LT(distance, 1.95 / std::sqrt(m));
  }
}

// A cut of the spread values inside a run moves to the run's nearer end,
// or to its other where that is the sample's end.
TEST(Ties, CutsMoveToTheEndOfTheirRun) {
  const Vec sorted = {1, 2, 2, 2, 2, 3, 4, 4, 4};
  struct Row {
    int left, moved;
  };
  const Row rows[] = {{0, 0}, {1, 1}, {2, 1}, {3, 5}, {4, 5},
                      {5, 5}, {6, 6}, {7, 6}, {8, 6}, {9, 9}};
  for (const Row& r : rows)
    EXPECT_EQ(r.moved, modesplit::detail::whole_runs_left(9, sorted.data(), r.left)) << r.left;
  const Vec runs = {5, 5, 5, 7, 7};
  EXPECT_EQ(3, modesplit::detail::whole_runs_left(5, runs.data(), 1));
  EXPECT_EQ(3, modesplit::detail::whole_runs_left(5, runs.data(), 4));
}

// What the treatment is for: rounded unimodal samples are held near the
// level where their ties alone would cut nearly all of them; rounded groups
// are still told apart, their cut between the groups and on no value.
TEST(Ties, RoundedSamplesAreTestedAsContinuousOnes) {
  std::mt19937_64 rng(32);
  int spread_rejects = 0, kept_rejects = 0;
  const int samples = 40;
  for (int k = 0; k < samples; k++) {
    const Vec x = rounded_normal(rng, 1000, 0.5, 0.25 * (k % 4));
    spread_rejects += test_at(x, modesplit::Ties::kSpread).reject;
    kept_rejects += test_at(x, modesplit::Ties::kKeep).reject;
  }
  EXPECT_LE(spread_rejects, 6);
  EXPECT_EQ(samples, kept_rejects);

  std::normal_distribution<double> normal;
  Vec groups;
  for (int i = 0; i < 1000; i++)
    groups.push_back(std::round(2 * (normal(rng) + (i < 600 ? 0 : 6))) / 2);
  const auto r = test_at(groups, modesplit::Ties::kSpread);
  ASSERT_TRUE(r.reject);
  EXPECT_GT(r.cutpoint, 1.5);
  EXPECT_LT(r.cutpoint, 4.5);
  EXPECT_EQ(0, std::count(groups.begin(), groups.end(), r.cutpoint));
  EXPECT_EQ(r.left_count,
            std::count_if(groups.begin(), groups.end(), [&](double v) { return v < r.cutpoint; }));
  EXPECT_EQ(0.5, r.resolution);
  // Copies of one value are not cut.
  const auto constant = test_at(Vec(100, 3.0), modesplit::Ties::kSpread);
  EXPECT_FALSE(constant.reject);
  EXPECT_TRUE(std::isnan(constant.pvalue));
}

}  // namespace
