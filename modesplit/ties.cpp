#include "modesplit/ties.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <numeric>
#include <vector>

#include "modesplit/sort_detail.h"
#include "modesplit/ties_detail.h"

namespace modesplit {
namespace detail {

namespace {

// A gap is a whole multiple of the step when it lies within this fraction of
// the step of one; values written in decimal and read back as doubles, or
// kept as float32, are that close to their lattice.
constexpr double kLatticeSlack = 1.0 / 32;
// A lattice finer than this fraction of the smallest gap is taken for none:
// the values are continuous ones that happen to repeat.
constexpr double kFinestStep = 1.0 / 64;
// Gaps this many steps wide say nothing that can be checked in doubles.
constexpr double kWidestGap = 0x1p40;

std::uint64_t mix(std::uint64_t z) {
  z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
  z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
  return z ^ (z >> 31);
}

// The generator of the spread: a counter through the mixer, seeded from the
// values, so that it needs nothing but integer arithmetic to give the same
// draws everywhere.
class Draws {
 public:
  // Four lanes of a multiply-xor hash, one value in four each, so that the
  // pass does not wait on one chain of multiplications; mixed at the end.
  Draws(int N, const double* sorted) {
    std::uint64_t lane[4] = {0x243f6a8885a308d3ULL, 0x13198a2e03707344ULL, 0xa4093822299f31d0ULL,
                             0x082efa98ec4e6c89ULL};
    for (int i = 0; i < N; i++) {
      // -0.0 and +0.0 are the same value: the seed must not tell them apart.
      const double x = sorted[i] + 0.0;
      std::uint64_t bits;
      std::memcpy(&bits, &x, sizeof bits);
      std::uint64_t& h = lane[i & 3];
      h = (h ^ bits) * 0x9e3779b97f4a7c15ULL;
    }
    std::uint64_t h = static_cast<std::uint64_t>(N);
    for (const std::uint64_t l : lane)
      h = mix(h ^ mix(l));
    state_ = h;
  }
  // On (0, 1), in steps of 2^-53.
  double uniform() {
    state_ += 0x9e3779b97f4a7c15ULL;
    return (static_cast<double>(mix(state_) >> 11) + 0.5) * 0x1p-53;
  }

 private:
  std::uint64_t state_;
};

// The point of [-1/2, 1/2] below which a fraction u of the density 1 + s*t
// lies (|s| <= 2): the root of s/2 t^2 + t + c = 0 that lies there, in the
// form that needs no division by s.
double linear_quantile(double s, double u) {
  const double c = 0.5 - s * 0.125 - u;
  const double d = std::max(0.0, 1.0 - 2.0 * s * c);
  return -2.0 * c / (1.0 + std::sqrt(d));
}

// The slope of the counts across a cell of `count` values between cells of
// `below` and `above`, in counts per cell: the central difference, limited
// to twice each one-sided difference and 0 at a peak or a trough of the
// counts (the monotonized central limiter). So the density made of such
// linear pieces never rises where the counts fall or falls where they rise:
// it makes no mode that the counts do not have, and it stays positive
// (|slope| <= 2 count).
double limited_slope(double below, double count, double above) {
  const double central = (above - below) * 0.5;
  const double left = 2 * (count - below), right = 2 * (above - count);
  if (central > 0 && left > 0 && right > 0) return std::min(central, std::min(left, right));
  if (central < 0 && left < 0 && right < 0) return std::max(central, std::max(left, right));
  return 0;
}

// Up to this many draws are sorted as they come.
constexpr int kFewDraws = 16;

// How much of the slope of the counts around a cell to take as the
// density's: none unless the central difference d of the counts exceeds
// twice its standard deviation sqrt(v) as counts of independent draws have
// it, and 1 - 4v/d^2 of it beyond. A flat density's few values per cell
// give slopes of noise alone, which would draw its values towards the
// fuller of each cell's neighbours and make it look clustered.
double signal_share(double below, double above) {
  const double d = (above - below) * 0.5;
  const double v = (above + below) * 0.25;
  return d * d > 4 * v ? 1 - 4 * v / (d * d) : 0;
}

// k uniforms on (0, 1), ascending, into out: a few sorted as they come; more
// with `buckets` (k + 1 ints) as room, a bucket per expected value, then an
// insertion sort that only moves a value within its bucket. O(k) expected.
void sorted_uniforms(int k, double* out, double* draws, std::vector<int>& buckets, Draws& g) {
  if (k <= kFewDraws) {
    for (int i = 0; i < k; i++) {
      const double v = g.uniform();
      int j = i;
      for (; j > 0 && out[j - 1] > v; j--)
        out[j] = out[j - 1];
      out[j] = v;
    }
    return;
  }
  buckets.assign(static_cast<std::size_t>(k) + 1, 0);
  for (int i = 0; i < k; i++) {
    draws[i] = g.uniform();
    const int b = std::min(k - 1, static_cast<int>(draws[i] * k));
    buckets[static_cast<std::size_t>(b) + 1]++;
  }
  std::partial_sum(buckets.begin(), buckets.end(), buckets.begin());
  for (int i = 0; i < k; i++) {
    const int b = std::min(k - 1, static_cast<int>(draws[i] * k));
    out[buckets[static_cast<std::size_t>(b)]++] = draws[i];
  }
  for (int i = 1; i < k; i++) {
    const double v = out[i];
    int j = i;
    for (; j > 0 && out[j - 1] > v; j--)
      out[j] = out[j - 1];
    out[j] = v;
  }
}

// The finite values of sorted: [*first, *last).
void finite_range(int N, const double* sorted, int* first, int* last) {
  int a = 0, b = N;
  while (a < b && sorted[a] == -HUGE_VAL)
    a++;
  while (b > a && sorted[b - 1] == HUGE_VAL)
    b--;
  *first = a;
  *last = b;
}

struct Lattice {
  double step;   // the cell width; 0 with no tie or a single value
  bool regular;  // the values lie on a lattice of that step
};

// The step of the finite values [first, last) of sorted, which hold a tie
// and two distinct values at least.
Lattice find_lattice(const double* sorted, int first, int last) {
  double smallest = HUGE_VAL;
  for (int i = first + 1; i < last; i++) {
    const double gap = sorted[i] - sorted[i - 1];
    if (gap > 0 && gap < smallest) smallest = gap;
  }
  Lattice lattice = {smallest, true};
  double& q = lattice.step;
  for (int i = first + 1; i < last; i++) {
    const double gap = sorted[i] - sorted[i - 1];
    if (gap == 0 || gap > q * kWidestGap) continue;
    const double off = std::fabs(gap - std::round(gap / q) * q);
    if (off <= q * kLatticeSlack) continue;
    // The common step of q and the gap, to the same slack (Euclid's
    // algorithm with the nearer remainder).
    double a = q, b = off;
    while (b > a * kLatticeSlack) {
      double r = std::fmod(a, b);
      r = std::min(r, b - r);
      a = b;
      b = r;
    }
    q = a;
    if (q < smallest * kFinestStep) return Lattice{smallest, false};
  }
  // The step over the whole span, which the rounding of each value blurs
  // far less than it blurs one gap.
  const double span = sorted[last - 1] - sorted[first];
  if (span < q * kWidestGap) q = span / std::round(span / q);
  return lattice;
}

bool has_tie(const double* sorted, int first, int last) {
  for (int i = first + 1; i < last; i++)
    if (sorted[i] == sorted[i - 1]) return true;
  return false;
}

// The finite values hold a tie and two distinct values at least (tied
// infinities stay as they are, and so do the others beside them).
bool spreadable(const double* sorted, int first, int last) {
  return last - first >= 2 && sorted[first] != sorted[last - 1] && has_tie(sorted, first, last);
}

}  // namespace

int distinct_sorted(int N, const double* sorted) {
  if (N < 1) return 0;
  int distinct = 1;
  for (int i = 1; i < N; i++)
    distinct += sorted[i] != sorted[i - 1];
  return distinct;
}

double sorted_resolution(int N, const double* sorted) {
  int first = 0, last = 0;
  finite_range(N, sorted, &first, &last);
  if (!spreadable(sorted, first, last)) return 0;
  return find_lattice(sorted, first, last).step;
}

double untie_sorted(int N, double* untied, const double* sorted, double* scratch) {
  if (N > 0) std::copy(sorted, sorted + N, untied);
  int first = 0, last = 0;
  finite_range(N, sorted, &first, &last);
  if (!spreadable(sorted, first, last)) return 0;
  const Lattice lattice = find_lattice(sorted, first, last);
  const double q = lattice.step;
  Draws draws(N, sorted);
  std::vector<int> buckets;
  // Runs [a, b) of equal values, with the runs before ([p, a)) and after
  // ([b, c)) them, walked left to right.
  auto run_end = [&](int from) {
    int to = from;
    if (to < last) {
      to++;
      while (to < last && sorted[to] == sorted[from])
        to++;
    }
    return to;
  };
  int p = first, a = first, b = run_end(first);
  while (a < last) {
    const int c = run_end(b);
    const double v = sorted[a];
    const int k = b - a;
    // The cell: q wide about v, and never past the midpoint of a gap.
    double low = v - q * 0.5, high = v + q * 0.5;
    double below = 0, above = 0;  // the counts of adjacent cells of the lattice
    if (a > first) {
      const double u = sorted[a - 1];
      low = std::max(low, u + (v - u) * 0.5);
      if (lattice.regular && std::fabs(v - u - q) <= q * kLatticeSlack) below = a - p;
    }
    if (b < last) {
      const double w = sorted[b];
      high = std::min(high, v + (w - v) * 0.5);
      if (lattice.regular && std::fabs(w - v - q) <= q * kLatticeSlack) above = c - b;
    }
    const double s = limited_slope(below, k, above) * signal_share(below, above) / k;
    sorted_uniforms(k, untied + a, scratch, buckets, draws);
    const double width = high - low;
    for (int i = a; i < b; i++) {
      const double t = s == 0 ? untied[i] : linear_quantile(s, untied[i]) + 0.5;
      untied[i] = std::min(high, std::max(low, low + width * t));
    }
    p = a;
    a = b;
    b = c;
  }
  return q;
}

int whole_runs_left(int N, const double* sorted, int left) {
  if (left <= 0 || left >= N || sorted[left - 1] != sorted[left]) return left;
  const double v = sorted[left];
  const int a = static_cast<int>(std::lower_bound(sorted, sorted + left, v) - sorted);
  const int b = static_cast<int>(std::upper_bound(sorted + left, sorted + N, v) - sorted);
  const bool to_left = left - a >= b - left;
  if (to_left) return b < N ? b : a;
  return a > 0 ? a : b;
}

}  // namespace detail

namespace {

// The values that are not NaN, sorted, with their places in samples.
struct SortedPresent {
  std::vector<double> values;
  std::vector<int> places;
};

SortedPresent sorted_present(int N, const double* samples) {
  SortedPresent s;
  for (int i = 0; i < N; i++)
    if (!std::isnan(samples[i])) s.places.push_back(i);
  std::stable_sort(s.places.begin(), s.places.end(),
                   [samples](int a, int b) { return samples[a] < samples[b]; });
  s.values.resize(s.places.size());
  for (std::size_t j = 0; j < s.places.size(); j++)
    s.values[j] = samples[s.places[j]];
  return s;
}

}  // namespace

double modesplit_resolution(int N, const double* samples) {
  const SortedPresent s = sorted_present(N, samples);
  return detail::sorted_resolution(static_cast<int>(s.values.size()), s.values.data());
}

double modesplit_untie(int N, double* untied, const double* samples) {
  const SortedPresent s = sorted_present(N, samples);
  const int n = static_cast<int>(s.values.size());
  std::vector<double> spread(s.values.size()), scratch(s.values.size());
  const double q = detail::untie_sorted(n, spread.data(), s.values.data(), scratch.data());
  if (untied != samples) std::copy(samples, samples + std::max(N, 0), untied);
  for (int j = 0; j < n; j++)
    untied[s.places[static_cast<std::size_t>(j)]] = spread[static_cast<std::size_t>(j)];
  return q;
}

}  // namespace modesplit
