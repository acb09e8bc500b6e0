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

}  // namespace detail
}  // namespace modesplit

#endif  // MODESPLIT_MODESPLIT_KS_DETAIL_H
