#include "modesplit/sort.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>

#include "modesplit/sort_detail.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#if defined(__FAST_MATH__)
#error "modesplit must not be built with -ffast-math: results are defined bit for bit"
#endif

namespace modesplit {

namespace {

struct DoubleGreater {
  bool operator()(double a, double b) const { return a > b; }
};

// 8-bit digits: the 256 output streams of a scatter pass, one cache line
// each, fit in the first-level cache; with 11-bit digits (six passes instead
// of eight) their 2048 lines do not, and each pass took two to three times as
// long at a million values and more.
constexpr int kDigitBits = 8;
constexpr int kBuckets = 1 << kDigitBits;
constexpr int kPasses = 64 / kDigitBits;
static_assert(kPasses * kDigitBits == 64, "the top digit holds the sign and exponent bits");
constexpr std::uint64_t kDigitMask = kBuckets - 1;

constexpr std::uint64_t kSignBit = std::uint64_t{1} << 63;
constexpr std::uint64_t kInfinityBits = 0x7FF0000000000000;  // magnitude bits of infinity

std::uint64_t load_bits(const double* p) {
  std::uint64_t u;
  std::memcpy(&u, p, sizeof u);
  return u;
}

void store_bits(double* p, std::uint64_t u) {
  std::memcpy(p, &u, sizeof u);
}

// An unsigned key in the order of the doubles: a negative value has all its
// bits flipped (a larger magnitude is smaller), a positive one its sign bit
// set (above every negative). -0.0 lands just below +0.0.
std::uint64_t order_key(std::uint64_t u) {
  return u ^ ((0 - (u >> 63)) | kSignBit);
}

// The inverse of order_key: a key whose top bit is set came from a value with
// its sign bit clear.
std::uint64_t value_bits(std::uint64_t key) {
  return key ^ (((key >> 63) - 1) | kSignBit);
}

std::size_t digit(std::uint64_t key, int pass) {
  return static_cast<std::size_t>((key >> (pass * kDigitBits)) & kDigitMask);
}

// One stable pass by one digit. The first pass turns the input's bit patterns
// into keys, the last turns keys back into bit patterns; in between, keys move
// as they are, which saves the conversion on every pass. Everything moves as
// integers through memcpy: no bit pattern is ever read as a double.
template <bool kFromValues, bool kToValues>
void scatter(std::size_t n, double* dst, const double* src, std::uint32_t* offset, int pass) {
  for (std::size_t i = 0; i < n; i++) {
    const std::uint64_t in = load_bits(src + i);
    const std::uint64_t key = kFromValues ? order_key(in) : in;
    const std::uint64_t out = kToValues ? (kFromValues ? in : value_bits(key)) : key;
    store_bits(dst + offset[digit(key, pass)]++, out);
  }
}

// out[0..na+nb) = the merge of two ascending runs of v's bit patterns: run a
// is v[a_first], v[a_first + a_step], ... (na of them), run b likewise. Which
// run gives a tie does not matter: equal keys are equal bit patterns.
void merge_runs(double* out, const double* v, std::size_t a_first, std::ptrdiff_t a_step,
                std::size_t na, std::size_t b_first, std::ptrdiff_t b_step, std::size_t nb) {
  auto at = [v](std::size_t first, std::ptrdiff_t step, std::size_t k) {
    return load_bits(v +
                     (static_cast<std::ptrdiff_t>(first) + step * static_cast<std::ptrdiff_t>(k)));
  };
  std::size_t i = 0;
  std::size_t j = 0;
  while (i < na && j < nb) {
    const std::uint64_t x = at(a_first, a_step, i);
    const std::uint64_t y = at(b_first, b_step, j);
    const bool take_a = order_key(x) <= order_key(y);
    store_bits(out++, take_a ? x : y);
    i += take_a;
    j += !take_a;
  }
  for (; i < na; i++)
    store_bits(out++, at(a_first, a_step, i));
  for (; j < nb; j++)
    store_bits(out++, at(b_first, b_step, j));
}

// The first index whose key is below (falling) or above (rising) the key
// before it; the caller knows there is one.
std::size_t first_turn(std::size_t n, const double* values, bool falling) {
  std::uint64_t previous = order_key(load_bits(values));
  for (std::size_t i = 1; i < n; i++) {
    const std::uint64_t key = order_key(load_bits(values + i));
    if (falling ? key < previous : key > previous) return i;
    previous = key;
  }
  return n;
}

// Whether a sequence of keys, read in order, ever rises or falls, and ever
// rises again after a fall or falls again after a rise.
struct Shape {
  bool risen = false;
  bool fallen = false;
  bool rise_after_fall = false;
  bool fall_after_rise = false;
  void note(std::uint64_t previous, std::uint64_t key) {
    const bool rise = key > previous;
    const bool fall = key < previous;
    rise_after_fall |= rise && fallen;
    fall_after_rise |= fall && risen;
    risen |= rise;
    fallen |= fall;
  }
};

// Keys that never rise again after a fall form an ascending run and then a
// descending one; keys that never fall again after a rise, a descending run
// and then an ascending one. One merge sorts either, and is exact since equal
// keys have equal bits. Input that never falls (or never rises) takes the
// reading whose second run is empty, which makes the merge a plain copy.
// Returns false, having written nothing, for any other shape.
bool merge_two_runs(std::size_t n, double* sorted, const double* values, const Shape& shape) {
  if (!shape.fallen || (shape.risen && !shape.rise_after_fall)) {
    const std::size_t split = shape.fallen ? first_turn(n, values, true) : n;
    merge_runs(sorted, values, 0, 1, split, n - 1, -1, n - split);
    return true;
  }
  if (!shape.fall_after_rise) {
    const std::size_t split = shape.risen ? first_turn(n, values, false) : n;
    merge_runs(sorted, values, split - 1, -1, split, split, 1, n - split);
    return true;
  }
  return false;
}

// The shape of values[0..n) as Shape notes it, read only as far as needed:
// once the keys have risen after a fall and fallen after a rise, no merge of
// two runs can sort them, which random input shows within a few values.
Shape shape_of(std::size_t n, const double* values) {
  Shape shape;
  std::uint64_t previous = order_key(load_bits(values));
  for (std::size_t i = 1; i < n && !(shape.rise_after_fall && shape.fall_after_rise); i++) {
    const std::uint64_t key = order_key(load_bits(values + i));
    shape.note(previous, key);
    previous = key;
  }
  return shape;
}

// What the comparison sort's copying read notes about the input: a NaN, each
// sign of zero, and whether some value is below the one before it (by the
// comparison of doubles, which agrees with the keys' order when there is no
// NaN and only one sign of zero: the only case where it is used).
struct CopyScan {
  bool nan = false;
  bool positive_zero = false;
  bool negative_zero = false;
  bool fallen = false;

  // Value i, by bit tests, given value i - 1 (or itself for i = 0).
  void note(std::uint64_t u, std::uint64_t previous) {
    nan |= (u & ~kSignBit) > kInfinityBits;
    positive_zero |= u == 0;
    negative_zero |= u == kSignBit;
    fallen |= order_key(u) < order_key(previous);
  }
};

// sorted[0..n) = values[0..n), noting what CopyScan holds. The read is what
// the comparison sort costs beyond sorting, so pairs of values go through
// vector tests where there are any: a branch per value or a chain of scalar
// flags took about a third of the time of a whole sort of 100 values.
CopyScan copy_and_scan(std::size_t n, double* sorted, const double* values) {
  CopyScan scan;
  std::uint64_t first = load_bits(values);
  store_bits(sorted, first);
  scan.note(first, first);
  std::size_t i = 1;
#if defined(__SSE2__)
  const __m128d zero = _mm_setzero_pd();
  __m128d nan = zero, positive_zero = zero, negative_zero = zero, fallen = zero;
  for (; i + 2 <= n; i += 2) {
    const __m128d x = _mm_loadu_pd(values + i);
    const __m128d previous = _mm_loadu_pd(values + i - 1);
    _mm_storeu_pd(sorted + i, x);
    nan = _mm_or_pd(nan, _mm_cmpunord_pd(x, x));
    // Lanes equal to zero are all ones: with x's sign bit, a -0.0; with
    // its complement, a +0.0. Only the sign bits are read at the end.
    const __m128d is_zero = _mm_cmpeq_pd(x, zero);
    negative_zero = _mm_or_pd(negative_zero, _mm_and_pd(is_zero, x));
    positive_zero = _mm_or_pd(positive_zero, _mm_andnot_pd(x, is_zero));
    fallen = _mm_or_pd(fallen, _mm_cmplt_pd(x, previous));
  }
  scan.nan |= _mm_movemask_pd(nan) != 0;
  scan.positive_zero |= _mm_movemask_pd(positive_zero) != 0;
  scan.negative_zero |= _mm_movemask_pd(negative_zero) != 0;
  scan.fallen |= _mm_movemask_pd(fallen) != 0;
#endif
  for (; i < n; i++) {
    const std::uint64_t u = load_bits(values + i);
    store_bits(sorted + i, u);
    scan.note(u, load_bits(values + i - 1));
  }
  return scan;
}

// Whether the exact scheme's result can differ from that of any ascending
// sort: when the input holds a NaN, or zeros of both signs.
bool needs_exact_scheme(std::size_t n, const double* values) {
  bool positive_zero = false;
  bool negative_zero = false;
  for (std::size_t i = 0; i < n; i++) {
    const std::uint64_t u = load_bits(values + i);
    if ((u & ~kSignBit) > kInfinityBits) return true;
    positive_zero |= u == 0;
    negative_zero |= u == kSignBit;
  }
  return positive_zero && negative_zero;
}

}  // namespace

void quick_sort(double* values, int N) {
  DoubleGreater greater;
  detail::NoDepth depth;
  detail::quick_sort_scheme(values, N, greater, depth);
}

namespace detail {

bool radix_sort_into(int N, double* sorted, const double* values, double* scratch) {
  if (N <= 0) return true;
  const std::size_t n = static_cast<std::size_t>(N);

  // One read of the input counts the digits of every pass, and notes whether
  // the keys ever rise or fall, and ever rise again after a fall or fall again
  // after a rise. The counters stay 32-bit: no count exceeds N. Their 8 KB
  // live on the stack: no allocation for them.
  std::uint32_t counts[kPasses * kBuckets] = {};
  std::uint64_t previous = order_key(load_bits(values));
  Shape shape;
  for (std::size_t i = 0; i < n; i++) {
    const std::uint64_t key = order_key(load_bits(values + i));
    shape.note(previous, key);
    previous = key;
    for (int pass = 0; pass < kPasses; pass++) {
      counts[static_cast<std::size_t>(pass) * kBuckets + digit(key, pass)]++;
    }
  }

  // The top digit's counts tell where to look for NaN and zeros: NaN keys
  // fall in its two extreme buckets, beside only infinities and magnitudes of
  // at least 2^1009, and zeros in its two middle buckets, beside only
  // magnitudes below 2^-1007. Only such inputs are read once more.
  const std::uint32_t* const top = counts + static_cast<std::size_t>(kPasses - 1) * kBuckets;
  const bool extreme = top[0] != 0 || top[kBuckets - 1] != 0;
  const bool tiny_of_both_signs = top[kBuckets / 2 - 1] != 0 && top[kBuckets / 2] != 0;
  if ((extreme || tiny_of_both_signs) && needs_exact_scheme(n, values)) return false;

  if (merge_two_runs(n, sorted, values, shape)) return true;

  // A pass whose digit is the same for every key would leave the order as it
  // is (each pass is stable): skip it. The rest become starting offsets.
  const std::uint64_t first_key = order_key(load_bits(values));
  int active[kPasses];
  int num_active = 0;
  for (int pass = 0; pass < kPasses; pass++) {
    std::uint32_t* const c = counts + static_cast<std::size_t>(pass) * kBuckets;
    if (c[digit(first_key, pass)] == n) continue;
    active[num_active++] = pass;
    std::uint32_t offset = 0;
    for (int b = 0; b < kBuckets; b++) {
      const std::uint32_t count = c[b];
      c[b] = offset;
      offset += count;
    }
  }

  // Ping-pong between the two buffers, starting where the last pass will
  // land in `sorted`.
  const double* src = values;
  double* dst = num_active % 2 == 1 ? sorted : scratch;
  for (int a = 0; a < num_active; a++) {
    const int pass = active[a];
    std::uint32_t* const offset = counts + static_cast<std::size_t>(pass) * kBuckets;
    const bool first = a == 0;
    const bool last = a == num_active - 1;
    if (first && last) {
      scatter<true, true>(n, dst, src, offset, pass);
    } else if (first) {
      scatter<true, false>(n, dst, src, offset, pass);
    } else if (last) {
      scatter<false, true>(n, dst, src, offset, pass);
    } else {
      scatter<false, false>(n, dst, src, offset, pass);
    }
    src = dst;
    dst = dst == sorted ? scratch : sorted;
  }
  return true;
}

bool comparison_sort_into(int N, double* sorted, const double* values) {
  if (N <= 0) return true;
  const std::size_t n = static_cast<std::size_t>(N);
  const CopyScan scan = copy_and_scan(n, sorted, values);
  if (scan.nan || (scan.positive_zero && scan.negative_zero)) return false;
  // Sorted input is done once copied; one ascending and one descending run,
  // in either order, are merged from `values` over the copy.
  if (!scan.fallen || merge_two_runs(n, sorted, values, shape_of(n, values))) return true;
  detail::DoubleLess less;
  intro_sort(sorted, N, less);
  return true;
}

bool sort_into(int N, double* sorted, const double* values, double* scratch, int radix_min_size) {
  if (N <= 0) return true;
  if (N < radix_min_size) {
    if (comparison_sort_into(N, sorted, values)) return true;
    quick_sort(sorted, N);
    return false;
  }
  if (radix_sort_into(N, sorted, values, scratch)) return true;
  std::memcpy(sorted, values, sizeof(double) * static_cast<std::size_t>(N));
  quick_sort(sorted, N);
  return false;
}

bool sort_into(int N, double* sorted, const double* values, double* scratch) {
  return sort_into(N, sorted, values, scratch, kRadixMinSize);
}

}  // namespace detail

void sort(int N, double* sorted, const double* values) {
  if (N <= 0) return;
  // The comparison sort needs no scratch: no allocation at all.
  if (N < detail::kRadixMinSize) {
    detail::sort_into(N, sorted, values, nullptr);
    return;
  }
  std::unique_ptr<double[]> scratch(new double[static_cast<std::size_t>(N)]);
  detail::sort_into(N, sorted, values, scratch.get());
}

}  // namespace modesplit
