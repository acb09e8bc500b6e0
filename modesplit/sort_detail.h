// Internal: the sort with caller-provided scratch, so that `modesplit` can
// size its work memory once per call; its two fast paths on their own (a
// comparison sort for small inputs, a radix sort for large ones); and the two
// comparison sorts over any element type, so that tests can drive the very
// code the library runs with other comparisons, count its comparisons and its
// recursion. Not installed.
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

// The fast path of sort_into for small inputs: copies values[0..N-1] into
// sorted[0..N-1], noting on the way whether the values hold a NaN or both +0.0
// and -0.0. Without either, it sorts the copy in place (intro_sort) and
// returns true; otherwise it returns false leaving the plain copy, for the
// exact scheme to sort. Any N is accepted; N <= 0 does nothing. Allocates
// nothing: `values` and `sorted` must not overlap.
bool small_sort_into(int N, double* sorted, const double* values);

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

// ---------------------------------------------------------------------------
// The fast comparison sort: an introsort for a strict weak order `less`, such
// as < over doubles without NaN. Values that compare equal may come out in any
// order, so it is exact only where equal values are equal bit patterns (no NaN,
// and not both +0.0 and -0.0). Every loop that partitions is free of
// data-dependent branches, so that random input costs no mispredictions there.

// Below this many values, insertion sort (measured: 12 to 24 differ little).
constexpr int kIntroSortLeafSize = 16;
// From this many values, the pivot is the median of three medians of three.
constexpr int kIntroSortNintherSize = 128;

// v[0..n) ascending by insertion. With `bounded`, v[-1] is known not to be
// greater than any of them, which ends every scan without an index check.
template <bool bounded, class T, class Less>
void intro_sort_insertion(T* v, int n, Less& less) {
  for (int i = 1; i < n; i++) {
    const T x = v[i];
    int j = i;
    if (bounded) {
      for (; less(x, v[j - 1]); j--)
        v[j] = v[j - 1];
    } else {
      for (; j > 0 && less(x, v[j - 1]); j--)
        v[j] = v[j - 1];
    }
    v[j] = x;
  }
}

template <class T, class Less>
void intro_sort_sift_down(T* v, int n, int root, Less& less) {
  const T x = v[root];
  for (;;) {
    int child = 2 * root + 1;
    if (child >= n) break;
    if (child + 1 < n && less(v[child], v[child + 1])) child++;
    if (!less(x, v[child])) break;
    v[root] = v[child];
    root = child;
  }
  v[root] = x;
}

// The fallback that bounds the cost at N log N whatever the pivots do.
template <class T, class Less>
void intro_sort_heap(T* v, int n, Less& less) {
  for (int i = n / 2 - 1; i >= 0; i--)
    intro_sort_sift_down(v, n, i, less);
  for (int end = n - 1; end > 0; end--) {
    const T top = v[0];
    v[0] = v[end];
    v[end] = top;
    intro_sort_sift_down(v, end, 0, less);
  }
}

// Puts the smaller of v[a] and v[b] in v[a], by selects rather than a branch.
template <class T, class Less>
void intro_sort_order2(T* v, int a, int b, Less& less) {
  const T x = v[a];
  const T y = v[b];
  const bool swap = less(y, x);
  v[a] = swap ? y : x;
  v[b] = swap ? x : y;
}

template <class T, class Less>
void intro_sort_order3(T* v, int a, int b, int c, Less& less) {
  intro_sort_order2(v, a, b, less);
  intro_sort_order2(v, b, c, less);
  intro_sort_order2(v, a, b, less);
}

// Leaves the pivot in v[0]: the median of the first, middle and last values,
// or for larger n the median of three such medians.
template <class T, class Less>
void intro_sort_pivot(T* v, int n, Less& less) {
  const int h = n / 2;
  if (n >= kIntroSortNintherSize) {
    intro_sort_order3(v, 0, h, n - 1, less);
    intro_sort_order3(v, 1, h - 1, n - 2, less);
    intro_sort_order3(v, 2, h + 1, n - 3, less);
    intro_sort_order3(v, h - 1, h, h + 1, less);
  } else {
    intro_sort_order3(v, 0, h, n - 1, less);
  }
  const T t = v[0];
  v[0] = v[h];
  v[h] = t;
}

// With the pivot in v[0], moves the values that go_left(x) accepts before it
// and the others after it; returns the pivot's new index. Branch-free: every
// value is written to the boundary and the boundary's value to its place, and
// the boundary moves on only when the value belongs on the left.
template <class T, class GoesLeft>
int intro_sort_partition(T* v, int n, GoesLeft go_left) {
  const T pivot = v[0];
  int b = 1;
  for (int i = 1; i < n; i++) {
    const T x = v[i];
    const bool left = go_left(x);
    v[i] = v[b];
    v[b] = x;
    b += left;
  }
  b--;
  v[0] = v[b];
  v[b] = pivot;
  return b;
}

// Sorts v[0..n). `bounded` says that v[-1] exists and is not greater than any
// of them; `budget` is how many more partition levels are allowed before the
// rest goes to heap sort (2 log2 N from the top). Recursion goes into the
// smaller part, so it nests at most log2 N deep.
template <class T, class Less>
void intro_sort_loop(T* v, int n, Less& less, int budget, bool bounded) {
  while (n > kIntroSortLeafSize) {
    if (budget-- <= 0) {
      intro_sort_heap(v, n, less);
      return;
    }
    intro_sort_pivot(v, n, less);
    const T pivot = v[0];
    if (bounded && !less(v[-1], pivot)) {
      // The pivot equals the value before the range, which is not above any
      // value in it: everything not above the pivot equals it and is in place
      // once moved to the left. Runs of equal values cost one pass each.
      const int k = intro_sort_partition(v, n, [&less, pivot](const T& x) { return !less(pivot, x); });
      v += k + 1;
      n -= k + 1;
      continue;
    }
    const int k = intro_sort_partition(v, n, [&less, pivot](const T& x) { return less(x, pivot); });
    // v[0..k) is below the pivot, v[k] is the pivot, v[k+1..n) is not below.
    if (k < n - 1 - k) {
      intro_sort_loop(v, k, less, budget, bounded);
      v += k + 1;
      n -= k + 1;
      bounded = true;
    } else {
      intro_sort_loop(v + k + 1, n - 1 - k, less, budget, true);
      n = k;
    }
  }
  if (bounded) {
    intro_sort_insertion<true>(v, n, less);
  } else {
    intro_sort_insertion<false>(v, n, less);
  }
}

// The levels allowed before heap sort: 2 floor(log2 N).
inline int intro_sort_budget(int N) {
  int levels = 0;
  for (int n = N; n > 1; n >>= 1)
    levels++;
  return 2 * levels;
}

// Sorts values[0..N-1] ascending by `less`; N <= 1 does nothing.
template <class T, class Less>
void intro_sort(T* values, int N, Less& less) {
  intro_sort_loop(values, N, less, intro_sort_budget(N), false);
}

}  // namespace detail
}  // namespace modesplit

#endif  // MODESPLIT_MODESPLIT_SORT_DETAIL_H
