// Internal: the power of two by which a fit's values are scaled before their
// squares are formed, where the squares would otherwise overflow or fall
// below the normal range. Not installed.
//
// Why a power of two: rounding commutes with it wherever the scaled and the
// unscaled results are both normal doubles, so a fit of scaled values gives
// the scaled fit, bit for bit, and the choice of peak is the same. Values of
// a moderate size are never scaled, so they keep every bit they had; only a
// sample so large that its squares overflow, or so small that they fall
// subnormal, is moved into the middle of the range first, and its answer
// scaled back.
#ifndef MODESPLIT_ISOTONIC_UNIT_SCALE_H
#define MODESPLIT_ISOTONIC_UNIT_SCALE_H

#include <algorithm>
#include <cfloat>
#include <cmath>

namespace modesplit {
namespace detail {

// Sums of up to 2^31 squares of values below 2^448 stay below 2^927, and so
// do the squared sums (2^62 * 2^896); a square of a value above 2^-448 is
// normal.
constexpr int kLargestUnscaledExponent = 448;

// The exponent k of the least scaling that brings `spread` * 2^k into
// [2^-448, 2^448), else 0: a spread from 2^-448 to 2^448 is left as it is.
// `spread` is a largest magnitude or a range of values; infinity (a true
// infinity among the values), NaN and 0 are left unscaled. Scaling down
// least keeps the most of the bits of values far below the spread, which
// the scaling can push below the normal range; scaling up loses none.
inline int unit_exponent(double spread) {
  // The common case in two comparisons, before any call.
  if (spread >= 0x1p-448 && spread < 0x1p448) return 0;
  if (!(spread > 0) || std::isinf(spread)) return 0;
  const int e = std::ilogb(spread);
  if (e >= kLargestUnscaledExponent) return kLargestUnscaledExponent - 1 - e;
  if (e < -kLargestUnscaledExponent) return -kLargestUnscaledExponent - e;
  return 0;
}

// The exponent for the ascending values lo..hi: their range decides, and a
// range that overflows (values of both signs near the largest doubles) is
// taken at half scale, where it cannot.
inline int range_exponent(double lo, double hi) {
  if (!std::isfinite(lo) || !std::isfinite(hi)) return 0;
  const double range = hi - lo;
  if (std::isinf(range)) return unit_exponent(hi * 0.5 - lo * 0.5) - 1;
  return unit_exponent(range);
}

// The exponent for the N ascending values of a sorted sample: that of their
// range, but never a scale down that would push a value other than 0 below
// the normal range, where it would lose bits and distinct values could
// become one (values from 1e-300 to 1e300 together): such a sample is scaled
// down only as far as its smallest value stays normal. Its squares may then
// still overflow, as they would unscaled, but its values and its order are
// those of the sample, and its cut lies between two of them.
inline int sample_exponent(const double* sorted, int N) {
  if (N < 2) return 0;
  const int k = range_exponent(sorted[0], sorted[N - 1]);
  if (k >= 0) return k;
  // The magnitudes nearest 0 are the last negative and the first positive
  // value.
  const double* const end = sorted + N;
  const double* const first_positive = std::upper_bound(sorted, end, 0.0);
  const double* const last_negative = std::lower_bound(sorted, end, 0.0);
  double least = HUGE_VAL;
  if (first_positive != end) least = *first_positive;
  if (last_negative != sorted) least = std::min(least, -*(last_negative - 1));
  if (!(least < HUGE_VAL)) return k;
  if (least < DBL_MIN) return 0;
  return std::max(k, DBL_MIN_EXP - 1 - std::ilogb(least));
}

// Halfway between two finite values, finite too: (a + b) * 0.5, the plain
// form, unless the sum overflows.
inline double midpoint(double a, double b) {
  const double m = (a + b) * 0.5;
  if (std::isinf(m) && std::isfinite(a) && std::isfinite(b)) return a * 0.5 + b * 0.5;
  return m;
}

}  // namespace detail
}  // namespace modesplit

#endif  // MODESPLIT_ISOTONIC_UNIT_SCALE_H
