// The peak of an up-down fit as exact arithmetic chooses it: the first index
// of least exact score, a score being the exact sum of squared deviations
// of the blocks that the fits' two passes pool (the pooling decided by the
// passes' own comparisons of their means, in doubles). A test reference,
// never used by the library.
//
// Every double is an integer times 2^e0, e0 the least exponent among the
// points, so a block's error times its count W is the integer
// W * sum(Y^2) - (sum Y)^2, in big integers (BigInt below, no outside
// library); a score is a sum of such quotients by small counts, kept as its
// integer part and a fraction. Up to kAllExact points every candidate is
// scored exactly; above, the scores formed as the fits' accurate fallback
// forms them pick the candidates within a relative 1e-8 of the least, and
// those are scored exactly.
#ifndef MODESPLIT_TESTS_SUPPORT_EXACT_PEAK_H
#define MODESPLIT_TESTS_SUPPORT_EXACT_PEAK_H

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "support/reference_fits.h"

namespace modesplit {
namespace test_support {

// Signed integers of any size: sign and magnitude, 32-bit limbs, least
// significant first, no leading zero limbs (zero is empty and not negative).
class BigInt {
 public:
  BigInt() = default;
  explicit BigInt(std::int64_t v) {
    negative_ = v < 0;
    std::uint64_t m = negative_ ? 0 - static_cast<std::uint64_t>(v) : static_cast<std::uint64_t>(v);
    while (m) {
      limbs_.push_back(static_cast<std::uint32_t>(m));
      m >>= 32;
    }
  }
  // m * 2^shift for a non-negative shift.
  static BigInt shifted(std::int64_t m, int shift) {
    BigInt r(m);
    r.shift_left(shift);
    return r;
  }

  bool zero() const { return limbs_.empty(); }
  bool negative() const { return negative_; }

  friend BigInt operator+(const BigInt& a, const BigInt& b) {
    if (a.negative_ == b.negative_) return with_sign(add_mag(a.limbs_, b.limbs_), a.negative_);
    const int c = cmp_mag(a.limbs_, b.limbs_);
    if (c == 0) return BigInt();
    if (c > 0) return with_sign(sub_mag(a.limbs_, b.limbs_), a.negative_);
    return with_sign(sub_mag(b.limbs_, a.limbs_), b.negative_);
  }
  friend BigInt operator-(const BigInt& a, const BigInt& b) { return a + negated(b); }
  friend BigInt operator*(const BigInt& a, const BigInt& b) {
    std::vector<std::uint32_t> r(a.limbs_.size() + b.limbs_.size(), 0);
    for (std::size_t i = 0; i < a.limbs_.size(); i++) {
      std::uint64_t carry = 0;
      for (std::size_t j = 0; j < b.limbs_.size(); j++) {
        const std::uint64_t t =
            static_cast<std::uint64_t>(a.limbs_[i]) * b.limbs_[j] + r[i + j] + carry;
        r[i + j] = static_cast<std::uint32_t>(t);
        carry = t >> 32;
      }
      r[i + b.limbs_.size()] = static_cast<std::uint32_t>(carry);
    }
    return with_sign(std::move(r), a.negative_ != b.negative_);
  }
  // Floor division by a positive d < 2^32 for a non-negative value; the
  // remainder goes to `rem`.
  BigInt divided(std::uint32_t d, std::uint32_t& rem) const {
    std::vector<std::uint32_t> q(limbs_.size());
    std::uint64_t r = 0;
    for (std::size_t i = limbs_.size(); i-- > 0;) {
      const std::uint64_t cur = (r << 32) | limbs_[i];
      q[i] = static_cast<std::uint32_t>(cur / d);
      r = cur % d;
    }
    rem = static_cast<std::uint32_t>(r);
    return with_sign(std::move(q), false);
  }
  friend int compare(const BigInt& a, const BigInt& b) {
    if (a.negative_ != b.negative_) return a.negative_ ? -1 : 1;
    const int c = cmp_mag(a.limbs_, b.limbs_);
    return a.negative_ ? -c : c;
  }

 private:
  static BigInt negated(BigInt b) {
    if (!b.zero()) b.negative_ = !b.negative_;
    return b;
  }
  static BigInt with_sign(std::vector<std::uint32_t> m, bool negative) {
    while (!m.empty() && m.back() == 0)
      m.pop_back();
    BigInt r;
    r.limbs_ = std::move(m);
    r.negative_ = negative && !r.limbs_.empty();
    return r;
  }
  void shift_left(int shift) {
    if (zero()) return;
    std::vector<std::uint32_t> r(static_cast<std::size_t>(shift / 32), 0);
    const int bits = shift % 32;
    std::uint32_t carry = 0;
    for (std::uint32_t l : limbs_) {
      r.push_back(bits ? (l << bits) | carry : l);
      carry = bits ? l >> (32 - bits) : 0;
    }
    r.push_back(carry);
    *this = with_sign(std::move(r), negative_);
  }
  static int cmp_mag(const std::vector<std::uint32_t>& a, const std::vector<std::uint32_t>& b) {
    if (a.size() != b.size()) return a.size() < b.size() ? -1 : 1;
    for (std::size_t i = a.size(); i-- > 0;)
      if (a[i] != b[i]) return a[i] < b[i] ? -1 : 1;
    return 0;
  }
  static std::vector<std::uint32_t> add_mag(const std::vector<std::uint32_t>& a,
                                            const std::vector<std::uint32_t>& b) {
    std::vector<std::uint32_t> r(std::max(a.size(), b.size()) + 1, 0);
    std::uint64_t carry = 0;
    for (std::size_t i = 0; i + 1 < r.size(); i++) {
      const std::uint64_t t = carry + (i < a.size() ? a[i] : 0) + (i < b.size() ? b[i] : 0);
      r[i] = static_cast<std::uint32_t>(t);
      carry = t >> 32;
    }
    r.back() = static_cast<std::uint32_t>(carry);
    return r;
  }
  // |a| - |b| for |a| > |b|.
  static std::vector<std::uint32_t> sub_mag(const std::vector<std::uint32_t>& a,
                                            const std::vector<std::uint32_t>& b) {
    std::vector<std::uint32_t> r(a.size());
    std::int64_t borrow = 0;
    for (std::size_t i = 0; i < a.size(); i++) {
      std::int64_t t = static_cast<std::int64_t>(a[i]) - (i < b.size() ? b[i] : 0) - borrow;
      borrow = t < 0;
      if (t < 0) t += std::int64_t{1} << 32;
      r[i] = static_cast<std::uint32_t>(t);
    }
    return r;
  }

  std::vector<std::uint32_t> limbs_;
  bool negative_ = false;
};

// A sum of non-negative quotients P / W with small W: the integer parts in
// `whole`, the remainders in the fraction num / den (den the product of the
// counts, never reduced).
struct ExactScore {
  BigInt whole, num, den{1};

  void add(const BigInt& p, std::uint32_t w) {
    std::uint32_t r = 0;
    whole = whole + p.divided(w, r);
    num = num * BigInt(w) + BigInt(r) * den;
    den = den * BigInt(w);
  }
  friend int compare(const ExactScore& a, const ExactScore& b) {
    const BigInt lhs = (a.whole - b.whole) * a.den * b.den + a.num * b.den;
    return compare(lhs, b.num * a.den);
  }
};

constexpr int kAllExact = 300;

// The exact up-down peak of n >= 1 finite points y.
inline int exact_peak(int n, const double* y) {
  // The block structure of both passes, from their means in doubles.
  auto firsts = [n](const std::vector<double>& v) {
    std::vector<int> first(n), start(n);
    std::vector<double> W(n), S(n);
    int top = 0;
    start[0] = 0;
    W[0] = 1;
    S[0] = v[0];
    first[0] = 0;
    for (int j = 1; j < n; j++) {
      top++;
      start[top] = j;
      W[top] = 1;
      S[top] = v[j];
      while (top > 0 && !(S[top] / W[top] > S[top - 1] / W[top - 1])) {
        W[top - 1] += W[top];
        S[top - 1] += S[top];
        top--;
      }
      first[j] = start[top];
    }
    return first;
  };
  std::vector<double> fwd(y, y + n), rev(n);
  for (int j = 0; j < n; j++)
    rev[j] = y[n - 1 - j];
  const std::vector<int> ff = firsts(fwd), rf = firsts(rev);

  // y_j = Y_j * 2^e0 exactly, and prefix sums of Y and Y^2.
  int e0 = 0;
  bool any = false;
  for (int j = 0; j < n; j++) {
    if (y[j] == 0) continue;
    int e;
    std::frexp(y[j], &e);
    e0 = any ? std::min(e0, e - 53) : e - 53;
    any = true;
  }
  std::vector<BigInt> sy(n + 1), syy(n + 1);
  for (int j = 0; j < n; j++) {
    int e;
    const double m = std::frexp(y[j], &e);
    const auto mant = static_cast<std::int64_t>(std::ldexp(m, 53));
    const BigInt Y = y[j] == 0 ? BigInt() : BigInt::shifted(mant, e - 53 - e0);
    sy[j + 1] = sy[j] + Y;
    syy[j + 1] = syy[j] + Y * Y;
  }
  auto block = [&](ExactScore& s, int a, int b) {  // points a..b
    const std::uint32_t w = static_cast<std::uint32_t>(b - a + 1);
    const BigInt sum = sy[b + 1] - sy[a];
    s.add(BigInt(w) * (syy[b + 1] - syy[a]) - sum * sum, w);
  };
  auto score = [&](int k) {
    ExactScore s;
    for (int t = k; t >= 0; t = ff[t] - 1)
      block(s, ff[t], t);
    for (int t = n - 1 - k; t >= 0; t = rf[t] - 1)
      block(s, n - 1 - t, n - 1 - rf[t]);
    return s;
  };

  std::vector<int> candidates;
  if (n <= kAllExact) {
    for (int k = 0; k < n; k++)
      candidates.push_back(k);
  } else {
    auto f = reference::accurate_errors(n, fwd.data(), nullptr);
    auto r = reference::accurate_errors(n, rev.data(), nullptr);
    std::vector<double> approx(n);
    double least = INFINITY;
    for (int k = 0; k < n; k++) {
      const auto s = detail::DoubleDouble::sum(f[k], r[n - 1 - k]);
      approx[k] = s.hi;
      least = std::min(least, s.hi);
    }
    for (int k = 0; k < n; k++)
      if (approx[k] <= least + 1e-8 * std::fabs(least) + 1e-300) candidates.push_back(k);
  }
  int peak = candidates[0];
  ExactScore best = score(peak);
  for (std::size_t c = 1; c < candidates.size(); c++) {
    const ExactScore s = score(candidates[c]);
    if (compare(s, best) < 0) {
      best = s;
      peak = candidates[c];
    }
  }
  return peak;
}

// The reference fits' peak rule (reference::peak_rule) that exact_peak
// decides, for unweighted points; weighted ones keep the default rule.
inline int exact_rule(int N, const double* values, const double* weights, const double* ferr,
                      const double* rerr, int peak) {
  if (weights != nullptr) return reference::certain_peak(N, values, weights, ferr, rerr, peak);
  return exact_peak(N, values);
}

// Puts exact_rule in place for its lifetime.
class ExactPeaks {
 public:
  ExactPeaks() : saved_(reference::peak_rule()) { reference::peak_rule() = exact_rule; }
  ~ExactPeaks() { reference::peak_rule() = saved_; }
  ExactPeaks(const ExactPeaks&) = delete;
  ExactPeaks& operator=(const ExactPeaks&) = delete;

 private:
  reference::PeakRule saved_;
};

}  // namespace test_support
}  // namespace modesplit

#endif  // MODESPLIT_TESTS_SUPPORT_EXACT_PEAK_H
