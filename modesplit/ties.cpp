#include "modesplit/ties.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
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

// An integer's mantissa m in [1, 2) falls in one of kSlices equal slices;
// log2(m) = log2(1 / inverse) + log2(m * inverse) about the slice's centre,
// the second from a short series.
constexpr int kSliceBits = 8;
constexpr int kSlices = 1 << kSliceBits;
constexpr double kLn2 = 0.69314718055994531;
constexpr double kOverLn2 = 1.4426950408889634;

// ln(x) for x in [1/2, 1] from the series of 2 atanh((x - 1) / (x + 1)),
// to the last bits; evaluated by the compiler only, for the table below.
constexpr double log_by_series(double x) {
  const double t = (x - 1) / (x + 1), z = t * t;
  double sum = 0, power = t;
  for (int k = 1; k < 80; k += 2) {
    sum += power / k;
    power *= z;
  }
  return 2 * sum;
}

struct MantissaSlices {
  double inverse[kSlices];      // 1 / the slice's centre, rounded
  double log2_centre[kSlices];  // log2 of exactly 1 / inverse
};

constexpr MantissaSlices make_mantissa_slices() {
  MantissaSlices t = {};
  for (int j = 0; j < kSlices; j++) {
    t.inverse[j] = 1 / (1 + (j + 0.5) / kSlices);
    t.log2_centre[j] = -log_by_series(t.inverse[j]) / kLn2;
  }
  return t;
}

constexpr MantissaSlices kMantissaSlices = make_mantissa_slices();

// -log2 of the uniform (2w + 1) / 2^33 on (0, 1), a standard exponential
// variate over ln 2, to about 10^-14: 2w + 1 converts to a double exactly,
// whose exponent and mantissa give log2(2w + 1) through the table. Only
// integer arithmetic, + - * and a table made by the compiler: the same bits
// everywhere.
double exponential_of(std::uint32_t w) {
  const double odd = static_cast<double>(2 * static_cast<std::uint64_t>(w) + 1);
  std::uint64_t bits;
  std::memcpy(&bits, &odd, sizeof bits);
  const int exponent = static_cast<int>(bits >> 52) - 1023;  // 0 to 32
  const int slice = static_cast<int>(bits >> (52 - kSliceBits)) & (kSlices - 1);
  bits = (bits & 0x000fffffffffffffULL) | 0x3ff0000000000000ULL;
  double m;
  std::memcpy(&m, &bits, sizeof m);
  // |x| < 1/511: the series of ln(1 + x) to x^4 leaves less than 10^-14.
  const double x = m * kMantissaSlices.inverse[slice] - 1;
  const double ln = x * (1 - x * (0.5 - x * (1.0 / 3 - x * 0.25)));
  return static_cast<double>(33 - exponent) - (kMantissaSlices.log2_centre[slice] + ln * kOverLn2);
}

// The generator of the spread: a counter through the mixer, seeded from the
// values, so that it needs nothing but integer arithmetic to give the same
// draws everywhere.
class Draws {
 public:
  // Four lanes of a multiply-xor hash, one value in four each, so that the
  // pass does not wait on one chain of multiplications; mixed at the end.
  Draws(int N, const double* sorted) {
    std::uint64_t h0 = 0x243f6a8885a308d3ULL, h1 = 0x13198a2e03707344ULL,
                  h2 = 0xa4093822299f31d0ULL, h3 = 0x082efa98ec4e6c89ULL;
    constexpr std::uint64_t kOdd = 0x9e3779b97f4a7c15ULL;
    int i = 0;
    for (; i + 4 <= N; i += 4) {
      h0 = (h0 ^ bits_of(sorted[i])) * kOdd;
      h1 = (h1 ^ bits_of(sorted[i + 1])) * kOdd;
      h2 = (h2 ^ bits_of(sorted[i + 2])) * kOdd;
      h3 = (h3 ^ bits_of(sorted[i + 3])) * kOdd;
    }
    if (i < N) h0 = (h0 ^ bits_of(sorted[i])) * kOdd;
    if (i + 1 < N) h1 = (h1 ^ bits_of(sorted[i + 1])) * kOdd;
    if (i + 2 < N) h2 = (h2 ^ bits_of(sorted[i + 2])) * kOdd;
    std::uint64_t h = static_cast<std::uint64_t>(N);
    for (const std::uint64_t l : {h0, h1, h2, h3})
      h = mix(h ^ mix(l));
    state_ = h;
  }
  // On (0, 1), in steps of 2^-53.
  double uniform() { return (static_cast<double>(next() >> 11) + 0.5) * 0x1p-53; }
  // sums[0..k): the partial sums of k exponential variates (over ln 2, as
  // exponential_of gives them, two from each draw); returns the sum of k + 1.
  double exponential_sums(int k, double* sums) {
    double sum = 0;
    int i = 0;
    for (; i + 2 <= k; i += 2) {
      const std::uint64_t r = next();
      sum += exponential_of(static_cast<std::uint32_t>(r));
      sums[i] = sum;
      sum += exponential_of(static_cast<std::uint32_t>(r >> 32));
      sums[i + 1] = sum;
    }
    const std::uint64_t r = next();
    if (i < k) {
      sum += exponential_of(static_cast<std::uint32_t>(r));
      sums[i] = sum;
      return sum + exponential_of(static_cast<std::uint32_t>(r >> 32));
    }
    return sum + exponential_of(static_cast<std::uint32_t>(r));
  }

 private:
  // -0.0 and +0.0 are the same value: the seed must not tell them apart.
  static std::uint64_t bits_of(double x) {
    const double y = x + 0.0;
    std::uint64_t bits;
    std::memcpy(&bits, &y, sizeof bits);
    return bits;
  }
  std::uint64_t next() {
    state_ += 0x9e3779b97f4a7c15ULL;
    return mix(state_);
  }

  std::uint64_t state_;
};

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

// Below this slope (in units of the cell) a cell's density is taken as
// flat: its values would move by less than |s|/8 of the cell, and the square
// root's form below loses precision as s shrinks (to 2^-52/|s| of the cell).
constexpr double kFlatSlope = 0x1p-24;

// Up to this many draws of a cell are uniforms put in order by
// compare-exchanges, which cost less than k + 1 logarithms.
constexpr int kFewDraws = 4;

void put_few_in_order(int k, double* c) {
  const auto exchange = [c](int i, int j) {
    const double a = c[i], b = c[j];
    c[i] = std::min(a, b);
    c[j] = std::max(a, b);
  };
  if (k == 2) {
    exchange(0, 1);
  } else if (k == 3) {
    exchange(0, 1);
    exchange(1, 2);
    exchange(0, 1);
  } else if (k == 4) {
    exchange(0, 1);
    exchange(2, 3);
    exchange(0, 2);
    exchange(1, 3);
    exchange(1, 2);
  }
}

// cell[0..k): k values drawn from the density 1 + s t over the cell's
// t in [-1/2, 1/2] (|s| <= 2), mapped onto [low, high], ascending as they are
// drawn: the partial sums of k + 1 exponential variates over their total are
// k sorted uniforms (a few values take uniforms, put in order), and the quantile
// of the density is increasing. No sort, one square root a value when the
// density is not flat.
void draw_cell(int k, double* cell, double low, double high, double s, Draws& g) {
  double total = 1;
  if (k <= kFewDraws) {
    for (int i = 0; i < k; i++)
      cell[i] = g.uniform();
    put_few_in_order(k, cell);
  } else {
    total = g.exponential_sums(k, cell);
  }
  const double scale = k <= kFewDraws ? 1 : 1 / total;
  const double width = high - low;
  if (std::fabs(s) < kFlatSlope) {
    const double w = width * scale;
    for (int i = 0; i < k; i++)
      cell[i] = std::min(high, low + w * cell[i]);
    return;
  }
  // The root in [-1/2, 1/2] of (s/2) t^2 + t - (x + s/8) = 0, x = u - 1/2:
  // t = (sqrt(r) - 1) / s with r = (1 - s/2)^2 + 2su, or, the same,
  // (1 + s/2)^2 + 2|s|(1 - u). The first form for s > 0, the second for
  // s < 0, with 1 - u from the sums' own difference: so r is a sum of terms
  // that cannot be below 0, even rounded.
  const double half_width = width * 0.5, over_s = width / s;
  const double edge = 1 - std::fabs(s) * 0.5, base = edge * edge;
  const double coefficient = 2 * std::fabs(s) * scale;
  const double offset = s > 0 ? 0 : total, sign = s > 0 ? 1 : -1;
  for (int i = 0; i < k; i++) {
    const double root = std::sqrt(base + coefficient * (offset + sign * cell[i]));
    cell[i] = std::min(high, std::max(low, low + half_width + (root - 1) * over_s));
  }
}

// The end of the run of values equal to sorted[from] in sorted[from..last)
// (from < last): a lone value at once, a longer run by steps that double and
// then halve, so that a run of k values costs O(log k) comparisons and the
// walks over the runs of rounded data cost far less than a pass over every
// value.
inline int run_end(const double* sorted, int from, int last) {
  const double v = sorted[from];
  int low = from + 1;  // sorted[low - 1] == v
  // The short runs of finely rounded data one value at a time.
  for (int i = 0; i < 4; i++, low++)
    if (low == last || sorted[low] != v) return low;
  long long step = 1;  // doubles past the int range only when the run nears 2^30 values
  while (step < last - low && sorted[low + step] == v) {
    low += static_cast<int>(step) + 1;
    step *= 2;
  }
  const int high = static_cast<int>(std::min<long long>(last, low + step + 1));
  return static_cast<int>(std::upper_bound(sorted + low, sorted + high, v) - sorted);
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
// Whether most values of sorted[first..last) (two at least) lie in long
// runs: whether nearly every one of 32 values spread over them equals the
// next. Only how the runs are walked depends on it, not what is found.
bool long_runs(const double* sorted, int first, int last) {
  constexpr int kProbes = 32;
  const long long span = last - first - 1;
  int tied = 0;
  for (int j = 0; j < kProbes; j++) {
    const int i = first + static_cast<int>(span * j / kProbes);
    tied += sorted[i] == sorted[i + 1];
  }
  return tied >= kProbes - kProbes / 8;
}

Lattice find_lattice(const double* sorted, int first, int last) {
  // Long runs are walked run by run; short ones value by value, without a
  // branch on each gap (ties and gaps then come in no order that a branch
  // could predict; a gap of 0 is a multiple of any q).
  const bool by_runs = long_runs(sorted, first, last);
  double smallest = HUGE_VAL;
  if (by_runs) {
    for (int i = run_end(sorted, first, last); i < last; i = run_end(sorted, i, last))
      smallest = std::min(smallest, sorted[i] - sorted[i - 1]);
  } else {
    // Four minima, so that no chain of comparisons waits on the last.
    double least[4] = {HUGE_VAL, HUGE_VAL, HUGE_VAL, HUGE_VAL};
    int i = first + 1;
    for (; i + 4 <= last; i += 4)
      for (int j = 0; j < 4; j++) {
        const double gap = sorted[i + j] - sorted[i + j - 1];
        least[j] = std::min(least[j], gap > 0 ? gap : HUGE_VAL);
      }
    for (; i < last; i++) {
      const double gap = sorted[i] - sorted[i - 1];
      least[0] = std::min(least[0], gap > 0 ? gap : HUGE_VAL);
    }
    smallest = std::min(std::min(least[0], least[1]), std::min(least[2], least[3]));
  }
  Lattice lattice = {smallest, true};
  double& q = lattice.step;
  // A quotient rounded to the nearest whole number by the addition of 1.5 *
  // 2^52 (exact below 2^51; kWidestGap keeps it there): a halfway case, which
  // this rounds to even, is off by q/2 either way. So the reciprocal and the
  // addition find the same multiples as a division and std::round would,
  // without a division or a call for every gap.
  constexpr double kRounder = 0x1.8p52;
  double over_q = 1 / q, slack = q * kLatticeSlack, widest = q * kWidestGap;
  // Whether the gap that ends at i leaves the values on no lattice.
  const auto irregular = [&](int i) {
    const double gap = sorted[i] - sorted[i - 1];
    const double multiple = (gap * over_q + kRounder) - kRounder;
    const double off = std::fabs(gap - multiple * q);
    if (off <= slack || gap > widest) return false;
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
    over_q = 1 / q;
    slack = q * kLatticeSlack;
    widest = q * kWidestGap;
    return q < smallest * kFinestStep;
  };
  if (by_runs) {
    for (int i = run_end(sorted, first, last); i < last; i = run_end(sorted, i, last))
      if (irregular(i)) return Lattice{smallest, false};
  } else {
    for (int i = first + 1; i < last; i++)
      if (irregular(i)) return Lattice{smallest, false};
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

double untie_sorted(int N, double* untied, const double* sorted) {
  int first = 0, last = 0;
  finite_range(N, sorted, &first, &last);
  if (!spreadable(sorted, first, last)) {
    if (untied != sorted && N > 0) std::copy(sorted, sorted + N, untied);
    return 0;
  }
  const Lattice lattice = find_lattice(sorted, first, last);
  const double q = lattice.step;
  Draws draws(N, sorted);
  if (untied != sorted) {
    std::copy(sorted, sorted + first, untied);
    std::copy(sorted + last, sorted + N, untied + last);
  }
  // Runs [a, b) of equal values, with the runs before ([p, a)) and after
  // ([b, c)) them, walked left to right. Only sorted[b..) is read ahead of
  // the run being drawn, so that untied may be sorted: the value of the run
  // before is kept aside.
  auto end_of = [&](int from) { return from < last ? run_end(sorted, from, last) : last; };
  int p = first, a = first, b = end_of(first);
  double u = 0;  // the value of the run [p, a)
  while (a < last) {
    const int c = end_of(b);
    const double v = sorted[a];
    const int k = b - a;
    // The cell: q wide about v, and never past the midpoint of a gap.
    double low = v - q * 0.5, high = v + q * 0.5;
    double below = 0, above = 0;  // the counts of adjacent cells of the lattice
    if (a > first) {
      low = std::max(low, u + (v - u) * 0.5);
      if (lattice.regular && std::fabs(v - u - q) <= q * kLatticeSlack) below = a - p;
    }
    if (b < last) {
      const double w = sorted[b];
      high = std::min(high, v + (w - v) * 0.5);
      if (lattice.regular && std::fabs(w - v - q) <= q * kLatticeSlack) above = c - b;
    }
    const double s = limited_slope(below, k, above) * signal_share(below, above) / k;
    draw_cell(k, untied + a, low, high, s, draws);
    u = v;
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
  SortedPresent s = sorted_present(N, samples);
  const int n = static_cast<int>(s.values.size());
  const double q = detail::untie_sorted(n, s.values.data(), s.values.data());
  if (untied != samples) std::copy(samples, samples + std::max(N, 0), untied);
  for (int j = 0; j < n; j++)
    untied[s.places[static_cast<std::size_t>(j)]] = s.values[static_cast<std::size_t>(j)];
  return q;
}

}  // namespace modesplit
