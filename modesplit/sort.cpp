#include "modesplit/sort.h"

#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "modesplit/sort_detail.h"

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

// Below this count the exact scheme itself is faster than the radix passes
// (measured), so small inputs go straight to it.
constexpr int kRadixMinSize = 4096;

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

std::size_t digit(std::uint64_t key, int pass) {
  return static_cast<std::size_t>((key >> (pass * kDigitBits)) & kDigitMask);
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
  // the keys ever fall or ever rise. The counters stay 32-bit: no count
  // exceeds N.
  std::vector<std::uint32_t> counts(static_cast<std::size_t>(kPasses) * kBuckets, 0);
  std::uint64_t previous = order_key(load_bits(values));
  bool falls = false;
  bool rises = false;
  for (std::size_t i = 0; i < n; i++) {
    const std::uint64_t key = order_key(load_bits(values + i));
    falls |= key < previous;
    rises |= key > previous;
    previous = key;
    for (int pass = 0; pass < kPasses; pass++) {
      counts[static_cast<std::size_t>(pass) * kBuckets + digit(key, pass)]++;
    }
  }

  // The top digit's counts tell where to look for NaN and zeros: NaN keys
  // fall in its two extreme buckets, beside only infinities and magnitudes of
  // at least 2^1009, and zeros in its two middle buckets, beside only
  // magnitudes below 2^-1007. Only such inputs are read once more.
  const std::uint32_t* const top = counts.data() + static_cast<std::size_t>(kPasses - 1) * kBuckets;
  const bool extreme = top[0] != 0 || top[kBuckets - 1] != 0;
  const bool tiny_of_both_signs = top[kBuckets / 2 - 1] != 0 && top[kBuckets / 2] != 0;
  if ((extreme || tiny_of_both_signs) && needs_exact_scheme(n, values)) return false;

  // Keys that never fall are sorted already, keys that never rise are sorted
  // backwards; equal keys have equal bits, so either way the copy is exact.
  if (!falls) {
    std::memcpy(sorted, values, sizeof(double) * n);
    return true;
  }
  if (!rises) {
    for (std::size_t i = 0; i < n; i++)
      store_bits(sorted + i, load_bits(values + n - 1 - i));
    return true;
  }

  // A pass whose digit is the same for every key would leave the order as it
  // is (each pass is stable): skip it. The rest become starting offsets.
  const std::uint64_t first_key = order_key(load_bits(values));
  int active[kPasses];
  int num_active = 0;
  for (int pass = 0; pass < kPasses; pass++) {
    std::uint32_t* const c = counts.data() + static_cast<std::size_t>(pass) * kBuckets;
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
  // land in `sorted`. Bit patterns move as integers: no value is reinterpreted.
  const double* src = values;
  double* dst = num_active % 2 == 1 ? sorted : scratch;
  for (int a = 0; a < num_active; a++) {
    const int pass = active[a];
    std::uint32_t* const offset = counts.data() + static_cast<std::size_t>(pass) * kBuckets;
    for (std::size_t i = 0; i < n; i++) {
      const std::uint64_t u = load_bits(src + i);
      store_bits(dst + offset[digit(order_key(u), pass)]++, u);
    }
    src = dst;
    dst = dst == sorted ? scratch : sorted;
  }
  return true;
}

void sort_into(int N, double* sorted, const double* values, double* scratch) {
  if (N <= 0) return;
  if (N >= kRadixMinSize && radix_sort_into(N, sorted, values, scratch)) return;
  std::memcpy(sorted, values, sizeof(double) * static_cast<std::size_t>(N));
  quick_sort(sorted, N);
}

}  // namespace detail

void sort(int N, double* sorted, const double* values) {
  if (N <= 0) return;
  std::unique_ptr<double[]> scratch(new double[static_cast<std::size_t>(N)]);
  detail::sort_into(N, sorted, values, scratch.get());
}

}  // namespace modesplit
