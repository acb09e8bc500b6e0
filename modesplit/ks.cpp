#include "modesplit/ks.h"

#include "modesplit/ks_detail.h"

namespace modesplit {

double compute_ks(int N1, int N2, const double* samples1, const double* samples2) {
  int j = 0;
  return detail::ks_distance(N1, N2, samples1, [&] { return samples2[j++]; });
}

}  // namespace modesplit
