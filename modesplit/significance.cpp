#include "modesplit/significance.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <limits>

#include "modesplit/modesplit.h"
#include "modesplit/null_simulation.h"
#include "modesplit/significance_detail.h"

namespace modesplit {

namespace {

// One size of a table: R replicates, whose distinct statistics are the knots
// [first, first + count) in ascending order.
struct TableSize {
  int N;
  int R;
  int first;
  int count;
  unsigned long long seed;
};

// The same for one shape of the conservative null's battery.
struct BatterySize {
  int shape;
  int N;
  int R;
  int first;
  int count;
  unsigned long long seed;
};

// A distinct statistic and the count of replicates at or above it.
struct Knot {
  double value;
  long at_least;
};

constexpr TableSize kSizes[] = {
#define MODESPLIT_NULL_TABLE_SIZES
#include "modesplit/null_table.inc"
#undef MODESPLIT_NULL_TABLE_SIZES
};

constexpr Knot kKnots[] = {
#include "modesplit/null_table.inc"
};

constexpr BatterySize kBatterySizes[] = {
#define MODESPLIT_NULL_TABLE_SIZES
#include "modesplit/null_battery.inc"
#undef MODESPLIT_NULL_TABLE_SIZES
};

constexpr Knot kBatteryKnots[] = {
#include "modesplit/null_battery.inc"
};

// The battery's rows run shape after shape, each in ascending N: shape k's
// are [kShapeBegin[k], kShapeBegin[k + 1]).
constexpr std::array<int, kBatteryShapes + 1> shape_begins() {
  std::array<int, kBatteryShapes + 1> begins = {};
  constexpr int rows = static_cast<int>(sizeof kBatterySizes / sizeof kBatterySizes[0]);
  for (int row = 0, shape = 0; shape <= kBatteryShapes; shape++) {
    while (row < rows && kBatterySizes[row].shape < shape)
      row++;
    begins[static_cast<std::size_t>(shape)] = row;
  }
  return begins;
}
constexpr std::array<int, kBatteryShapes + 1> kShapeBegin = shape_begins();
static_assert(kShapeBegin[kBatteryShapes] ==
                  static_cast<int>(sizeof kBatterySizes / sizeof kBatterySizes[0]),
              "battery rows outside its shapes");

constexpr int kSmallest = 2 * kDefaultMinSize;  // below it no window can cut

// One tabulated size: its knots, in ascending value, and its replicates.
struct Row {
  const Knot* knots;
  int count;
  int R;
};

// A table's rows around N: the size at or below N and the size at or above
// it (one row twice where N is tabulated, below the smallest size or above
// the largest, where the largest stands in). Two neighbouring sizes lie in
// one octave from a power of two to the size below the next, where the list
// of windows is the same.
struct Around {
  Row row[2];
  int below, above;  // their N
};

template <class Size>
Around around(const Size* begin, const Size* end, const Knot* knots, int N) {
  const Size* above = std::lower_bound(begin, end, N, [](const Size& s, int n) { return s.N < n; });
  if (above == end) --above;
  const Size* const below = above->N == N || above == begin || above->N < N ? above : above - 1;
  return {{{knots + below->first, below->count, below->R},
           {knots + above->first, above->count, above->R}},
          below->N,
          above->N};
}

constexpr int kMostRows = 2 * (1 + kBatteryShapes);

// The battery is tabulated up to its largest size; above it the uniform has
// one size an octave, each power of two (its distribution does not change
// measurably within an octave, where the list of windows is the same: the
// quantiles of 524288 to 10^6 agree within their Monte Carlo error), and each
// shape is read at N / 2^k in the octave from 2^18, where its windows stand
// to its core as at N.
constexpr int largest_battery_size() {
  int largest = 0;
  for (const BatterySize& size : kBatterySizes)
    largest = std::max(largest, size.N);
  return largest;
}
constexpr int kBatteryLargest = largest_battery_size();
constexpr int kShapesOctave = 18;

// The row of the largest size at or below N (the smallest size for N below it).
template <class Size>
Row at_or_below(const Size* begin, const Size* end, const Knot* knots, int N) {
  const Size* above = std::upper_bound(begin, end, N, [](int n, const Size& s) { return n < s.N; });
  const Size* const row = above == begin ? begin : above - 1;
  return {knots + row->first, row->count, row->R};
}

int octave_of(int N) {
  int octave = 0;
  while (N >> (octave + 1))
    octave++;
  return octave;
}

// The upper tail of each of rows[0..count) at `statistic`: the count of
// replicates at or above the first knot that is `statistic` or above it (a
// statistic a few units in the last place below a knot is that knot), over
// R; the bound 1/R beyond the last knot. The searches run side by side, each
// step halving every row's range without a branch, so that the reads of all
// the rows are in flight at once instead of one row's after another's.
void tails(const Row* rows, int count, double statistic, double* tail) {
  const Knot* base[kMostRows];
  int length[kMostRows];
  int longest = 0;
  for (int k = 0; k < count; k++) {
    base[k] = rows[k].knots;
    length[k] = rows[k].count;
    longest = std::max(longest, length[k]);
  }
  for (; longest > 1; longest -= longest / 2) {
    for (int k = 0; k < count; k++) {
      const int half = length[k] / 2;
      base[k] += base[k][half].value < statistic ? half : 0;
      length[k] -= half;
    }
  }
  for (int k = 0; k < count; k++) {
    const Knot* const begin = rows[k].knots;
    const Knot* const end = begin + rows[k].count;
    const Knot* at = base[k] + (rows[k].count > 0 && base[k]->value < statistic);
    while (at != begin && detail::same_statistic(at[-1].value, statistic))
      --at;
    const long at_least = at == end ? 1 : at->at_least;
    tail[k] = static_cast<double>(at_least) / rows[k].R;
  }
}

// The largest knot of `row` whose tail is at least `tail` (its first knot,
// whose tail is 1, for any tail up to 1).
double statistic_at_tail(const Row& row, double tail) {
  const Knot* const end = row.knots + row.count;
  const Knot* const after = std::partition_point(row.knots, end, [&](const Knot& knot) {
    return static_cast<double>(knot.at_least) / row.R >= tail;
  });
  return after == row.knots ? row.knots->value : after[-1].value;
}

// Above the battery's largest size: the uniform's row at or below N, and
// each shape at N / 2^k in the shapes' octave, at the statistic whose tail
// under the uniform there is the tail of `statistic` under the uniform at N.
// A shape's windows that reach into its core stand to it at N as at N / 2^k;
// the windows that N has beyond those of N / 2^k lie on its plateau, where
// they are the uniform's, and the uniform's growth over the k octaves is what
// the matched statistic takes out.
double pvalue_beyond_battery(int N, double statistic, Null null) {
  const Row uniform = at_or_below(std::begin(kSizes), std::end(kSizes), kKnots, N);
  double tail;
  tails(&uniform, 1, statistic, &tail);
  if (null == Null::kUniform) return tail;
  const int scaled = N >> (octave_of(N) - kShapesOctave);
  const double matched =
      statistic_at_tail(at_or_below(std::begin(kSizes), std::end(kSizes), kKnots, scaled), tail);
  Row rows[2 * kBatteryShapes];
  for (int shape = 0; shape < kBatteryShapes; shape++) {
    const Around battery = around(kBatterySizes + kShapeBegin[shape],
                                  kBatterySizes + kShapeBegin[shape + 1], kBatteryKnots, scaled);
    rows[2 * shape] = battery.row[0];
    rows[2 * shape + 1] = battery.row[1];
  }
  double shape_tails[2 * kBatteryShapes];
  tails(rows, 2 * kBatteryShapes, matched, shape_tails);
  return std::max(tail, *std::max_element(std::begin(shape_tails), std::end(shape_tails)));
}

}  // namespace

double modesplit_pvalue(int N, double statistic, Null null) {
  if (N < kSmallest || std::isnan(statistic)) return std::numeric_limits<double>::quiet_NaN();
  if (N > kBatteryLargest) return pvalue_beyond_battery(N, statistic, null);
  const Around uniform = around(std::begin(kSizes), std::end(kSizes), kKnots, N);
  if (null == Null::kUniform) {
    double tail[2];
    tails(uniform.row, 2, statistic, tail);
    if (uniform.below == uniform.above) return tail[1];
    // The estimate between two sizes: log p linear in log N.
    const double w =
        (std::log(static_cast<double>(N)) - std::log(static_cast<double>(uniform.below))) /
        (std::log(static_cast<double>(uniform.above)) -
         std::log(static_cast<double>(uniform.below)));
    return std::exp((1 - w) * std::log(tail[0]) + w * std::log(tail[1]));
  }
  // A core-on-plateau shape's rate at a level rises and falls within a few
  // per cent of N, so between two tabulated sizes the conservative null
  // takes the larger tail of each shape, the uniform's among them: a bound
  // where p is not smooth in N.
  Row rows[kMostRows] = {uniform.row[0], uniform.row[1]};
  for (int shape = 0; shape < kBatteryShapes; shape++) {
    const Around battery = around(kBatterySizes + kShapeBegin[shape],
                                  kBatterySizes + kShapeBegin[shape + 1], kBatteryKnots, N);
    rows[2 + 2 * shape] = battery.row[0];
    rows[3 + 2 * shape] = battery.row[1];
  }
  double tail[kMostRows];
  tails(rows, kMostRows, statistic, tail);
  return *std::max_element(tail, tail + kMostRows);
}

namespace {

// Doubles in the order of their values as unsigned integers: -Infinity
// lowest, +Infinity highest, the NaN outside that range.
std::uint64_t order_key(double x) {
  std::uint64_t bits;
  std::memcpy(&bits, &x, sizeof bits);
  return bits >> 63 ? ~bits : bits | (std::uint64_t{1} << 63);
}

double from_order_key(std::uint64_t key) {
  const std::uint64_t bits = key >> 63 ? key & ~(std::uint64_t{1} << 63) : ~key;
  double x;
  std::memcpy(&x, &bits, sizeof x);
  return x;
}

}  // namespace

double modesplit_threshold(int N, double alpha, Null null) {
  const double inf = std::numeric_limits<double>::infinity();
  if (std::isnan(alpha)) return std::numeric_limits<double>::quiet_NaN();
  if (N < kSmallest) return inf;
  if (modesplit_pvalue(N, -inf, null) <= alpha) return -inf;
  if (!(modesplit_pvalue(N, inf, null) <= alpha)) return inf;
  // The p-value is nonincreasing in the statistic: bisect the doubles between
  // one whose p-value is above alpha and one whose p-value is not.
  std::uint64_t low = order_key(-inf), high = order_key(inf);
  while (high - low > 1) {
    const std::uint64_t middle = low + (high - low) / 2;
    if (modesplit_pvalue(N, from_order_key(middle), null) <= alpha)
      high = middle;
    else
      low = middle;
  }
  return from_order_key(high);
}

bool modesplit_ties_matter(int N, int distinct) {
  // The values per distinct value beyond which rounded normal samples took
  // the rate of p <= 0.05 above 0.10, a little early at every N measured.
  const double most = std::max(1.25, 0.18 * std::sqrt(static_cast<double>(N)));
  return N >= kSmallest && static_cast<double>(N) > most * distinct;
}

}  // namespace modesplit
