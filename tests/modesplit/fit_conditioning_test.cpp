// The fits' choice of peak and the statistic on samples whose squares are
// out of the ordinary: units far from 1, values near the largest and the
// smallest doubles.
#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "isotonic/isotonic.h"
#include "modesplit/modes.h"
#include "modesplit/modesplit.h"
#include "modesplit/significance.h"
#include "support/bit_exact.h"
#include "support/exact_peak.h"
#include "support/reference_fits.h"

namespace {

using Vec = std::vector<double>;
namespace reference = modesplit::test_support::reference;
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

// Samples on which the fits' plain scores decide by rounding: heavy tails
// (Cauchy, t with 2 and 3 degrees of freedom, lognormal with sigma 1 to 2.5,
// Pareto with index 1), and normal samples with a few values far from the
// bulk, each in units of 1e-300, 1 and 1e290.
struct IllSample {
  std::string name;
  Vec x;
};

Vec ill_conditioned(int family, int n, double unit, std::mt19937_64& rng) {
  std::normal_distribution<double> normal(0, 1);
  std::uniform_real_distribution<double> u(0, 1);
  std::cauchy_distribution<double> cauchy(0, 1);
  std::student_t_distribution<double> t2(2), t3(3);
  Vec x(static_cast<std::size_t>(n));
  for (double& v : x) {
    switch (family) {
      case 0:
        v = cauchy(rng);
        break;
      case 1:
        v = t2(rng);
        break;
      case 2:
        v = t3(rng);
        break;
      case 3:
      case 4:
      case 5:
      case 6:
        v = std::exp((1 + 0.5 * (family - 3)) * normal(rng));
        break;
      case 7:
        v = 1 / (1 - u(rng));
        break;
      default:
        v = normal(rng);
        break;
    }
  }
  if (family == 8) {  // three values near 1e9
    for (int i = 0; i < 3; i++)
      x[static_cast<std::size_t>(i)] = 1e9 * (0.5 + 0.5 * u(rng));
  } else if (family == 9) {  // one far to each side and one farther still
    x[0] = -1e12;
    x[1] = 1e9;
    x[2] = 1e15;
  }
  for (double& v : x)
    v *= unit;
  return x;
}

const char* const kFamilyNames[] = {
    "cauchy",        "t2",       "t3",           "lognormal-1", "lognormal-1.5", "lognormal-2",
    "lognormal-2.5", "pareto-1", "normal+3x1e9", "normal+far"};

std::vector<IllSample> ill_table(const std::vector<int>& sizes, int per_size, std::uint64_t seed) {
  std::mt19937_64 rng(seed);
  std::vector<IllSample> out;
  for (int family = 0; family < 10; family++)
    for (int n : sizes)
      for (double unit : {1e-300, 1.0, 1e290})
        for (int r = 0; r < per_size; r++)
          out.push_back({std::string(kFamilyNames[family]) + " n " + std::to_string(n) + " unit " +
                             std::to_string(std::log10(unit)) + " #" + std::to_string(r),
                         ill_conditioned(family, n, unit, rng)});
  return out;
}

// The public up-down and down-up fits of the values as they come against
// the reference fits with every peak chosen in exact arithmetic
// (exact_peak.h), bit for bit.
void expect_exact_choices(const std::vector<IllSample>& table) {
  const modesplit::test_support::ExactPeaks exact;
  for (const IllSample& s : table) {
    SCOPED_TRACE(s.name);
    const int n = static_cast<int>(s.x.size());
    Vec fit(s.x.size()), want(s.x.size());
    modesplit::isotonic_updown(n, fit.data(), s.x.data(), nullptr);
    reference::isotonic_updown(n, want.data(), s.x.data(), nullptr);
    ASSERT_TRUE(modesplit::test_support::same_bits(fit, want));
    modesplit::isotonic_downup(n, fit.data(), s.x.data(), nullptr);
    reference::isotonic_downup(n, want.data(), s.x.data(), nullptr);
    ASSERT_TRUE(modesplit::test_support::same_bits(fit, want));
  }
}

TEST(FitConditioning, PeaksAreThoseOfExactArithmetic) {
  expect_exact_choices(ill_table({16, 40, 100, 300, 1000}, 2, 4401));
}

// The same at 10^4 values, one sample of each family in each unit.
TEST(FitConditioning, PeaksAreThoseOfExactArithmeticAtTenThousand) {
  expect_exact_choices(ill_table({10000}, 1, 4403));
}

// Larger samples; opt-in with --gtest_also_run_disabled_tests (minutes).
TEST(FitConditioning, DISABLED_PeaksAreThoseOfExactArithmeticAtLargeN) {
  expect_exact_choices(ill_table({30000, 100000}, 1, 4404));
}

// Values from 1e-300 to 1e300 of both signs in one sample: their squares
// overflow, but no power of two can bring the large ones into range without
// pushing the small ones below the normal range, where distinct values
// would become one (and cuts fall at 0 with the values on either side lost).
// Every cut must lie strictly between the sorted values it separates, and
// the parts of a split must hold the values their labels give them.
TEST(FitConditioning, WideMagnitudesKeepTheirValuesDistinct) {
  std::mt19937_64 rng(3304);
  std::uniform_real_distribution<double> exponent(-300.0, 300.0);
  for (int n : {16, 40, 100, 300}) {
    for (int round = 0; round < 6; round++) {
      Vec x(n);
      for (int i = 0; i < n; i++)
        x[i] = (i % 3 == 0 ? -1.0 : 1.0) * std::pow(10.0, exponent(rng));
      Vec sorted(x);
      std::sort(sorted.begin(), sorted.end());
      SCOPED_TRACE("n " + std::to_string(n) + " round " + std::to_string(round));
      for (double threshold : {0.0, 0.5, 1.0}) {
        double cut = 0;
        int window = 0, left = 0;
        if (!modesplit::modesplit(n, &cut, &window, &left, x.data(), threshold, 4)) continue;
        ASSERT_GT(left, 0);
        ASSERT_LT(left, n);
        EXPECT_LT(sorted[left - 1], cut) << threshold;
        EXPECT_LT(cut, sorted[left]) << threshold;
      }
      modesplit::Modes modes;
      modesplit::modesplit_modes(n, &modes, x.data(), 0.05);
      std::vector<int> labels(n);
      modesplit::modesplit_mode_labels(n, labels.data(), x.data(), modes);
      std::vector<int> counted(modes.sizes.size());
      for (int label : labels)
        counted[label - 1]++;
      EXPECT_EQ(counted, modes.sizes);
      for (std::size_t c = 1; c < modes.cutpoints.size(); c++)
        EXPECT_LT(modes.cutpoints[c - 1], modes.cutpoints[c]);
    }
  }
}

}  // namespace
