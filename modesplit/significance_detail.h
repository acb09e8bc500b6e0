// Internal: how the null table is made and read, shared by the library and
// the program that builds the table. Not installed.
#ifndef MODESPLIT_MODESPLIT_SIGNIFICANCE_DETAIL_H
#define MODESPLIT_MODESPLIT_SIGNIFICANCE_DETAIL_H

#include <cmath>
#include <cstddef>

namespace modesplit {
namespace detail {

// Two statistics this close are one value of the statistic's lattice reached
// by two windows (k/sqrt(c) for window sizes c and 4c, say), which rounding
// may leave a few units in the last place apart. Distinct lattice values lie
// much further apart for every N the table holds.
// An infinity is the same only as itself.
inline bool same_statistic(double a, double b) {
  if (a == b) return true;
  const double gap = std::fabs(a - b);
  return gap <= 1e-12 * std::fmax(std::fabs(a), std::fabs(b)) && !std::isinf(gap);
}

}  // namespace detail
}  // namespace modesplit

#endif  // MODESPLIT_MODESPLIT_SIGNIFICANCE_DETAIL_H
