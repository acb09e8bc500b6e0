// Internal: the sort with caller-provided scratch, so that `modesplit` can
// size its work memory once per call; its radix fast path on its own; and the
// exact quicksort scheme over any element type, so that tests can drive the
// very code the library runs with other comparisons and count its recursion.
// Not installed.
#ifndef MODESPLIT_MODESPLIT_SORT_DETAIL_H
#define MODESPLIT_MODESPLIT_SORT_DETAIL_H

namespace modesplit {
namespace detail {

// Same result as sort(N, sorted, values); `scratch` holds at least N doubles
// and is overwritten. None of the three arrays may overlap.
void sort_into(int N, double* sorted, const double* values, double* scratch);

// The fast path of sort_into: an LSD radix sort over the bit patterns. It sorts
// and returns true only when every correct ascending sort gives the same bits,
// that is when `values` holds no NaN and not both +0.0 and -0.0; otherwise it
// returns false having written nothing. Any N is accepted; N <= 0 does nothing.
// Cost: one counting read of `values`, then one scatter pass per 8-bit digit
// that is not the same in every value (at most eight), using `scratch` (N
// doubles) when there are two or more. Input made of an ascending and a
// descending run, in either order (sorted and reversed input among it), is
// merged in one pass straight after the counting read instead.
bool radix_sort_into(int N, double* sorted, const double* values, double* scratch);

// Recursion depth counters for quick_sort_scheme: the library's does nothing.
struct NoDepth {
  void enter() {}
  void leave() {}
};
struct MaxDepth {
  int current = 0;
  int deepest = 0;
  void enter() {
    if (++current > deepest) deepest = current;
  }
  void leave() { --current; }
};

// The exact scheme: a middle-pivot quicksort in which `greater(a, b)` stands
// for a > b. quick_sort is this over doubles with the built-in comparison.
template <class T, class Greater, class Depth>
void quick_sort_scheme(T* values, int N, Greater& greater, Depth& depth) {
  depth.enter();
  // Recurse into the smaller part and loop over the larger one: the parts are
  // disjoint, so the order of the two recursive sorts cannot change the
  // result, and each nested call gets at most half of its caller's values, so
  // the depth stays at most log2(N) + 1 on any input.
  while (N >= 2) {
    const T pivot = values[N / 2];
    int i = 0;
    int j = N - 1;
    for (;;) {
      // Both scans stop at the pivot's own value, at a value that the other
      // scan swapped in, and at NaN (every comparison with it is false), so
      // neither can leave the array.
      while (greater(pivot, values[i]))
        i++;
      while (greater(values[j], pivot))
        j--;
      if (j <= i) break;
      const T t = values[i];
      values[i] = values[j];
      values[j] = t;
      i++;
      j--;
    }
    // 1 <= i <= N-1: both parts are smaller than N.
    if (i <= N - i) {
      quick_sort_scheme(values, i, greater, depth);
      values += i;
      N -= i;
    } else {
      quick_sort_scheme(values + i, N - i, greater, depth);
      N = i;
    }
  }
  depth.leave();
}

}  // namespace detail
}  // namespace modesplit

#endif  // MODESPLIT_MODESPLIT_SORT_DETAIL_H
