#include "modesplit/sort.h"

#include <cstring>
#include <memory>

#include "modesplit/sort_detail.h"

#if defined(__FAST_MATH__)
#error "modesplit must not be built with -ffast-math: results are defined bit for bit"
#endif

namespace modesplit {

void quick_sort(double* values, int N) {
  // Recurse into the smaller part and loop over the larger one: the parts are
  // disjoint, so the order of the two recursive sorts cannot change the result,
  // and the stack depth stays below log2(N) on any input.
  while (N >= 2) {
    const double pivot = values[N / 2];
    int i = 0;
    int j = N - 1;
    for (;;) {
      // Both scans stop at the pivot's own value and at NaN (every comparison
      // with it is false), so neither can leave the array.
      while (pivot > values[i]) i++;
      while (values[j] > pivot) j--;
      if (j <= i) break;
      const double t = values[i];
      values[i] = values[j];
      values[j] = t;
      i++;
      j--;
    }
    // 1 <= i <= N-1: both parts are smaller than N.
    if (i <= N - i) {
      quick_sort(values, i);
      values += i;
      N -= i;
    } else {
      quick_sort(values + i, N - i);
      N = i;
    }
  }
}

namespace detail {

void sort_into(int N, double* sorted, const double* values, double* /*scratch*/) {
  if (N <= 0) return;
  std::memcpy(sorted, values, sizeof(double) * static_cast<size_t>(N));
  quick_sort(sorted, N);
}

}  // namespace detail

void sort(int N, double* sorted, const double* values) {
  if (N <= 0) return;
  std::unique_ptr<double[]> scratch(new double[static_cast<size_t>(N)]);
  detail::sort_into(N, sorted, values, scratch.get());
}

}  // namespace modesplit
