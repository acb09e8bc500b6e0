// Internal: the distance of compute_ks fed one value of the second sample at
// a time, so that a window's rebuilt sample need not be stored. Not installed.
#ifndef MODESPLIT_MODESPLIT_KS_DETAIL_H
#define MODESPLIT_MODESPLIT_KS_DETAIL_H

#include <cmath>

namespace modesplit {
namespace detail {

class KsDistance {
 public:
  // samples1 holds N1 values; feed() is then called with samples2[0], [1], ...
  KsDistance(int N1, int N2, const double* samples1)
      : samples1_(samples1), n1_(N1), count1_(N1), count2_(N2) {}

  void feed(double s2) {
    // i only moves forward, and a tie advances it.
    while (i_ + 1 < n1_ && samples1_[i_ + 1] <= s2)
      i_++;
    // Two separate quotients, subtracted: the distance is defined on the
    // rounded fractions, not on (j - i) / N.
    const double d =
        std::fabs(static_cast<double>(j_) / count2_ - static_cast<double>(i_) / count1_);
    if (d > result_) result_ = d;  // a NaN distance never replaces the result
    j_++;
  }

  double result() const { return result_; }

 private:
  const double* samples1_;
  int n1_;
  double count1_;
  double count2_;
  int i_ = 0;
  int j_ = 0;
  double result_ = 0;
};

// The same distance for two samples of the same count c (N1 == N2 == c),
// with a division only where the result can change: at the steps where the
// gap |j - i| is the widest so far or equals it.
//
// Why that gives the same bits: with 0 <= a < c < 2^31, a/c lies in [0, 1),
// so fl(a/c) is within 2^-54 of it, fl(j/c) - fl(i/c) is within 2^-53 of
// (j - i)/c, and rounding the difference (below 1 in magnitude) adds at most
// 2^-54 more. The distance d of a step with gap g is thus within 2^-52 of
// g/c, and a step with gap g + 1 or more has a distance larger by at least
// 1/c - 2^-51 > 0. So d at a gap below the widest can never be the largest,
// and the largest distance, the one that compute_ks returns (its strict
// comparison keeps the first of equal values, and equal values have the same
// bits: no d is NaN or -0), is the largest among the steps of widest gap.
class EqualCountKs {
 public:
  EqualCountKs(int count, const double* samples1) : samples1_(samples1), n_(count), c_(count) {}

  // Returns whether the result grew.
  bool feed(double s2) {
    advance(s2);
    const int gap = j_ > i_ ? j_ - i_ : i_ - j_;
    bool grew = false;
    if (gap >= widest_) {
      const double d = std::fabs(static_cast<double>(j_) / c_ - static_cast<double>(i_) / c_);
      if (gap > widest_) {
        widest_ = gap;
        grew = d > result_;
        result_ = d;
      } else if (d > result_) {
        result_ = d;
        grew = true;
      }
    }
    j_++;
    return grew;
  }

  double result() const { return result_; }

 private:
  // i moves past every next value of samples1 that is at most s2, and stops
  // at the first that is not (a NaN stops it too), as the plain loop does.
  // The values tried four at a time: how many of them i passes is the count
  // of leading comparisons that hold, found without a branch on each. The
  // count is about one per step, and the plain loop mispredicted its end
  // nearly every time.
  void advance(double s2) {
    for (;;) {
      if (i_ + 4 >= n_) {
        while (i_ + 1 < n_ && samples1_[i_ + 1] <= s2)
          i_++;
        return;
      }
      const double* const p = samples1_ + i_;
      const int a1 = p[1] <= s2;
      const int a2 = a1 & (p[2] <= s2);
      const int a3 = a2 & (p[3] <= s2);
      const int a4 = a3 & (p[4] <= s2);
      i_ += a1 + a2 + a3 + a4;
      if (a4 == 0) return;
    }
  }

  const double* samples1_;
  int n_;
  double c_;
  int i_ = 0;
  int j_ = 0;
  int widest_ = 0;
  double result_ = 0;
};

}  // namespace detail
}  // namespace modesplit

#endif  // MODESPLIT_MODESPLIT_KS_DETAIL_H
