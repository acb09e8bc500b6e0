#include "modesplit/modesplit.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "modesplit/ks.h"
#include "modesplit/ks_detail.h"
#include "modesplit/off_limits.h"
#include "modesplit/window_list.h"
#include "support/bit_exact.h"
#include "support/mixed_samples.h"
#include "support/reference_fits.h"

namespace {

namespace reference = modesplit::test_support::reference;
using Vec = std::vector<double>;
using modesplit::test_support::identical;
using modesplit::test_support::kInf;
using modesplit::test_support::kNaN;
using modesplit::test_support::mixed_sample;
using modesplit::test_support::SampleKind;

struct Answer {
  int found;
  double cut;
};

Answer run(const Vec& x, double threshold, int minsize = modesplit::kDefaultMinSize) {
  Answer a{-1, -1};
  a.found = modesplit::modesplit(static_cast<int>(x.size()), &a.cut, x.data(), threshold, minsize);
  return a;
}

// 1..8 and 20..27: the whole sample's statistic is exactly 1.25.
const Vec kWorked = {1, 2, 3, 4, 5, 6, 7, 8, 20, 21, 22, 23, 24, 25, 26, 27};

TEST(Modesplit, WorkedExampleThresholds) {
  struct Row {
    double threshold;
    int found;
    double cut;
  };
  const Row rows[] = {
      {1.5, 0, 0},  {1.25, 1, 14}, {1.0, 1, 14},  // equality passes
      {0, 1, 4.5},  {-3, 1, 4.5},                 // windows 4, -4 too small: window 8 cuts
      {kNaN, 0, 0}, {kInf, 0, 0},  {-kInf, 1, 4.5},
  };
  std::mt19937_64 rng(5);
  Vec x = kWorked;
  for (int order = 0; order < 20; order++) {
    for (const Row& r : rows) {
      SCOPED_TRACE("threshold " + std::to_string(r.threshold) + " order " + std::to_string(order));
      const Answer a = run(x, r.threshold);
      EXPECT_EQ(r.found, a.found);
      EXPECT_TRUE(identical(r.cut, a.cut));
      // The four-argument form is the five-argument one with minsize 4.
      double cut4 = -1;
      EXPECT_EQ(r.found, modesplit::modesplit(16, &cut4, x.data(), r.threshold));
      EXPECT_TRUE(identical(r.cut, cut4));
    }
    std::shuffle(x.begin(), x.end(), rng);
  }
}

TEST(Modesplit, EdgeSamples) {
  struct Row {
    const char* name;
    Vec x;
    double threshold;
    int minsize, found;
    double cut;
  };
  const double s8 = std::sqrt(8.0) * 0.875;  // all equal: ks = (count-1)/count
  const Row rows[] = {
      {"N=2 never big enough", {1, 100}, -kInf, 4, 0, 0},
      {"N=7 never big enough", {1, 2, 3, 50, 51, 52, 53}, -kInf, 4, 0, 0},
      {"N=8 cuts the whole sample", {8, 1, 7, 2, 6, 3, 5, 4}, 0, 4, 1, 4.5},
      {"all equal, at the statistic", Vec(8, 3.5), s8, 4, 1, 3.5},
      {"all equal, above it", Vec(8, 3.5), 2.48, 4, 0, 0},
      {"two tight groups", {1, 1, 1, 1, 2, 2, 2, 2}, 1.0, 4, 1, 1.5},
      {"two tight groups, too high", {1, 1, 1, 1, 2, 2, 2, 2}, 1.07, 4, 0, 0},
      {"minsize 1 cuts a window of 2", {0, 10}, -kInf, 1, 1, 5},
      {"minsize huge never cuts", kWorked, -kInf, std::numeric_limits<int>::max(), 0, 0},
      // A left window scored from its last spacing down cuts at the lowest
      // of its tied peaks (the highest would cut at 6.5).
      {"tied peaks of a left window",
       {6, 1, 4, 7, 7, 7, 6, 3, 5, 7, 1, 6, 3, 2, 5, 5},
       0.5,
       4,
       1,
       3},
      // A NaN is a missing value. Were it sorted with the others by the exact
      // scheme, it would leave -Inf among the lowest values and a left window
      // would cut at 1; left out, -Inf sorts first and the cut falls among
      // the zeros.
      {"NaN left out, not sorted among the values",
       {2, 1, 4, 6, 2, -kInf, 3, 6, 0, 0, 1, 3, 3, 6, 3, 1, 4, 6, 0, kNaN, 0, 2},
       0.8,
       4,
       1,
       0},
      // The distance is taken from two rounded quotients, j/N2 - i/N1: from
      // (j - i)/N2 the whole sample's statistic would reach 1 and cut.
      {"distance of two quotients", {1, 2, 0, 0, 0, 2, 1, 1, 2}, 1.0, 4, 0, 0},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    const Answer a = run(r.x, r.threshold, r.minsize);
    EXPECT_EQ(r.found, a.found);
    EXPECT_TRUE(identical(r.cut, a.cut)) << a.cut;
  }
}

TEST(Modesplit, ShortSamplesReadNothing) {
  // A null sample would crash on any read.
  for (int n : {1, 0, -1, -100}) {
    double cut = -1;
    EXPECT_EQ(0, modesplit::modesplit(n, &cut, nullptr, 0.0));
    EXPECT_EQ(0.0, cut);
  }
}

TEST(Modesplit, MinsizeBelowOneCountsAsOne) {
  std::mt19937_64 rng(11);
  std::normal_distribution<double> normal;
  for (int n : {2, 3, 8, 17, 64}) {
    Vec x(n);
    for (double& v : x)
      v = normal(rng);
    const Answer one = run(x, -kInf, 1);
    for (int m : {0, -1, std::numeric_limits<int>::min()}) {
      SCOPED_TRACE("n " + std::to_string(n) + " minsize " + std::to_string(m));
      const Answer a = run(x, -kInf, m);
      EXPECT_EQ(one.found, a.found);
      EXPECT_TRUE(identical(one.cut, a.cut));
    }
  }
}

// Window sizes from the plain rule: every power of two from 4 up to N/2, as a
// left and then a right window, then the whole sample.
std::vector<int> expected_windows(int N) {
  std::vector<int> w;
  for (int s = 4; N >= 2 && s <= N / 2; s *= 2) {
    w.push_back(s);
    w.push_back(-s);
  }
  w.push_back(N);
  return w;
}

// The list is found with integer arithmetic; it must be exactly the one that
// floor(log2(N/2)) and pow(2, p) give, at every power-of-two boundary of N/2
// up to the largest int.
TEST(Modesplit, WindowListMatchesTheLog2RuleUpToIntMax) {
  std::vector<long long> ns = {-5, 0, 1, 2, 3, 7, 8, 9};
  for (int k = 2; k <= 31; k++)
    for (long long d : {-2, -1, 0, 1, 2})
      ns.push_back((1LL << k) + d);
  for (const long long n64 : ns) {
    if (n64 > std::numeric_limits<int>::max()) continue;
    const int N = static_cast<int>(n64);
    SCOPED_TRACE("N " + std::to_string(N));
    std::vector<int> want;
    const double limit = std::floor(std::log2(static_cast<double>(N / 2)));
    for (int p = 2; limit >= p; p++) {
      want.push_back(static_cast<int>(std::pow(2.0, p)));
      want.push_back(-static_cast<int>(std::pow(2.0, p)));
    }
    want.push_back(N);
    int entries[modesplit::detail::kMaxWindows];
    const int count = modesplit::detail::window_list(N, entries);
    EXPECT_EQ(want, std::vector<int>(entries, entries + count));
  }
}

TEST(Modesplit, WindowOrderAtPowerOfTwoBoundaries) {
  // Evenly spaced values have statistic 0 in every window, so with threshold
  // 0 every window passes, and the first one holding 2*minsize values cuts.
  // Such a window is cut right after its minsize-th value, which tells which
  // window decided.
  for (int N : {7, 8, 15, 16, 31, 32, 63, 64, 127, 128}) {
    Vec x(N);
    for (int i = 0; i < N; i++)
      x[i] = i;
    for (int minsize : {1, 2, 3, 4, 6, 8, 16, 32}) {
      SCOPED_TRACE("N " + std::to_string(N) + " minsize " + std::to_string(minsize));
      int decider = 0;
      for (int w : expected_windows(N)) {
        if (std::abs(w) >= 2 * minsize) {
          decider = w;
          break;
        }
      }
      const Answer a = run(x, 0.0, minsize);
      if (decider == 0) {
        EXPECT_EQ(0, a.found);
        continue;
      }
      const int first = decider > 0 ? 0 : N + decider;
      EXPECT_EQ(1, a.found);
      EXPECT_EQ(first + minsize - 0.5, a.cut);
    }
  }
}

TEST(Modesplit, SampleIsOnlyReadAndOrderDoesNotMatter) {
  std::mt19937_64 rng(3);
  std::normal_distribution<double> normal;
  for (int round = 0; round < 50; round++) {
    const int n = 20 + round * 7;
    Vec x(n);
    for (int i = 0; i < n; i++)
      x[i] = normal(rng) + (i % 3 == 0 ? 6.0 : 0.0);
    const Vec original = x;
    const Answer a = run(x, 1.0);
    EXPECT_EQ(original, x);
    std::shuffle(x.begin(), x.end(), rng);
    const Answer b = run(x, 1.0);
    EXPECT_EQ(a.found, b.found);
    EXPECT_TRUE(identical(a.cut, b.cut));
  }
}

// The kinds of sample compared with the straight transcription, numbered for
// the rounds that draw one.
const SampleKind kKinds[] = {SampleKind::kNormal,      SampleKind::kInterleavedGroups,
                             SampleKind::kDigits,      SampleKind::kLogNormal,
                             SampleKind::kSignedZeros, SampleKind::kTinyAndHuge};

TEST(Modesplit, MatchesReferenceBitForBit) {
  const uint64_t seed = 424242;
  std::mt19937_64 rng(seed);
  std::uniform_int_distribution<int> length(2, 300), kind(0, 5), minsize(0, 6);
  std::uniform_real_distribution<double> threshold(-0.5, 2.0);
  for (int round = 0; round < 1500; round++) {
    const int n = round < 140 ? 2 + round : length(rng);
    const Vec x = mixed_sample(rng, kKinds[kind(rng)], n);
    const double t = threshold(rng);
    const int ms = round % 3 ? 4 : minsize(rng);
    SCOPED_TRACE("seed " + std::to_string(seed) + " round " + std::to_string(round));
    double want = -1;
    const int want_found = reference::modesplit(n, &want, x.data(), t, ms);
    const Answer a = run(x, t, ms);
    ASSERT_EQ(want_found, a.found);
    ASSERT_TRUE(identical(want, a.cut)) << want << " vs " << a.cut;
    // The form that names the deciding window and counts the values left of
    // the cut: the same cut, between the two sorted values around it.
    double cut = -1;
    int window = -1, left = -1;
    ASSERT_EQ(want_found, modesplit::modesplit(n, &cut, &window, &left, x.data(), t, ms));
    ASSERT_TRUE(identical(want, cut));
    ASSERT_EQ(want_found == 0, window == 0 && left == 0);
    if (want_found) {
      Vec sorted = reference::without_nan(n, x.data());
      reference::quick_sort(sorted.data(), static_cast<int>(sorted.size()));
      ASSERT_TRUE(left >= 1 && left < static_cast<int>(sorted.size()));
      ASSERT_TRUE(identical((sorted[left - 1] + sorted[left]) * 0.5, cut));
    }
  }
}

// Small integers give exact ties between the scores of different peaks in
// every kind of window, and the fit around the lowest of the tied peaks is
// the defined one: these samples pin the tie rule of each window's peak
// choice, left windows (scored from their last spacing down) as well as right
// windows and the whole sample (scored from the first up). Low thresholds let
// small windows cut, high ones let the search go on to the whole sample.
TEST(Modesplit, ManyTiesMatchReferenceBitForBit) {
  const uint64_t seed = 7177;
  std::mt19937_64 rng(seed);
  // The kinds added later draw from their own engine, so that the samples
  // of the first kinds stay the ones that pin the tie rule.
  std::mt19937_64 later_rng(seed + 1);
  std::uniform_int_distribution<int> top_value(1, 4);
  const double thresholds[] = {-kInf, 0.5, 0.9, 1.2, 1.6, 2.2};
  // Values from a few integers; running sums of spacings from a few
  // integers, so that the small windows at both ends have spacings that
  // differ, and tie, too; and values from a few integers with a NaN in the
  // upper half and -Inf last, where the exact sort most often leaves -Inf
  // among the lowest values, so that a left window's first score is NaN.
  // About one such sample in 150 shows it: hence the many rounds. And values
  // from a few integers with -Inf and +Inf but no NaN, which sort the fast
  // way: the end windows' first or last spacings are infinite, and so are
  // their fits and rebuilt values.
  const struct {
    const char* name;
    int rounds;
    bool running_sums;
    bool nan_and_minus_inf;
    bool infinities;
  } kinds[] = {{"integers", 6, false, false, false},
               {"running sums", 6, true, false, false},
               {"integers, NaN and -Inf", 48, false, true, false},
               {"integers, -Inf and +Inf", 6, false, false, true}};
  for (int n = 8; n <= 48; n++) {
    for (const auto& kind : kinds) {
      std::mt19937_64& g = kind.infinities ? later_rng : rng;
      for (int round = 0; round < kind.rounds; round++) {
        std::uniform_int_distribution<int> value(0, top_value(g));
        Vec x(n);
        double sum = 0;
        for (double& v : x)
          v = kind.running_sums ? (sum += value(g)) : value(g);
        std::shuffle(x.begin(), x.end(), g);
        if (kind.nan_and_minus_inf) {
          const int upper = n / 2;
          x[static_cast<size_t>(upper + static_cast<int>(g() % (n - 1 - upper)))] = kNaN;
          x[static_cast<size_t>(n - 1)] = -kInf;
        }
        if (kind.infinities) {
          x[static_cast<size_t>(g() % n)] = -kInf;
          x[static_cast<size_t>(g() % n)] = kInf;
        }
        for (int ms : {1, 2, 3, 4, 6}) {
          for (double t : thresholds) {
            SCOPED_TRACE("seed " + std::to_string(seed) + " n " + std::to_string(n) + " " +
                         kind.name + " round " + std::to_string(round) + " minsize " +
                         std::to_string(ms) + " threshold " + std::to_string(t));
            double want = -1;
            const int want_found = reference::modesplit(n, &want, x.data(), t, ms);
            const Answer a = run(x, t, ms);
            ASSERT_EQ(want_found, a.found);
            ASSERT_TRUE(identical(want, a.cut)) << want << " vs " << a.cut;
          }
        }
      }
    }
  }
}

// The statistic of every window of the sample, in the order of the window
// list, by the straight transcription's steps.
Vec window_statistics(const Vec& x) {
  const int n = static_cast<int>(x.size());
  Vec sorted = x;
  reference::quick_sort(sorted.data(), n);
  int entries[modesplit::detail::kMaxWindows];
  const int count = modesplit::detail::window_list(n, entries);
  Vec statistics;
  for (int w = 0; w < count; w++) {
    const int c = std::abs(entries[w]);
    const int m = c - 1;
    const double* v = sorted.data() + (entries[w] > 0 ? 0 : n - c);
    Vec spacing(m), fitted(m), rebuilt(c);
    for (int t = 0; t < m; t++)
      spacing[t] = v[t + 1] - v[t];
    reference::isotonic_downup(m, fitted.data(), spacing.data(), nullptr);
    rebuilt[0] = v[0];
    for (int t = 0; t < m; t++)
      rebuilt[t + 1] = rebuilt[t] + fitted[t];
    statistics.push_back(std::sqrt(static_cast<double>(c)) *
                         reference::compute_ks(c, c, v, rebuilt.data()));
  }
  return statistics;
}

// A window passes as soon as its distance so far reaches the threshold, so
// thresholds at each window's statistic exactly and one step of a double to
// either side of it find the cut of the straight transcription.
TEST(Modesplit, ThresholdsAtEachWindowStatisticMatchReference) {
  const uint64_t seed = 31337;
  std::mt19937_64 rng(seed);
  std::uniform_int_distribution<int> length(8, 400), kind(0, 4);
  for (int round = 0; round < 150; round++) {
    const int n = length(rng);
    const Vec x = mixed_sample(rng, kKinds[kind(rng)], n);
    for (double statistic : window_statistics(x)) {
      for (double t :
           {std::nextafter(statistic, -kInf), statistic, std::nextafter(statistic, kInf)}) {
        SCOPED_TRACE("seed " + std::to_string(seed) + " round " + std::to_string(round) +
                     " threshold " + std::to_string(t));
        double want = -1;
        const int want_found = reference::modesplit(n, &want, x.data(), t, 4);
        const Answer a = run(x, t);
        ASSERT_EQ(want_found, a.found);
        ASSERT_TRUE(identical(want, a.cut)) << want << " vs " << a.cut;
      }
    }
  }
}

// The statistic by the straight transcription: the largest statistic over the
// windows that can cut, and the cut that a threshold equal to it gives.
struct StatisticAnswer {
  double statistic;
  double cut;
  int window;
};

StatisticAnswer reference_statistic(const Vec& x, int minsize) {
  const Vec present = reference::without_nan(static_cast<int>(x.size()), x.data());
  const int n = static_cast<int>(present.size());
  StatisticAnswer want{kNaN, 0, 0};
  if (n < 2) return want;
  int entries[modesplit::detail::kMaxWindows];
  const int count = modesplit::detail::window_list(n, entries);
  const Vec statistics = window_statistics(present);
  for (int w = 0; w < count; w++) {
    if (std::abs(entries[w]) < 2 * std::max(minsize, 1)) continue;
    if (want.window == 0 || statistics[w] > want.statistic) {
      want.statistic = statistics[w];
      want.window = entries[w];
    }
  }
  if (want.window != 0) reference::modesplit(n, &want.cut, present.data(), want.statistic, minsize);
  return want;
}

// Checked on samples with and without NaN, every minsize from 0 to 6, and the
// deciding window and the count left of the cut against the sorted values.
TEST(ModesplitStatistic, MatchesReferenceBitForBit) {
  const uint64_t seed = 9090;
  std::mt19937_64 rng(seed);
  std::uniform_int_distribution<int> length(2, 300), kind(0, 5), minsize(0, 6);
  for (int round = 0; round < 1200; round++) {
    const int n = round < 100 ? 2 + round : length(rng);
    Vec x = mixed_sample(rng, kKinds[kind(rng)], n);
    if (round % 5 == 4) x[rng() % x.size()] = kNaN;
    const int ms = round % 3 ? 4 : minsize(rng);
    SCOPED_TRACE("seed " + std::to_string(seed) + " round " + std::to_string(round));
    const StatisticAnswer want = reference_statistic(x, ms);
    double cut = -1;
    modesplit::StatisticDetails details{};
    const double statistic = modesplit::modesplit_statistic(n, &cut, &details, x.data(), ms);
    ASSERT_TRUE(identical(want.statistic, statistic)) << want.statistic << " vs " << statistic;
    ASSERT_TRUE(identical(want.cut, cut)) << want.cut << " vs " << cut;
    ASSERT_EQ(want.window, details.window);
    Vec sorted = reference::without_nan(n, x.data());
    ASSERT_EQ(static_cast<int>(sorted.size()), details.used);
    if (want.window == 0) {
      ASSERT_EQ(0, details.left_count);
      continue;
    }
    reference::quick_sort(sorted.data(), details.used);
    int distinct = 1;
    for (int t = 1; t < details.used; t++)
      distinct += sorted[t] != sorted[t - 1];
    ASSERT_EQ(distinct, details.distinct);
    const int left = details.left_count;
    ASSERT_TRUE(left >= 1 && left < details.used);
    ASSERT_TRUE(identical((sorted[left - 1] + sorted[left]) * 0.5, cut));
  }
}

TEST(ModesplitStatistic, WorkedAndShortSamples) {
  double cut = -1;
  modesplit::StatisticDetails details{};
  EXPECT_EQ(1.25, modesplit::modesplit_statistic(16, &cut, &details, kWorked.data(), 4));
  EXPECT_EQ(14.0, cut);
  EXPECT_EQ(8, details.left_count);
  EXPECT_EQ(16, details.window);
  EXPECT_EQ(16, details.used);
  // Too few values to cut, counted without their NaN; nothing read below 1.
  const struct {
    Vec x;
    int minsize, used;
  } rows[] = {{{1, 2, 3, 4, 5, 6, 7}, 4, 7},
              {{1, 2, 3, kNaN, 4, 5, 6, 7}, 4, 7},
              {{kNaN, kNaN}, 1, 0},
              {Vec(9, kNaN), 4, 0},
              {{5}, 1, 1}};
  for (const auto& r : rows) {
    cut = -1;
    const double s = modesplit::modesplit_statistic(static_cast<int>(r.x.size()), &cut, &details,
                                                    r.x.data(), r.minsize);
    EXPECT_TRUE(std::isnan(s));
    EXPECT_EQ(0.0, cut);
    EXPECT_EQ(r.used, details.used);
    EXPECT_EQ(0, details.window);
  }
  EXPECT_TRUE(std::isnan(modesplit::modesplit_statistic(0, &cut, &details, nullptr, 4)));
  EXPECT_EQ(0, details.used);
}

// A NaN is a missing value: wherever NaN sit, the answer is bit for bit that
// of the sample without them, for the cut as for the statistic.
TEST(Modesplit, NanIsLeftOutWhereverItSits) {
  for (size_t at = 0; at <= kWorked.size(); at++) {
    Vec x = kWorked;
    x.insert(x.begin() + static_cast<std::ptrdiff_t>(at), kNaN);
    EXPECT_EQ(14.0, run(x, 1.0).cut) << "NaN at " << at;
  }
  const uint64_t seed = 2024;
  std::mt19937_64 rng(seed);
  std::uniform_int_distribution<int> length(2, 200), kind(0, 5), nans(1, 5);
  std::uniform_real_distribution<double> threshold(-0.5, 2.0);
  for (int round = 0; round < 400; round++) {
    const Vec present = mixed_sample(rng, kKinds[kind(rng)], length(rng));
    const Vec clean = reference::without_nan(static_cast<int>(present.size()), present.data());
    Vec x = clean;
    for (int k = nans(rng); k > 0; k--)
      x.insert(x.begin() + static_cast<std::ptrdiff_t>(rng() % (x.size() + 1)), kNaN);
    const double t = threshold(rng);
    SCOPED_TRACE("seed " + std::to_string(seed) + " round " + std::to_string(round));
    const Answer want = run(clean, t), a = run(x, t);
    ASSERT_EQ(want.found, a.found);
    ASSERT_TRUE(identical(want.cut, a.cut));
    double want_cut = -1, cut = -1;
    const int n = static_cast<int>(x.size()), m = static_cast<int>(clean.size());
    ASSERT_TRUE(identical(modesplit::modesplit_statistic(m, &want_cut, clean.data(), 4),
                          modesplit::modesplit_statistic(n, &cut, x.data(), 4)));
    ASSERT_TRUE(identical(want_cut, cut));
  }
}

TEST(Modesplit, LargeSampleMatchesReference) {
  std::mt19937_64 rng(8);
  for (int kind : {0, 1}) {
    const Vec x = mixed_sample(rng, kKinds[kind], 100000);
    for (double t : {1.0, 3.0}) {
      double want = -1;
      const int want_found = reference::modesplit(100000, &want, x.data(), t, 4);
      const Answer a = run(x, t);
      EXPECT_EQ(want_found, a.found);
      EXPECT_TRUE(identical(want, a.cut));
    }
  }
}

TEST(ComputeKs, WorkedDistances) {
  // The worked example's whole window against its rebuilt sample.
  const Vec window = kWorked;
  const Vec rebuilt = {1,      2,     3,      4,    5,      6,     7,      8,
                       10.375, 12.75, 15.125, 17.5, 19.875, 22.25, 24.625, 27};
  EXPECT_EQ(0.3125, modesplit::compute_ks(16, 16, window.data(), rebuilt.data()));
  EXPECT_EQ(0.0, modesplit::compute_ks(16, 16, window.data(), window.data()));
  // Ties advance at once: all equal gives (n - 1) / n.
  const Vec same(8, 2.0);
  EXPECT_EQ(0.875, modesplit::compute_ks(8, 8, same.data(), same.data()));
  // A NaN in the second sample compares false, so i does not advance there.
  const Vec with_nan = {kNaN, 5, 6};
  const Vec low = {1, 2, 3};
  EXPECT_EQ(std::fabs(1.0 / 3 - 2.0 / 3), modesplit::compute_ks(3, 3, low.data(), with_nan.data()));
  // Counts that differ: each index is divided by its own sample's count,
  // |0/2 - 3/4| at the first step.
  const Vec four = {1, 2, 3, 4};
  const Vec two = {4, 5};
  EXPECT_EQ(0.75, modesplit::compute_ks(4, 2, four.data(), two.data()));
}

// The decision of the threshold scan, which forms no distance, against the
// plain transcription's statistic, at thresholds on it, one step of a double
// either side, and beyond both ends. The second sample is built the way a
// window's is, a running sum fed in runs of one step each. First samples:
// continuous values, few integers (long runs of ties), all equal, infinities
// at the ends, and NaN anywhere (which stops i where it stands). Steps: the
// mean spacing of the run, so that the sum keeps close to the first sample
// (many steps at the gaps that leave the answer open); zeros, large steps,
// and runs of a NaN, infinite or negative step, after which the sum may fall
// or turn to NaN; and sums that start elsewhere than the first sample, even at
// NaN. The scan is told that the first sample ascends whenever it
// does, and is also run without being told. compute_ks itself is checked
// against the transcription on the same samples.
TEST(ComputeKs, DistanceTestDecidesAsTheStatisticDoes) {
  const uint64_t seed = 99;
  std::mt19937_64 rng(seed);
  std::uniform_int_distribution<int> length(1, 400), digit(0, 5), kind(0, 4), step_kind(0, 9);
  std::normal_distribution<double> normal;
  std::uniform_real_distribution<double> uniform(-0.5, 2.5);
  for (int round = 0; round < 3000; round++) {
    const int c = round < 64 ? 1 + round : length(rng);
    const int k = kind(rng);
    Vec s1(static_cast<size_t>(c));
    for (double& v : s1)
      v = k == 1 ? digit(rng) : k == 2 ? 3.0 : normal(rng);
    std::sort(s1.begin(), s1.end());
    if (k == 3 && c > 2) {
      s1.front() = -kInf;
      s1.back() = kInf;
    }
    const bool ascends = k != 4;
    if (!ascends) s1[std::uniform_int_distribution<size_t>(0, s1.size() - 1)(rng)] = kNaN;

    struct Run {
      double step;
      int length;
    };
    std::vector<Run> runs;
    for (int t = 0; t < c - 1;) {
      const int len = std::min(c - 1 - t, 1 + static_cast<int>(rng() % 12));
      const double mean = (s1[static_cast<size_t>(t + len)] - s1[static_cast<size_t>(t)]) / len;
      const double odd[] = {0.0, -0.0, kNaN, kInf, -1.0, 1e300};
      const int sk = step_kind(rng);
      runs.push_back({sk < 6   ? mean * (1 + 1e-3 * normal(rng))
                      : sk < 8 ? mean
                               : odd[rng() % 6],
                      len});
      t += len;
    }
    runs.push_back({0.0, 1});  // the last value
    // A window's sum starts at its first value; others are fed too.
    const double first = round % 17 == 0 ? s1[0] - 1 : round % 19 == 0 ? kNaN : s1[0];
    Vec s2;
    double r = first;
    for (const Run& run : runs) {
      for (int t = 0; t < run.length; t++) {
        s2.push_back(r);
        r = r + run.step;
      }
    }
    const double root = std::sqrt(static_cast<double>(c));
    const double distance = reference::compute_ks(c, c, s1.data(), s2.data());
    // The plain scan of any two counts, on the same samples.
    const double plain = modesplit::compute_ks(c, c, s1.data(), s2.data());
    ASSERT_TRUE(identical(distance, plain))
        << "seed " << seed << " round " << round << ": " << distance << " vs " << plain;
    const double statistic = root * distance;
    const double thresholds[] = {std::nextafter(statistic, -kInf),
                                 statistic,
                                 std::nextafter(statistic, kInf),
                                 uniform(rng),
                                 -kInf,
                                 kInf,
                                 kNaN};
    for (double threshold : thresholds) {
      for (bool told : {true, false}) {
        if (told && !ascends) continue;
        SCOPED_TRACE("seed " + std::to_string(seed) + " round " + std::to_string(round) +
                     " threshold " + std::to_string(threshold) + (told ? " ascending" : ""));
        modesplit::detail::DistanceTest test(c, s1.data(), first, threshold, told);
        for (const Run& run : runs) {
          if (test.feed(run.step, run.length)) break;
        }
        ASSERT_EQ(threshold <= statistic, test.passes()) << "statistic " << statistic;
      }
    }
  }
}

// The distance formed only at the scan's widest gaps, against the plain scan
// (KsDistance, as compute_ks runs it) fed the same values one at a time, bit
// for bit. First samples: continuous values, few integers (long runs of
// ties), all equal, runs of infinities at both ends, evenly spaced integers,
// and NaN anywhere; c from 1 up. Second samples, fed in runs as a window's
// rebuilt values are: the down-up fit of the first sample's own spacings
// (the windows themselves); the mean spacing of each run with or without a
// little noise, so that many steps sit at the widest gap or one off it; a
// sum that starts a few values above or below the first sample and follows
// it, so that the widest gap holds over long stretches and its steps'
// quotients differ in their last bits; and the mean spacing with runs of a
// zero, NaN, infinite, negative or huge step among them, after which the sum
// may fall or turn to NaN. The scan is told that the first sample ascends
// whenever it does, and is also run without being told.
TEST(ComputeKs, LargestDistanceIsThePlainScans) {
  const uint64_t seed = 2718;
  std::mt19937_64 rng(seed);
  enum First {
    kContinuous,
    kFewIntegers,
    kAllEqual,
    kInfinities,
    kEvenlySpaced,
    kWithNan,
    kFirsts
  };
  enum Second { kWindowFit, kNearMean, kFollowing, kOddSteps, kSeconds };
  std::uniform_int_distribution<int> length(1, 600), first_kind(0, kFirsts - 1),
      second_kind(0, kSeconds - 1);
  std::normal_distribution<double> normal;
  struct Run {
    double step;
    int length;
  };
  for (int round = 0; round < 6000; round++) {
    const int c = round < 400 ? 1 + round % 40 : length(rng);
    const int fk = first_kind(rng), sk = second_kind(rng);
    Vec s1(static_cast<size_t>(c));
    for (int t = 0; t < c; t++) {
      s1[t] = fk == kFewIntegers    ? static_cast<double>(rng() % 4)
              : fk == kAllEqual     ? 3.0
              : fk == kEvenlySpaced ? static_cast<double>(t)
                                    : normal(rng);
    }
    std::sort(s1.begin(), s1.end());
    if (fk == kInfinities) {
      const int ends = static_cast<int>(rng() % 4);
      for (int t = 0; t < ends && t < c - 1 - t; t++) {
        s1[t] = -kInf;
        s1[c - 1 - t] = kInf;
      }
    }
    const bool ascends = fk != kWithNan;
    if (!ascends) s1[rng() % s1.size()] = kNaN;

    std::vector<Run> runs;
    double first = s1[0];
    if (sk == kWindowFit) {
      Vec spacing(c > 1 ? c - 1 : 0), fitted(spacing.size());
      for (size_t t = 0; t < spacing.size(); t++)
        spacing[t] = s1[t + 1] - s1[t];
      reference::isotonic_downup(static_cast<int>(spacing.size()), fitted.data(), spacing.data(),
                                 nullptr);
      for (size_t t = 0; t < fitted.size(); t++) {
        if (runs.empty() || !identical(runs.back().step, fitted[t])) runs.push_back({fitted[t], 0});
        runs.back().length++;
      }
    } else {
      const int shift = sk == kFollowing ? static_cast<int>(rng() % 9) - 4 : 0;
      const int from = std::clamp(shift, 0, c - 1);
      first = s1[static_cast<size_t>(from)] - (shift < 0 ? -shift : 0);
      for (int t = 0; t < c - 1;) {
        const int len = std::min(c - 1 - t, 1 + static_cast<int>(rng() % 12));
        const int a = std::min(t + shift, c - 1), b = std::min(t + shift + len, c - 1);
        const double mean = a >= 0 && b > a ? (s1[b] - s1[a]) / (b - a) : 1.0;
        const double odd[] = {0.0, -0.0, kNaN, kInf, -1.0, 1e300};
        const bool noise = sk == kNearMean && rng() % 2;
        runs.push_back({sk == kOddSteps && rng() % 5 == 0 ? odd[rng() % 6]
                        : noise                           ? mean * (1 + 1e-3 * normal(rng))
                                                          : mean,
                        len});
        t += len;
      }
    }
    runs.push_back({0.0, 1});  // the last value

    modesplit::detail::KsDistance plain(c, c, s1.data());
    double r = first;
    for (const Run& run : runs) {
      for (int t = 0; t < run.length; t++) {
        plain.feed(r);
        r = r + run.step;
      }
    }
    for (bool told : {true, false}) {
      if (told && !ascends) continue;
      modesplit::detail::LargestDistance largest(c, s1.data(), first, told);
      for (const Run& run : runs)
        largest.feed(run.step, run.length);
      ASSERT_TRUE(identical(plain.result(), largest.result()))
          << "seed " << seed << " round " << round << " c " << c << " first kind " << fk
          << " second kind " << sk << (told ? " ascending" : "") << ": " << plain.result() << " vs "
          << largest.result();
    }
  }
}

TEST(ComputeKs, ReadsOnlyInsideTheSamples) {
  // The first sample is never read below two values, and nothing at all is
  // read when the second is empty: null pointers prove it.
  const Vec s2 = {1, 2, 3};
  EXPECT_EQ(0.0, modesplit::compute_ks(5, 0, nullptr, nullptr));
  EXPECT_EQ(0.0, modesplit::compute_ks(5, -3, nullptr, nullptr));
  EXPECT_EQ(2.0 / 3, modesplit::compute_ks(1, 3, nullptr, s2.data()));  // i stays 0
  // N1 = 0: every i/N1 is NaN, which never replaces the result.
  EXPECT_EQ(0.0, modesplit::compute_ks(0, 3, nullptr, s2.data()));
}

// A phase that touches a span it must leave alone fails the sanitizer's run,
// whether the guard goes by lift() or by the end of its scope, and the spans
// are whole again afterwards (every exit of a call must leave them so, or the
// memory's next owner would fail instead).
TEST(WorkMemoryPhases, OffLimitsSpansFailTheSanitizerRun) {
#if !defined(MODESPLIT_POISONS_WORK)
  GTEST_SKIP() << "spans are poisoned only in a build with AddressSanitizer";
#else
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  Vec work(64, 0.0);
  volatile double* const v = work.data();
  auto touch = [&](int k) { v[k] = v[k] + 1; };
  {
    modesplit::detail::OffLimits guard({{work.data() + 8, 8},
                                        {work.data() + 40, 24},
                                        {work.data() + 30, 1},
                                        {work.data() + 20, 0}});
    touch(7);
    touch(16);
    touch(39);
    touch(29);
    touch(31);
    touch(20);
    EXPECT_DEATH(touch(30), "use-after-poison");
    EXPECT_DEATH(touch(8), "use-after-poison");
    EXPECT_DEATH(touch(15), "use-after-poison");
    EXPECT_DEATH(touch(63), "use-after-poison");
    guard.lift();
    touch(8);
  }
  {
    const modesplit::detail::OffLimits guard({{work.data(), 64}});
    EXPECT_DEATH(touch(32), "use-after-poison");
  }
  for (int k = 0; k < 64; k++)
    touch(k);
  EXPECT_EQ(2.0, work[8]);  // the deaths were the children's
#endif
}

}  // namespace
