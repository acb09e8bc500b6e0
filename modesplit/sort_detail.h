// Internal: the sort with caller-provided scratch, so that `modesplit` can
// size its work memory once per call; its two fast paths on their own (a
// comparison sort, and a radix sort for the largest inputs); and the two
// comparison sorts over any element type, so that tests can drive the very
// code the library runs with other comparisons, count its comparisons and its
// recursion. Not installed.
#ifndef MODESPLIT_MODESPLIT_SORT_DETAIL_H
#define MODESPLIT_MODESPLIT_SORT_DETAIL_H

#include <cstddef>
#include <utility>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace modesplit {
namespace detail {

// From this many values the radix passes are used, below it the comparison
// sort. On distinct samples (bench_sort's BM_ComparisonPath and
// BM_RadixPath, normal values, scratch kept for the run) the comparison sort
// took 0.22x to 0.26x the time of std::sort from 10^2 to 3*10^7 values, the
// radix sort 0.55x at 10^3, 0.34x at 10^6, 0.30x at 10^7 and 0.28x at
// 3*10^7, still falling; uniform, two-group, few-distinct and wide-exponent
// samples gave the same order from 10^4 to 10^6. Beyond the sizes measured,
// the radix sort keeps its linear cost.
constexpr int kRadixMinSize = 1 << 25;

// Same result as sort(N, sorted, values); `scratch` holds at least N doubles
// (it may be null below kRadixMinSize, where it is not used) and is
// overwritten. None of the three arrays may overlap. Returns true when a fast
// path sorted, so that the copy holds no NaN and ascends; false when the exact
// scheme did, whose copy may hold NaN with other values out of order around it.
bool sort_into(int N, double* sorted, const double* values, double* scratch);

// The same with the radix passes from `radix_min_size` values instead, so
// that tests can send any input through either path.
bool sort_into(int N, double* sorted, const double* values, double* scratch, int radix_min_size);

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

// The fast path of sort_into below kRadixMinSize: copies values[0..N-1] into
// sorted[0..N-1], noting on the way whether the values hold a NaN or both +0.0
// and -0.0. Without either, it sorts the copy in place (intro_sort) and
// returns true; otherwise it returns false leaving the plain copy, for the
// exact scheme to sort. Any N is accepted; N <= 0 does nothing. Allocates
// nothing: `values` and `sorted` must not overlap.
bool comparison_sort_into(int N, double* sorted, const double* values);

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
// and not both +0.0 and -0.0). The partitioning loop and the networks that
// sort the leaves are free of data-dependent branches (the networks for
// doubles under DoubleLess, by minimum and maximum), so that random input
// costs no mispredictions there: on random doubles the leaves took half the
// time when they were insertion sorts.

// Ranges of at most this many values are sorted by a sorting network
// (measured on distinct normal samples: leaves of 8 and 12 are slower, 24
// and 32 hardly faster for twice and four times the code).
constexpr int kIntroSortLeafSize = 16;
// From this many values, the pivot is the median of three medians of three.
constexpr int kIntroSortNintherSize = 128;

// The ascending order of doubles without NaN; with it, intro_sort's
// exchanges compile to a minimum and a maximum instead of a compare and
// branch.
struct DoubleLess {
  bool operator()(double a, double b) const { return a < b; }
};

// Puts the smaller of lo and hi in lo and the other in hi, by selects.
template <class T, class Less>
void intro_sort_exchange(T& lo, T& hi, Less& less) {
  const T x = lo;
  const T y = hi;
  const bool swap = less(y, x);
  lo = swap ? y : x;
  hi = swap ? x : y;
}

#if defined(__SSE2__)
// The same for doubles, where the compiler would otherwise branch. minsd
// gives y < x ? y : x, and maxsd y > x ? y : x: on equal values they return
// x, which has the same bits as y wherever intro_sort is exact.
inline void intro_sort_exchange(double& lo, double& hi, DoubleLess&) {
  const __m128d x = _mm_set_sd(lo);
  const __m128d y = _mm_set_sd(hi);
  lo = _mm_cvtsd_f64(_mm_min_sd(y, x));
  hi = _mm_cvtsd_f64(_mm_max_sd(y, x));
}
#endif

// The comparators of Batcher's odd-even merge sorting network on n inputs,
// in order: comparator c puts the smaller of values first[c] and second[c]
// (first < second) first. Built for any n, not only powers of two.
struct SortingNetwork {
  static constexpr int kMaxComparators = 63;  // at n = 16
  int count = 0;
  int first[kMaxComparators] = {};
  int second[kMaxComparators] = {};
};

constexpr SortingNetwork batcher_network(int n) {
  SortingNetwork network;
  for (int p = 1; p < n; p += p) {
    for (int k = p; k >= 1; k /= 2) {
      for (int j = k % p; j + k < n; j += 2 * k) {
        for (int i = 0; i < k && i + j + k < n; i++) {
          if ((i + j) / (2 * p) == (i + j + k) / (2 * p)) {
            network.first[network.count] = i + j;
            network.second[network.count] = i + j + k;
            network.count++;
          }
        }
      }
    }
  }
  return network;
}

template <int n>
struct NetworkOf {
  static constexpr SortingNetwork kNetwork = batcher_network(n);
};

// v[0..n) ascending through the network, unrolled over a local copy, so that
// the values stay in registers and no exchange depends on a branch.
template <int n, class T, class Less, std::size_t... c>
void intro_sort_network(T* v, Less& less, std::index_sequence<c...>) {
  T a[n];
  for (int i = 0; i < n; i++)
    a[i] = v[i];
  (intro_sort_exchange(a[NetworkOf<n>::kNetwork.first[c]], a[NetworkOf<n>::kNetwork.second[c]],
                       less),
   ...);
  for (int i = 0; i < n; i++)
    v[i] = a[i];
}

template <int n, class T, class Less>
void intro_sort_network(T* v, Less& less) {
  constexpr std::size_t comparators = static_cast<std::size_t>(NetworkOf<n>::kNetwork.count);
  intro_sort_network<n>(v, less, std::make_index_sequence<comparators>());
}

// v[0..n) ascending, for n <= kIntroSortLeafSize.
template <class T, class Less>
void intro_sort_leaf(T* v, int n, Less& less) {
  static_assert(kIntroSortLeafSize == 16, "one case per leaf size");
  switch (n) {
    case 2:
      intro_sort_network<2>(v, less);
      break;
    case 3:
      intro_sort_network<3>(v, less);
      break;
    case 4:
      intro_sort_network<4>(v, less);
      break;
    case 5:
      intro_sort_network<5>(v, less);
      break;
    case 6:
      intro_sort_network<6>(v, less);
      break;
    case 7:
      intro_sort_network<7>(v, less);
      break;
    case 8:
      intro_sort_network<8>(v, less);
      break;
    case 9:
      intro_sort_network<9>(v, less);
      break;
    case 10:
      intro_sort_network<10>(v, less);
      break;
    case 11:
      intro_sort_network<11>(v, less);
      break;
    case 12:
      intro_sort_network<12>(v, less);
      break;
    case 13:
      intro_sort_network<13>(v, less);
      break;
    case 14:
      intro_sort_network<14>(v, less);
      break;
    case 15:
      intro_sort_network<15>(v, less);
      break;
    case 16:
      intro_sort_network<16>(v, less);
      break;
    default:
      break;  // 0 or 1 value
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

template <class T, class Less>
void intro_sort_order3(T* v, int a, int b, int c, Less& less) {
  intro_sort_exchange(v[a], v[b], less);
  intro_sort_exchange(v[b], v[c], less);
  intro_sort_exchange(v[a], v[b], less);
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
      const int k =
          intro_sort_partition(v, n, [&less, pivot](const T& x) { return !less(pivot, x); });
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
  intro_sort_leaf(v, n, less);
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
