#include "isotonic/isotonic.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <type_traits>
#include <vector>

#include "isotonic/pava_kernel.h"
#include "isotonic/pava_pair.h"
#include "support/bit_exact.h"
#include "support/reference_fits.h"

namespace {

namespace reference = modesplit::test_support::reference;
using Vec = std::vector<double>;
using modesplit::test_support::bits;
using modesplit::test_support::identical;
using modesplit::test_support::kInf;
using modesplit::test_support::kNaN;
using modesplit::test_support::same_bits;

// Values out of arithmetic: any NaN matches any NaN.
constexpr auto kAnyNan = modesplit::test_support::NanPayload::kAnyNanMatches;

const double* weights_or_null(const Vec& w) {
  return w.empty() ? nullptr : w.data();
}

// ---------------------------------------------------------------------------
// Worked values, exact to the bit.

struct IsotonicCase {
  const char* name;
  Vec values, weights, fit, prefix_error;
};

TEST(Isotonic, WorkedValues) {
  const IsotonicCase cases[] = {
      {"violator pooled", {1, 3, 2, 4}, {}, {1, 2.5, 2.5, 4}, {0, 0, 0.5, 0.5}},
      {"weighted", {1, 3, 2, 4}, {1, 1, 3, 1}, {1, 2.25, 2.25, 4}, {0, 0, 0.75, 0.75}},
      {"equal mean merges", {3, 1, 2}, {}, {2, 2, 2}, {0, 2, 2}},
      {"decreasing", {5, 4, 3, 2, 1}, {}, {3, 3, 3, 3, 3}, {0, 0.5, 2, 5, 10}},
      {"single", {7.25}, {}, {7.25}, {0}},
      {"single weighted", {0.1}, {3}, {(0.1 * 3) / 3}, {0}},
      // Pooled equal values keep the rounding of their sum, and the error is
      // not clamped at zero.
      {"equal values",
       {0.1, 0.1, 0.1},
       {},
       Vec(3, 0.10000000000000002),
       {0, 0, -std::ldexp(1, -58)}},
      {"NaN pools everything", {1, 2, kNaN, 3}, {}, Vec(4, kNaN), {0, 0, kNaN, kNaN}},
      {"zero weight", {1, 2, 3}, {1, 0, 1}, {1, 1, 3}, {0, kNaN, kNaN}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const int n = static_cast<int>(c.values.size());
    Vec fit(n), err(n);
    modesplit::isotonic(n, fit.data(), err.data(), c.values.data(), weights_or_null(c.weights));
    for (int i = 0; i < n; i++) {
      SCOPED_TRACE(i);
      if (std::isnan(c.fit[i])) {
        EXPECT_TRUE(std::isnan(fit[i]));
      } else {
        EXPECT_EQ(bits(c.fit[i]), bits(fit[i])) << fit[i];
      }
      if (std::isnan(c.prefix_error[i])) {
        EXPECT_TRUE(std::isnan(err[i]));
      } else {
        EXPECT_EQ(bits(c.prefix_error[i]), bits(err[i])) << err[i];
      }
    }
  }
}

struct UnimodalCase {
  const char* name;
  bool downup;
  Vec values, weights, fit;
};

TEST(Unimodal, WorkedValues) {
  const UnimodalCase cases[] = {
      {"peak at 1", false, {1, 4, 2, 3, 0}, {}, {1, 4, 2.5, 2.5, 0}},
      {"peak at 2", false, {1, 3, 5, 2, 4, 1}, {}, {1, 3, 5, 3, 3, 1}},
      {"peak last: plain increasing fit", false, {1, 3, 2, 4}, {}, {1, 2.5, 2.5, 4}},
      {"weighted peak", false, {1, 4, 2, 3}, {1, 1, 1, 3}, {1, 4, 2.75, 2.75}},
      {"all equal: peak 0", false, {2, 2, 2}, {}, {2, 2, 2}},
      {"tie keeps first trough", true, {0, 1, 0}, {}, {0, 0.5, 0.5}},
      {"trough at 1", true, {4, 1, 3, 2, 5}, {}, {4, 1, 2.5, 2.5, 5}},
      {"two rising", false, {1, 2}, {}, {1, 2}},
      {"two falling", false, {2, 1}, {}, {2, 1}},
      {"two rising, down-up", true, {1, 2}, {}, {1, 2}},
      {"single weighted", false, {0.1}, {3}, {(0.1 * 3) / 3}},
      {"single weighted, down-up", true, {0.1}, {3}, {-((-0.1 * 3) / 3)}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const int n = static_cast<int>(c.values.size());
    Vec fit(n);
    (c.downup ? modesplit::isotonic_downup : modesplit::isotonic_updown)(
        n, fit.data(), c.values.data(), weights_or_null(c.weights));
    EXPECT_TRUE(same_bits(fit, c.fit, kAnyNan));
  }
}

TEST(Unimodal, DownUpFlipsSignBits) {
  // Negation is a sign flip, not a subtraction from zero: -0.0 comes back as
  // -0.0 and +0.0 as +0.0.
  for (double v : {-0.0, 0.0}) {
    double fit = 1;
    modesplit::isotonic_downup(1, &fit, &v, nullptr);
    EXPECT_EQ(bits(v), bits(fit));
  }
}

TEST(Fits, NonPositiveCountTouchesNothing) {
  // Null arrays would crash on any access.
  for (int n : {0, -1, -1000}) {
    modesplit::isotonic(n, nullptr, nullptr, nullptr, nullptr);
    modesplit::isotonic_updown(n, nullptr, nullptr, nullptr);
    modesplit::isotonic_downup(n, nullptr, nullptr, nullptr);
  }
}

// ---------------------------------------------------------------------------
// The library's kernels against straight transcriptions of the algorithms,
// bit for bit, on inputs that exercise every comparison rule.

Vec random_values(std::mt19937_64& rng, int n) {
  std::uniform_int_distribution<int> kind(0, 9);
  std::uniform_int_distribution<int> small(-3, 3);
  std::normal_distribution<double> normal(0.0, 10.0);
  Vec v(n);
  for (double& x : v) {
    switch (kind(rng)) {
      case 0:
        x = small(rng);
        break;  // ties
      case 1:
        x = (small(rng) < 0) ? -0.0 : 0.0;
        break;
      default:
        x = normal(rng);
    }
  }
  return v;
}

void sprinkle_specials(std::mt19937_64& rng, Vec& v) {
  const double specials[] = {kNaN, kInf, -kInf, -0.0, 1e-310, 1e300};
  std::uniform_int_distribution<size_t> at(0, v.size() - 1), which(0, 5);
  for (int k = 0; k < 2; k++)
    v[at(rng)] = specials[which(rng)];
}

Vec random_weights(std::mt19937_64& rng, int n, bool with_zeros) {
  std::uniform_real_distribution<double> u(0.1, 4.0);
  std::uniform_int_distribution<int> coin(0, 9);
  Vec w(n);
  for (double& x : w)
    x = (with_zeros && coin(rng) == 0) ? 0.0 : u(rng);
  return w;
}

TEST(Fits, MatchReferenceBitForBit) {
  const uint64_t seed = 20261221;
  std::mt19937_64 rng(seed);
  std::uniform_int_distribution<int> length(1, 40);
  for (int round = 0; round < 3000; round++) {
    const int n = round < 200 ? 1 + round % 8 : length(rng);
    Vec x = random_values(rng, n);
    if (round % 5 == 0) sprinkle_specials(rng, x);
    Vec w;
    if (round % 2) w = random_weights(rng, n, round % 6 == 1);
    SCOPED_TRACE("seed " + std::to_string(seed) + " round " + std::to_string(round));
    const double* wp = weights_or_null(w);

    Vec fit(n), err(n), rfit(n), rerr(n);
    modesplit::isotonic(n, fit.data(), err.data(), x.data(), wp);
    reference::isotonic(n, rfit.data(), rerr.data(), x.data(), wp);
    ASSERT_TRUE(same_bits(fit, rfit, kAnyNan));
    ASSERT_TRUE(same_bits(err, rerr, kAnyNan));

    modesplit::isotonic_updown(n, fit.data(), x.data(), wp);
    reference::isotonic_updown(n, rfit.data(), x.data(), wp);
    ASSERT_TRUE(same_bits(fit, rfit, kAnyNan));

    modesplit::isotonic_downup(n, fit.data(), x.data(), wp);
    reference::isotonic_downup(n, rfit.data(), x.data(), wp);
    ASSERT_TRUE(same_bits(fit, rfit, kAnyNan));

    // In place: the fit may overwrite the values it is computed from.
    Vec inplace = x;
    modesplit::isotonic_downup(n, inplace.data(), inplace.data(), wp);
    ASSERT_TRUE(same_bits(inplace, rfit, kAnyNan));
  }
}

// The pass that keeps its stack in its trace gives, after every point, the
// prefix error of the plain pass, and its trace gives the fit of every prefix;
// reading a fit from the trace leaves the trace as it was.
TEST(Fits, TracedPassMatchesReferenceForEveryPrefix) {
  const uint64_t seed = 20261222;
  std::mt19937_64 rng(seed);
  std::uniform_int_distribution<int> length(1, 60);
  for (int round = 0; round < 1500; round++) {
    const int n = round < 100 ? 1 + round % 10 : length(rng);
    Vec x = random_values(rng, n);
    if (round % 4 == 0) sprinkle_specials(rng, x);
    SCOPED_TRACE("seed " + std::to_string(seed) + " round " + std::to_string(round));
    std::vector<int> first(n);
    Vec sum(n), sq(n), running(n);
    const modesplit::detail::Trace trace{first.data(), sum.data()};
    modesplit::detail::traced_pass(
        n, [&x](int j) { return x[j]; }, trace, {sq.data(), 1},
        [&](int j, double r) { running[j] = r; });
    Vec rfit(n), rerr(n);
    reference::isotonic(n, rfit.data(), rerr.data(), x.data(), nullptr);
    ASSERT_TRUE(same_bits(running, rerr, kAnyNan));
    const std::vector<int> first_before = first;
    for (int last = 0; last < n; last++) {
      reference::isotonic(last + 1, rfit.data(), rerr.data(), x.data(), nullptr);
      Vec fit;
      trace.for_each_block(last, [&](int start, int size, double mean) {
        ASSERT_EQ(static_cast<int>(fit.size()), start);
        fit.insert(fit.end(), static_cast<size_t>(size), mean);
      });
      ASSERT_TRUE(same_bits(fit, Vec(rfit.begin(), rfit.begin() + last + 1), kAnyNan))
          << "prefix " << last;
      ASSERT_EQ(first_before, first);
    }
  }
}

// The paired passes in every set of lanes that this target has: the portable
// one everywhere, and SSE2's where the build uses it.
template <class Lanes>
class PairedPasses : public ::testing::Test {};
#if MODESPLIT_SSE2_LANES
using LaneSets = ::testing::Types<modesplit::detail::PortableLanes, modesplit::detail::Sse2Lanes>;
#else
using LaneSets = ::testing::Types<modesplit::detail::PortableLanes>;
#endif
struct LaneSetName {
  template <class Lanes>
  static std::string GetName(int) {
    return std::is_same<Lanes, modesplit::detail::PortableLanes>::value ? "Portable" : "Sse2";
  }
};
TYPED_TEST_SUITE(PairedPasses, LaneSets, LaneSetName);

// Two passes run side by side give, pass by pass, the traces and prefix
// errors of the plain pass, whichever of them is ahead and wherever the
// rounds stop and the plain pass goes on; scored, they choose the candidates
// that the plain pass's scores choose, ties included.
TYPED_TEST(PairedPasses, MatchThePlainPass) {
  using Lanes = TypeParam;
  namespace d = modesplit::detail;
  const uint64_t seed = 20261223;
  std::mt19937_64 rng(seed);
  std::uniform_int_distribution<int> length(1, 70), small(0, 3);
  auto sequence = [&](int round) {
    const int n = length(rng);
    if (round % 3 == 0) {  // exact ties between means and between scores
      Vec x(n);
      for (double& v : x)
        v = small(rng);
      return x;
    }
    Vec x = random_values(rng, n);
    if (round % 3 == 1) sprinkle_specials(rng, x);
    return x;
  };
  struct Plain {
    std::vector<int> first;
    Vec sum, error;
  };
  auto plain = [](const Vec& x) {
    const int n = static_cast<int>(x.size());
    Plain p{std::vector<int>(n), Vec(n), Vec(n)};
    Vec sq(n);
    d::traced_pass(
        n, [&x](int j) { return x[j]; }, d::Trace{p.first.data(), p.sum.data()}, {sq.data(), 1},
        [&p](int j, double e) { p.error[j] = e; });
    return p;
  };
  for (int round = 0; round < 3000; round++) {
    const Vec x = sequence(round), y = sequence(round / 3);
    const int nx = static_cast<int>(x.size()), ny = static_cast<int>(y.size());
    const bool scored = round % 2;
    SCOPED_TRACE("seed " + std::to_string(seed) + " round " + std::to_string(round));
    // The other pass's errors that complete each score.
    Vec partner_x = random_values(rng, nx), partner_y = random_values(rng, ny);
    for (int j = 0; j < nx; j += 2)
      partner_x[j] = small(rng);
    for (int j = 0; j < ny; j += 2)
      partner_y[j] = small(rng);

    auto vx = [&x](int j) { return x[j]; };
    auto vy = [&y](int j) { return y[j]; };
    std::vector<int> fx(nx), fy(ny);
    Vec sx(nx), sy(ny), ex = partner_x, ey = partner_y, squares(nx + ny);
    const d::TracedPass<decltype(vx)> px(vx, {fx.data(), sx.data()}, {squares.data(), 1});
    const d::TracedPass<decltype(vy)> py(vy, {fy.data(), sy.data()},
                                         {squares.data() + (nx + ny - 1), -1});
    d::PairLane<decltype(vx)> a{&px, px.start(), ex.data(), 1, 0, 1, {}};
    d::PairLane<decltype(vy)> b{&py, py.start(), ey.data(), 1, ny - 1, -1, {}};
    b.choice.later_ties = true;
    std::uniform_int_distribution<int> stop_x(1, nx), stop_y(1, ny);
    const int last_x = stop_x(rng) - 1, last_y = stop_y(rng) - 1;
    const bool fits = scored ? d::paired_rounds<true, Lanes>(a, last_x, b, last_y, nx + ny)
                             : d::paired_rounds<false, Lanes>(a, last_x, b, last_y, nx + ny);
    ASSERT_TRUE(fits);
    ASSERT_TRUE(a.state.next > last_x || b.state.next > last_y || (nx == 1 && ny == 1));
    px.run(a.state, nx, [&](int j, double e) { scored ? a.score(j, e) : a.keep(j, e); });
    py.run(b.state, ny, [&](int j, double e) { scored ? b.score(j, e) : b.keep(j, e); });

    const Plain want_x = plain(x), want_y = plain(y);
    ASSERT_EQ(want_x.first, fx);
    ASSERT_EQ(want_y.first, fy);
    ASSERT_TRUE(same_bits(sx, want_x.sum, kAnyNan));
    ASSERT_TRUE(same_bits(sy, want_y.sum, kAnyNan));
    if (!scored) {
      ASSERT_TRUE(same_bits(ex, want_x.error, kAnyNan));
      ASSERT_TRUE(same_bits(ey, want_y.error, kAnyNan));
      continue;
    }
    d::LeastScore expect_x, expect_y;
    expect_y.later_ties = true;
    for (int j = 0; j < nx; j++)
      expect_x.offer(j, want_x.error[j] + partner_x[j]);
    for (int j = 0; j < ny; j++)
      expect_y.offer(ny - 1 - j, want_y.error[j] + partner_y[j]);
    ASSERT_EQ(expect_x.index, a.choice.index);
    ASSERT_EQ(expect_y.index, b.choice.index);
    ASSERT_TRUE(identical(expect_x.best, a.choice.best));
    ASSERT_TRUE(identical(expect_y.best, b.choice.best));
  }
}

// The two stacks share one array; the rounds stop before they would meet, and
// a pass that goes on alone stops before its stack overflows.
TYPED_TEST(PairedPasses, StopBeforeTheirStacksMeet) {
  using Lanes = TypeParam;
  namespace d = modesplit::detail;
  const Vec x = {1, 2, 3, 4, 5, 6, 7, 8}, y = {8, 9, 10, 11, 12};
  auto vx = [&x](int j) { return x[j]; };
  auto vy = [&y](int j) { return y[j]; };
  std::vector<int> fx(8), fy(5);
  Vec sx(8), sy(5), ex(8), ey(5), squares(6);
  const d::TracedPass<decltype(vx)> px(vx, {fx.data(), sx.data()}, {squares.data(), 1});
  const d::TracedPass<decltype(vy)> py(vy, {fy.data(), sy.data()}, {squares.data() + 5, -1});
  d::PairLane<decltype(vx)> a{&px, px.start(), ex.data(), 1, 0, 1, {}};
  d::PairLane<decltype(vy)> b{&py, py.start(), ey.data(), 1, 0, 1, {}};
  // Every point rises, so each round pushes a block on both stacks: three
  // rounds fill the array, and a fourth would have no free slot to write.
  EXPECT_FALSE((d::paired_rounds<false, Lanes>(a, 7, b, 4, 6)));
  EXPECT_EQ(4, a.state.next);
  EXPECT_EQ(4, b.state.next);
  EXPECT_TRUE(same_bits(squares, {1, 4, 9, 100, 81, 64}));

  // One pass alone in a stack of 3 entries: 4 rising points fill it, and the
  // fifth is not taken.
  Vec rest(3, -1);
  const d::TracedPass<decltype(vx)> alone(vx, {fx.data(), sx.data()}, {rest.data(), 1});
  d::PassState s = alone.start();
  EXPECT_FALSE(alone.run_within(3, s, 8, [](int, double) {}));
  EXPECT_EQ(4, s.next);
  EXPECT_TRUE(same_bits(rest, {1, 4, 9}));
  s = alone.start();
  EXPECT_TRUE(alone.run_within(3, s, 4, [](int, double) {}));
}

// The peak of scores offered in order is the least-score choice's peak, by
// its one tie rule: the first least score that is not NaN, 0 when score 0 is
// NaN, and whichever candidates the paired passes offer from either end (the
// lower half last to first, with later ties) gives the same.
TEST(Fits, PeakChoiceIsTheLeastScoresPeak) {
  namespace d = modesplit::detail;
  const uint64_t seed = 20270101;
  std::mt19937_64 rng(seed);
  std::uniform_int_distribution<int> length(1, 40), small(0, 3);
  const double specials[] = {kNaN, kInf, -kInf};
  std::uniform_int_distribution<int> which(0, 2);
  for (int round = 0; round < 2000; round++) {
    SCOPED_TRACE("seed " + std::to_string(seed) + " round " + std::to_string(round));
    const int n = length(rng);
    Vec scores(n);
    for (double& v : scores)
      v = small(rng);
    std::uniform_int_distribution<int> at(0, n - 1);
    for (int k = round % 4; k > 0; k--)
      scores[at(rng)] = specials[which(rng)];
    if (round % 7 == 0) scores[0] = specials[which(rng)];

    d::PeakChoice in_order;
    d::LeastScore least;
    for (int k = 0; k < n; k++) {
      in_order.offer(k, scores[k]);
      least.offer(k, scores[k]);
    }
    ASSERT_EQ(in_order.peak(), least.peak(scores[0]));

    const int half = n / 2;
    d::LeastScore upper, lower;
    lower.later_ties = true;
    for (int k = half; k < n; k++)
      upper.offer(k, scores[k]);
    for (int k = half - 1; k >= 0; k--)
      lower.offer(k, scores[k]);
    ASSERT_EQ(in_order.peak(), (upper.best < lower.best ? upper : lower).peak(scores[0]));
  }
}

TEST(Fits, InputsAreOnlyRead) {
  std::mt19937_64 rng(7);
  Vec x = random_values(rng, 30), w = random_weights(rng, 30, false);
  const Vec x0 = x, w0 = w;
  Vec fit(30), err(30);
  modesplit::isotonic(30, fit.data(), err.data(), x.data(), w.data());
  modesplit::isotonic_updown(30, fit.data(), x.data(), w.data());
  modesplit::isotonic_downup(30, fit.data(), x.data(), w.data());
  EXPECT_TRUE(same_bits(x, x0, kAnyNan));
  EXPECT_TRUE(same_bits(w, w0, kAnyNan));
}

// ---------------------------------------------------------------------------
// An independent oracle: exhaustive search over every way of cutting a short
// sequence into runs of equal fitted value. A least-squares step fit gives
// each run its weighted mean, so the best fit of a shape is the best over the
// cuttings whose run means have that shape.

enum class Shape { kIncreasing, kUnimodal };

bool has_shape(const Vec& means, Shape shape) {
  size_t k = 0;
  while (k + 1 < means.size() && means[k] <= means[k + 1])
    k++;
  if (shape == Shape::kIncreasing) return k + 1 == means.size();
  while (k + 1 < means.size() && means[k] >= means[k + 1])
    k++;
  return k + 1 == means.size();
}

double best_error(const Vec& x, const Vec& w, Shape shape) {
  const int n = static_cast<int>(x.size());
  double best = std::numeric_limits<double>::infinity();
  for (uint32_t cuts = 0; cuts < (1u << (n - 1)); cuts++) {
    Vec means, sw, sx;
    int start = 0;
    for (int i = 0; i < n; i++) {
      if (i == n - 1 || (cuts >> i & 1)) {
        double W = 0, S = 0;
        for (int j = start; j <= i; j++)
          W += w[j], S += w[j] * x[j];
        means.push_back(S / W);
        start = i + 1;
      }
    }
    if (!has_shape(means, shape)) continue;
    double e = 0;
    start = 0;
    size_t run = 0;
    for (int i = 0; i < n; i++) {
      e += w[i] * (x[i] - means[run]) * (x[i] - means[run]);
      if (i == n - 1 || (cuts >> i & 1)) run++;
    }
    best = std::min(best, e);
  }
  return best;
}

double error_of(const Vec& x, const Vec& w, const Vec& fit) {
  double e = 0;
  for (size_t i = 0; i < x.size(); i++)
    e += w[i] * (x[i] - fit[i]) * (x[i] - fit[i]);
  return e;
}

TEST(Fits, OptimalAgainstExhaustiveSearch) {
  const uint64_t seed = 99;
  std::mt19937_64 rng(seed);
  std::uniform_int_distribution<int> length(1, 8), digit(-5, 5);
  std::uniform_real_distribution<double> weight(0.25, 3.0);
  for (int round = 0; round < 1500; round++) {
    const int n = length(rng);
    const bool weighted = round % 2;
    Vec x(n), w(n, 1.0);
    for (double& v : x)
      v = digit(rng) + (round % 3 == 0 ? 0.0 : 0.125 * digit(rng));
    if (weighted)
      for (double& v : w)
        v = weight(rng);
    SCOPED_TRACE("seed " + std::to_string(seed) + " round " + std::to_string(round));
    const double* wp = weighted ? w.data() : nullptr;
    const double tol = 1e-9;

    Vec fit(n), err(n);
    modesplit::isotonic(n, fit.data(), err.data(), x.data(), wp);
    EXPECT_TRUE(has_shape(fit, Shape::kIncreasing));
    EXPECT_NEAR(best_error(x, w, Shape::kIncreasing), error_of(x, w, fit), tol);
    for (int j = 0; j < n; j++) {
      const Vec px(x.begin(), x.begin() + j + 1), pw(w.begin(), w.begin() + j + 1);
      EXPECT_NEAR(best_error(px, pw, Shape::kIncreasing), err[j], tol) << "prefix " << j;
    }

    modesplit::isotonic_updown(n, fit.data(), x.data(), wp);
    EXPECT_TRUE(has_shape(fit, Shape::kUnimodal));
    EXPECT_NEAR(best_error(x, w, Shape::kUnimodal), error_of(x, w, fit), tol);

    Vec neg(n);
    for (int i = 0; i < n; i++)
      neg[i] = -x[i];
    modesplit::isotonic_downup(n, fit.data(), x.data(), wp);
    for (double& v : fit)
      v = -v;  // a down-up fit of x is an up-down fit of -x
    EXPECT_TRUE(has_shape(fit, Shape::kUnimodal));
    EXPECT_NEAR(best_error(neg, w, Shape::kUnimodal), error_of(neg, w, fit), tol);
  }
}

}  // namespace
