// The fits' choice of peak and the statistic on samples whose squares are
// out of the ordinary: units far from 1, values near the largest and the
// smallest doubles.
#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "isotonic/isotonic.h"
#include "modesplit/modesplit.h"
#include "support/bit_exact.h"

namespace {

using Vec = std::vector<double>;
using modesplit::test_support::identical;

struct Measured {
  double statistic;
  double cut;
  int window;
  int found;
  double found_cut;
};

Measured measure(const Vec& x, double threshold) {
  Measured m{};
  modesplit::StatisticDetails details{};
  const int n = static_cast<int>(x.size());
  m.statistic = modesplit::modesplit_statistic(n, &m.cut, &details, x.data(), 4);
  m.window = details.window;
  m.found = modesplit::modesplit(n, &m.found_cut, x.data(), threshold);
  return m;
}

Vec scaled(const Vec& x, int k) {
  Vec y(x);
  for (double& v : y)
    v = std::ldexp(v, k);
  return y;
}

// Samples of positive values away from 0, so that every scale below keeps
// every value normal: two groups, a Cauchy-like tail, and a few values far
// from the bulk.
std::vector<Vec> positive_samples() {
  std::mt19937_64 rng(3303);
  std::normal_distribution<double> normal(0.0, 1.0);
  std::cauchy_distribution<double> cauchy(0.0, 1.0);
  std::vector<Vec> out;
  for (int n : {16, 100, 1000}) {
    Vec two(n), heavy(n), far(n);
    for (int i = 0; i < n; i++) {
      two[i] = 100 + normal(rng) + (i % 5 < 2 ? 6 : 0);
      heavy[i] = 1e6 + std::clamp(cauchy(rng), -9e5, 9e5);
      far[i] = 100 + normal(rng);
    }
    for (int i = 0; i < 3 && i < n; i++)
      far[i] = 1e9 * (1 + i);
    out.push_back(two);
    out.push_back(heavy);
    out.push_back(far);
  }
  return out;
}

// Scaling a sample by 2^k leaves the statistic and the deciding window as
// they are and scales the cut by 2^k exactly, for every k that keeps the
// values finite and normal: from the smallest normal doubles up to the
// largest, through the units where the squares of the spacings would
// overflow or fall subnormal.
TEST(FitConditioning, PowerOfTwoScaleLeavesTheStatisticAndScalesTheCut) {
  int sample = 0;
  for (const Vec& x : positive_samples()) {
    SCOPED_TRACE("sample " + std::to_string(sample++));
    const double lo = *std::min_element(x.begin(), x.end());
    const double hi = *std::max_element(x.begin(), x.end());
    const int lowest = -1022 - std::ilogb(lo);
    const int highest = 1023 - std::ilogb(hi) - 1;
    const Measured base = measure(x, 1.0);
    for (int k : {lowest, lowest + 1, -996, -565, -530, -200, -1, 1, 200, 530, 565, 800, highest}) {
      if (k < lowest || k > highest) continue;
      SCOPED_TRACE("scale 2^" + std::to_string(k));
      const Measured m = measure(scaled(x, k), 1.0);
      ASSERT_TRUE(identical(base.statistic, m.statistic))
          << base.statistic << " vs " << m.statistic;
      ASSERT_EQ(base.window, m.window);
      ASSERT_TRUE(identical(std::ldexp(base.cut, k), m.cut)) << m.cut;
      ASSERT_EQ(base.found, m.found);
      ASSERT_TRUE(identical(std::ldexp(base.found_cut, k), m.found_cut)) << m.found_cut;
    }
  }
}

// Two groups of finite values near -1.7e308 and +1.7e308, whose spacings
// across the middle and whose midpoints there overflow: the cut is finite,
// and it is twice the cut of the same values halved, the statistic the same.
TEST(FitConditioning, ValuesNearTheLargestDoublesCutFinitely) {
  std::mt19937_64 rng(17);
  std::uniform_real_distribution<double> u(0.9, 1.0);
  for (int n : {8, 16, 64, 500}) {
    SCOPED_TRACE("n " + std::to_string(n));
    Vec x(n);
    for (int i = 0; i < n; i++)
      x[i] = (i % 2 ? DBL_MAX : -DBL_MAX) * u(rng);
    x[0] = DBL_MAX;
    x[1] = -DBL_MAX;
    const Measured m = measure(x, 0.5);
    const Measured half = measure(scaled(x, -1), 0.5);
    ASSERT_TRUE(std::isfinite(m.cut)) << m.cut;
    ASSERT_TRUE(identical(half.statistic, m.statistic));
    ASSERT_TRUE(identical(std::ldexp(half.cut, 1), m.cut));
    ASSERT_EQ(1, m.found);
    ASSERT_TRUE(std::isfinite(m.found_cut)) << m.found_cut;
    ASSERT_TRUE(identical(std::ldexp(half.found_cut, 1), m.found_cut));
  }
  // Equal values at the largest double: the midpoint of the two is the value.
  const Vec same(8, DBL_MAX);
  double cut = 0;
  ASSERT_EQ(1, modesplit::modesplit(8, &cut, same.data(), 0.0));
  ASSERT_EQ(DBL_MAX, cut);
}

// The public unimodal fits choose the same peak for 2^k times the values as
// for the values, and give 2^k times the fit, where the squares of the
// scaled values overflow or fall subnormal.
TEST(FitConditioning, UnimodalFitsScaleWithTheirValues) {
  std::mt19937_64 rng(21);
  std::normal_distribution<double> normal(0.0, 1.0);
  for (int round = 0; round < 200; round++) {
    const int n = 2 + round % 40;
    Vec x(n), w(n);
    for (int i = 0; i < n; i++) {
      x[i] = 1 + std::fabs(normal(rng)) + (i > n / 3 && i < n / 2 ? 3 : 0);
      w[i] = 0.5 + std::fabs(normal(rng));
    }
    SCOPED_TRACE("round " + std::to_string(round));
    for (const double* wp :
         {static_cast<const double*>(nullptr), static_cast<const double*>(w.data())}) {
      Vec up(n), down(n);
      modesplit::isotonic_updown(n, up.data(), x.data(), wp);
      modesplit::isotonic_downup(n, down.data(), x.data(), wp);
      for (int k : {-1000, -600, 600, 1000}) {
        const Vec y = scaled(x, k);
        Vec sup(n), sdown(n);
        modesplit::isotonic_updown(n, sup.data(), y.data(), wp);
        modesplit::isotonic_downup(n, sdown.data(), y.data(), wp);
        ASSERT_TRUE(modesplit::test_support::same_bits(scaled(up, k), sup)) << k;
        ASSERT_TRUE(modesplit::test_support::same_bits(scaled(down, k), sdown)) << k;
      }
    }
  }
}

}  // namespace
