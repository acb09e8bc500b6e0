// Calls the installed cut-point test on a sample of two tight groups, which
// also needs the isotonic fits to arrive through the package's link
// interface. Exits 0 when the cut falls in the gap.
#include <cstdio>

#include "modesplit/modesplit.h"

int main() {
  const double samples[] = {1, 2, 3, 4, 5, 6, 7, 8, 20, 21, 22, 23, 24, 25, 26, 27};
  const int n = static_cast<int>(sizeof samples / sizeof samples[0]);
  double cut = -1;
  const int found = modesplit::modesplit(n, &cut, samples, 1.0);
  std::printf("modesplit: found %d, cut point %.17g\n", found, cut);
  return found == 1 && cut == 14.0 ? 0 : 1;
}
