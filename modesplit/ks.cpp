/*
 * Streams the second sample through an accumulator that scans the first.
 */
#include "modesplit/ks.h"

#include "modesplit/ks_detail.h"

namespace modesplit {

double compute_ks(int N1, int N2, const double* samples1, const double* samples2) {
  detail::KsDistance ks(N1, N2, samples1);
  // Feed in ascending order: the accumulator's i never moves back.
  for (int j = 0; j < N2; j++)
    ks.feed(samples2[j]);
  return ks.result();
}

}  // namespace modesplit
