// An input on which the exact quicksort scheme takes quadratic time, built by
// running the scheme itself on item numbers against a comparison that decides
// the values as late as it can. Every item starts undecided, above every
// decided value; when two undecided items meet, the one that keeps being
// compared (the pivot, in practice) is given the next smallest value, so each
// partition splits off as few items as possible. The scheme is deterministic
// and only sees comparison results, so sorting the decided values afterwards
// repeats exactly the same comparisons. Shared by the tests and the benchmark.
#ifndef MODESPLIT_TESTS_MODESPLIT_QUICK_SORT_ADVERSARY_H
#define MODESPLIT_TESTS_MODESPLIT_QUICK_SORT_ADVERSARY_H

#include <limits>
#include <numeric>
#include <vector>

#include "modesplit/sort_detail.h"

namespace modesplit {
namespace test {

// N values (small integers) with a NaN at nan_index (none when it is outside
// [0, N)). The NaN is part of the game: it compares false with everything, as
// it will in the real sort, and is never given a value.
inline std::vector<double> quick_sort_adversary(int N, int nan_index) {
  const int undecided = N;  // above every decided value, 0 .. N-1
  std::vector<int> value(static_cast<std::size_t>(N), undecided);
  int next = 0;
  int candidate = -1;
  auto greater = [&](int x, int y) {
    if (x == nan_index || y == nan_index) return false;
    int& vx = value[static_cast<std::size_t>(x)];
    int& vy = value[static_cast<std::size_t>(y)];
    if (vx == undecided && vy == undecided) (x == candidate ? vx : vy) = next++;
    if (vx == undecided) {
      candidate = x;
    } else if (vy == undecided) {
      candidate = y;
    }
    return vx > vy;
  };
  std::vector<int> items(static_cast<std::size_t>(N));
  std::iota(items.begin(), items.end(), 0);
  detail::NoDepth depth;
  detail::quick_sort_scheme(items.data(), N, greater, depth);

  std::vector<double> values(static_cast<std::size_t>(N));
  for (int i = 0; i < N; i++) {
    values[static_cast<std::size_t>(i)] =
        i == nan_index ? std::numeric_limits<double>::quiet_NaN()
                       : static_cast<double>(value[static_cast<std::size_t>(i)]);
  }
  return values;
}

}  // namespace test
}  // namespace modesplit

#endif  // MODESPLIT_TESTS_MODESPLIT_QUICK_SORT_ADVERSARY_H
