#include "modesplit/modes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "modesplit/level_test_detail.h"
#include "modesplit/modes_detail.h"
#include "modesplit/significance.h"
#include "support/bit_exact.h"

namespace {

using modesplit::test_support::identical;
using Vec = std::vector<double>;
const double kNaN = std::numeric_limits<double>::quiet_NaN();

// The plain recursion: each part tested at the level as a sample of its own,
// on a copy, as the test at a level tests it: its p-value, and its cut at
// the level's threshold.
void plain_modes(const Vec& part, double alpha, modesplit::Null null, modesplit::Ties ties,
                 modesplit::Modes& out) {
  modesplit::detail::LevelTestOptions options = {};
  options.alpha = alpha;
  options.null = null == modesplit::Null::kUniform ? &modesplit::detail::kNullDistributions[0]
                                                   : &modesplit::detail::kNullDistributions[1];
  options.minsize = 4;
  options.ties = ties;
  const int n = static_cast<int>(part.size());
  const modesplit::detail::LevelTestResult r =
      modesplit::detail::level_test(n, part.data(), options);
  if (!r.reject) {
    out.sizes.push_back(n);
    out.resolutions.push_back(r.resolution);
    return;
  }
  Vec sorted = part;
  std::sort(sorted.begin(), sorted.end());
  const Vec left(sorted.begin(), sorted.begin() + r.left_count);
  const Vec right(sorted.begin() + r.left_count, sorted.end());
  plain_modes(left, alpha, null, ties, out);
  out.cutpoints.push_back(r.cutpoint);
  out.pvalues.push_back(r.pvalue);
  out.statistics.push_back(r.statistic);
  out.tied_cuts += r.tied_cut;
  plain_modes(right, alpha, null, ties, out);
}

// Mixtures of up to five groups, normal or uniform, of unequal weights.
Vec mixture(std::mt19937_64& rng, int n) {
  const int groups = 1 + static_cast<int>(rng() % 5);
  const double gap = std::uniform_real_distribution<double>(0, 8)(rng);
  std::normal_distribution<double> normal;
  std::uniform_real_distribution<double> uniform(-1.7, 1.7);
  const bool uniforms = rng() % 3 == 0;
  Vec x(static_cast<std::size_t>(n));
  for (double& v : x) {
    const int g = static_cast<int>(rng() % static_cast<std::uint64_t>(groups * (groups + 1) / 2));
    int group = 0;
    while ((group + 1) * (group + 2) / 2 <= g)
      group++;
    v = (uniforms ? uniform(rng) : normal(rng)) + gap * group;
  }
  return x;
}

TEST(Modes, EachPartIsTestedAsASampleOfItsOwn) {
  const std::uint64_t seed = 4711;
  std::mt19937_64 rng(seed);
  std::uniform_int_distribution<int> length(1, 3000);
  int split = 0;
  for (int round = 0; round < 300; round++) {
    const int n = round < 20 ? round : length(rng);
    Vec x = mixture(rng, n);
    if (round % 7 == 3 && n > 0) x[rng() % x.size()] = kNaN;
    // Rounded values: ties, where the first window past the level's threshold
    // is often not the statistic's own and cuts elsewhere.
    if (round % 5 == 2)
      for (double& v : x)
        v = std::round(v * 2) / 2 + 0.0;  // no -0.0: see sorted_statistic
    const modesplit::Null null =
        round % 2 ? modesplit::Null::kConservative : modesplit::Null::kUniform;
    const double alpha = round % 3 ? 0.05 : 0.01;
    const modesplit::Ties ties = round % 4 == 1 ? modesplit::Ties::kKeep : modesplit::Ties::kSpread;
    SCOPED_TRACE("seed " + std::to_string(seed) + " round " + std::to_string(round));
    modesplit::Modes want;
    Vec present;
    for (double v : x)
      if (!std::isnan(v)) present.push_back(v);
    plain_modes(present, alpha, null, ties, want);
    modesplit::Modes got;
    const int cuts = modesplit::modesplit_modes(n, &got, x.data(), alpha, null, 4, 0, ties);
    ASSERT_EQ(static_cast<int>(want.cutpoints.size()), cuts);
    ASSERT_EQ(static_cast<int>(present.size()), got.used);
    ASSERT_EQ(want.sizes, got.sizes);
    ASSERT_EQ(want.tied_cuts, got.tied_cuts);
    if (n >= 8) {
      ASSERT_EQ(want.resolutions, got.resolutions);
    }
    for (int k = 0; k < cuts; k++) {
      ASSERT_TRUE(identical(want.cutpoints[k], got.cutpoints[k]));
      ASSERT_TRUE(identical(want.pvalues[k], got.pvalues[k]));
      ASSERT_TRUE(identical(want.statistics[k], got.statistics[k]));
    }
    split += cuts > 1;

    // Labels: each part's count is its size, parts ascend, NaN is 0.
    std::vector<int> labels(static_cast<std::size_t>(n), -1);
    modesplit::modesplit_mode_labels(n, labels.data(), x.data(), got);
    std::vector<int> count(got.sizes.size() + 1, 0);
    std::vector<double> high(got.sizes.size() + 1, -HUGE_VAL), low(got.sizes.size() + 1, HUGE_VAL);
    for (int j = 0; j < n; j++) {
      ASSERT_EQ(std::isnan(x[j]), labels[j] == 0);
      count[static_cast<std::size_t>(labels[j])]++;
      high[labels[j]] = std::max(high[labels[j]], x[j]);
      low[labels[j]] = std::min(low[labels[j]], x[j]);
    }
    for (std::size_t part = 1; part < count.size(); part++) {
      ASSERT_EQ(got.sizes[part - 1], count[part]);
      if (part + 1 < count.size() && count[part] > 0 && count[part + 1] > 0) {
        ASSERT_LE(high[part], low[part + 1]);
      }
    }
  }
  EXPECT_GT(split, 20);  // the samples hold more than two modes often enough
}

// Many small groups, which the split peels off one or two at a time: k
// groups of 5 to 12 values, far apart or touching, some of them rounded.
Vec small_groups(std::mt19937_64& rng) {
  const int k = 2 + static_cast<int>(rng() % 120);
  const double gap = std::uniform_real_distribution<double>(4, 40)(rng);
  std::normal_distribution<double> normal;
  Vec x;
  for (int g = 0; g < k; g++) {
    const int size = 5 + static_cast<int>(rng() % 8);
    for (int j = 0; j < size; j++)
      x.push_back(gap * g + normal(rng));
  }
  std::shuffle(x.begin(), x.end(), rng);
  return x;
}

// The cuts alone (no p-values) search each part's windows one at a time and
// stop at the first that passes; with p-values each part is measured first.
// Both must give the plain recursion's split to the bit, and so must the
// p-values measured after a split without them.
TEST(Modes, TheFastSearchSplitsAsThePlainRecursion) {
  const std::uint64_t seed = 2027;
  std::mt19937_64 rng(seed);
  int peeled = 0;
  for (int round = 0; round < 300; round++) {
    Vec x = round % 3 ? small_groups(rng) : mixture(rng, 1 + static_cast<int>(rng() % 2000));
    if (round % 5 == 4)
      for (double& v : x)
        v = std::round(v) + 0.0;
    // Ranges whose squares would overflow or fall subnormal, which the part's
    // search scales by the part's range and a window alone by its own.
    if (round % 11 == 5)
      for (double& v : x)
        v *= round % 2 ? 0x1p1000 : 0x1p-1040;
    if (round % 11 == 7)
      for (double& v : x)
        v = std::copysign(std::pow(10.0, v * 15), v - 40);
    const modesplit::Null null =
        round % 2 ? modesplit::Null::kConservative : modesplit::Null::kUniform;
    const modesplit::Ties ties = round % 7 == 1 ? modesplit::Ties::kKeep : modesplit::Ties::kSpread;
    SCOPED_TRACE("seed " + std::to_string(seed) + " round " + std::to_string(round));
    modesplit::Modes want;
    plain_modes(x, 0.05, null, ties, want);
    const int n = static_cast<int>(x.size());
    // Without p-values, with them, and without them measured after the
    // split (modesplit_mode_pvalues), which must give the same bits.
    for (const int measured : {0, 1, 2}) {
      const bool with_pvalues = measured > 0;
      modesplit::Modes got;
      const int cuts = modesplit::modesplit_modes(n, &got, x.data(), 0.05, null, 4, 0, ties,
                                                  nullptr, measured == 1);
      if (measured == 2) modesplit::modesplit_mode_pvalues(n, &got, x.data(), null, 4, ties);
      ASSERT_EQ(static_cast<int>(want.cutpoints.size()), cuts);
      ASSERT_EQ(want.sizes, got.sizes);
      ASSERT_EQ(want.resolutions, got.resolutions);
      ASSERT_EQ(want.tied_cuts, got.tied_cuts);
      for (int k = 0; k < cuts; k++) {
        ASSERT_TRUE(identical(want.cutpoints[k], got.cutpoints[k]));
        ASSERT_TRUE(identical(with_pvalues ? want.pvalues[k] : kNaN, got.pvalues[k]));
        ASSERT_TRUE(identical(with_pvalues ? want.statistics[k] : kNaN, got.statistics[k]));
      }
    }
    peeled += want.cutpoints.size() > 10;
  }
  EXPECT_GT(peeled, 40);  // splits into many parts are common enough
}

TEST(Modes, MostSignificantCutsFirstUnderALimit) {
  std::mt19937_64 rng(8);
  std::normal_distribution<double> normal;
  Vec x;
  for (double centre : {0.0, 10.0, 20.0, 30.0})
    for (int k = 0; k < 400; k++)
      x.push_back(centre + normal(rng));
  modesplit::Modes all, two;
  ASSERT_EQ(3, modesplit::modesplit_modes(static_cast<int>(x.size()), &all, x.data(), 0.05));
  ASSERT_EQ(1, modesplit::modesplit_modes(static_cast<int>(x.size()), &two, x.data(), 0.05,
                                          modesplit::Null::kUniform, 4, 2));
  for (int k = 0; k < 3; k++)
    EXPECT_NEAR(5.0 + 10 * k, all.cutpoints[k], 3.0);
  EXPECT_EQ(2u, two.sizes.size());
}

// A threshold that disagrees with the p-value, as a fault in the bisection
// or a part cut at the whole sample's threshold would: the part that rejects
// but is not cut must end the split with an error, not test itself forever.
TEST(Modes, ARejectingPartThatTheThresholdLeavesWholeIsAnError) {
  Vec x;
  for (double centre : {0.0, 20.0})
    for (int k = 0; k < 8; k++)
      x.push_back(centre + k);
  const auto never_cuts = [](int, double, modesplit::Null) { return HUGE_VAL; };
  const auto whole_sample = [](int, double alpha, modesplit::Null null) {
    return modesplit::modesplit_threshold(1 << 20, alpha, null);
  };
  for (const modesplit::detail::PartThreshold threshold : {+never_cuts, +whole_sample}) {
    modesplit::Modes modes;
    EXPECT_THROW(modesplit::detail::modes_at_thresholds(16, &modes, x.data(), 0.05,
                                                        modesplit::Null::kUniform, 4, 0,
                                                        modesplit::Ties::kSpread, threshold),
                 std::logic_error);
  }
  modesplit::Modes modes;
  EXPECT_EQ(1, modesplit::modesplit_modes(16, &modes, x.data(), 0.05));
}

TEST(Modes, EmptyAndShortSamplesAreOnePart) {
  modesplit::Modes modes;
  EXPECT_EQ(0, modesplit::modesplit_modes(0, &modes, nullptr, 0.05));
  EXPECT_EQ(std::vector<int>{0}, modes.sizes);
  const Vec x = {1, 2, 3, kNaN, 100, 101, 102};
  EXPECT_EQ(0, modesplit::modesplit_modes(7, &modes, x.data(), 0.05));
  EXPECT_EQ(std::vector<int>{6}, modes.sizes);
  EXPECT_EQ(6, modes.used);
  // The table is that of minsize 4 alone: another minsize gives no p-value
  // and no cut, though the table's would cut these two groups.
  Vec two;
  for (int k = 0; k < 20; k++)
    two.push_back(k), two.push_back(100 + k);
  EXPECT_EQ(1, modesplit::modesplit_modes(40, &modes, two.data(), 0.05));
  for (const int minsize : {3, 5}) {
    SCOPED_TRACE(minsize);
    EXPECT_EQ(0, modesplit::modesplit_modes(40, &modes, two.data(), 0.05, modesplit::Null::kUniform,
                                            minsize));
    EXPECT_EQ(std::vector<int>{40}, modes.sizes);
  }
}

}  // namespace
