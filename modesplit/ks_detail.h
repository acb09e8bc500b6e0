// Internal: the distance of compute_ks over a second sample that is produced
// one value at a time, so that a window's rebuilt sample need not be stored.
// Not installed.
#ifndef MODESPLIT_MODESPLIT_KS_DETAIL_H
#define MODESPLIT_MODESPLIT_KS_DETAIL_H

#include <cmath>

namespace modesplit {
namespace detail {

// next_sample() is called exactly N2 times and yields samples2[0], [1], ...
template <class Next>
double ks_distance(int N1, int N2, const double* samples1, Next&& next_sample) {
  if (N2 <= 0) return 0;
  const double n1 = static_cast<double>(N1);
  const double n2 = static_cast<double>(N2);
  double result = 0;
  int i = 0;
  for (int j = 0; j < N2; j++) {
    const double s2 = next_sample();
    while (i + 1 < N1 && samples1[i + 1] <= s2)
      i++;
    // Two separate quotients, subtracted: the distance is defined on the
    // rounded fractions, not on (j - i) / N.
    const double d = std::fabs(static_cast<double>(j) / n2 - static_cast<double>(i) / n1);
    if (d > result) result = d;
  }
  return result;
}

}  // namespace detail
}  // namespace modesplit

#endif  // MODESPLIT_MODESPLIT_KS_DETAIL_H
