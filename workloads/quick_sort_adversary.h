// Inputs on which a comparison sort does as badly as its pivots allow, built
// by running the sort itself on item numbers against comparisons that decide
// the values as late as they can. Every item starts undecided, above every
// decided value; when two undecided items meet, the one that keeps being
// compared (the pivot, in practice) is given the next smallest value, so each
// partition splits off as few items as possible. A sort that only sees
// comparison results repeats exactly the same comparisons on the decided
// values afterwards: items still undecided at the end were only ever compared
// with decided ones, which they exceed whatever value they are then given.
// Shared by the sort tests and the sort benchmark.
#ifndef MODESPLIT_WORKLOADS_QUICK_SORT_ADVERSARY_H
#define MODESPLIT_WORKLOADS_QUICK_SORT_ADVERSARY_H

#include <limits>
#include <numeric>
#include <vector>

#include "modesplit/sort_detail.h"

namespace modesplit {
namespace workloads {

// The values of N items, decided as they are compared. The item nan_index
// (none when it is outside [0, N)) plays a NaN: it compares false with
// everything and is never given a value.
class LazyValues {
 public:
  LazyValues(int N, int nan_index)
      : nan_index_(nan_index), undecided_(N), value_(static_cast<std::size_t>(N), N) {}

  bool less(int x, int y) { return compare(x, y, false); }
  bool greater(int x, int y) { return compare(x, y, true); }

  long long comparisons() const { return comparisons_; }
  // The value of item i so far: N while it is undecided.
  int value(int i) const { return value_[static_cast<std::size_t>(i)]; }

  // Every item's value as a double, NaN at nan_index; undecided items keep N.
  std::vector<double> values() const {
    std::vector<double> out(value_.size());
    for (std::size_t i = 0; i < out.size(); i++) {
      out[i] = static_cast<int>(i) == nan_index_ ? std::numeric_limits<double>::quiet_NaN()
                                                 : static_cast<double>(value_[i]);
    }
    return out;
  }

 private:
  bool compare(int x, int y, bool greater) {
    comparisons_++;
    if (x == nan_index_ || y == nan_index_) return false;
    int& vx = value_[static_cast<std::size_t>(x)];
    int& vy = value_[static_cast<std::size_t>(y)];
    if (vx == undecided_ && vy == undecided_) (x == candidate_ ? vx : vy) = next_++;
    if (vx == undecided_) {
      candidate_ = x;
    } else if (vy == undecided_) {
      candidate_ = y;
    }
    return greater ? vx > vy : vx < vy;
  }

  int nan_index_;
  int undecided_;  // above every decided value, 0 .. N-1
  std::vector<int> value_;
  int next_ = 0;
  int candidate_ = -1;
  long long comparisons_ = 0;
};

// The item numbers 0 .. N-1, to be sorted against a LazyValues.
inline std::vector<int> item_numbers(int N) {
  std::vector<int> items(static_cast<std::size_t>(N));
  std::iota(items.begin(), items.end(), 0);
  return items;
}

// N values (small integers) on which the exact quicksort scheme takes
// quadratic time, with a NaN at nan_index (none when it is outside [0, N)).
// The NaN is part of the game, as it will be in the real sort.
inline std::vector<double> quick_sort_adversary(int N, int nan_index) {
  LazyValues lazy(N, nan_index);
  auto greater = [&lazy](int x, int y) { return lazy.greater(x, y); };
  std::vector<int> items = item_numbers(N);
  detail::NoDepth depth;
  detail::quick_sort_scheme(items.data(), N, greater, depth);
  return lazy.values();
}

}  // namespace workloads
}  // namespace modesplit

#endif  // MODESPLIT_WORKLOADS_QUICK_SORT_ADVERSARY_H
