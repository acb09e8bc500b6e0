#include "modesplit/significance.h"

#include <algorithm>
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
struct ShapeBegins {
  int at[kBatteryShapes + 1] = {};
  constexpr int operator[](int k) const { return at[k]; }
};
constexpr ShapeBegins shape_begins() {
  ShapeBegins begins;
  constexpr int rows = static_cast<int>(sizeof kBatterySizes / sizeof kBatterySizes[0]);
  for (int row = 0, shape = 0; shape <= kBatteryShapes; shape++) {
    while (row < rows && kBatterySizes[row].shape < shape)
      row++;
    begins.at[shape] = row;
  }
  return begins;
}
constexpr ShapeBegins kShapeBegin = shape_begins();
static_assert(kShapeBegin[kBatteryShapes] ==
                  static_cast<int>(sizeof kBatterySizes / sizeof kBatterySizes[0]),
              "battery rows outside its shapes");

constexpr int kSmallest = 2 * kDefaultMinSize;  // below it no window can cut

// The upper tail at one tabulated size: the count at or above the first knot
// that is `statistic` or above it (a statistic a few units in the last place
// below a knot is that knot), over R; the bound 1/R beyond the last knot.
template <class Size>
double tail(const Size& size, const Knot* knots, double statistic) {
  const Knot* const begin = knots + size.first;
  const Knot* const end = begin + size.count;
  const Knot* at =
      std::lower_bound(begin, end, statistic, [](const Knot& k, double s) { return k.value < s; });
  while (at != begin && detail::same_statistic(at[-1].value, statistic))
    --at;
  const long count = at == end ? 1 : at->at_least;
  return static_cast<double>(count) / size.R;
}

// How a table answers between two of its sizes.
enum class Between {
  kInterpolate,  // log p linear in log N: the estimate
  kLarger,       // the larger of the two tails: a bound where p is not smooth in N
};

// The tail at N from the sizes [begin, end) of one table, in ascending N.
// Two neighbouring sizes lie in one octave from a power of two to the size
// below the next, where the list of windows is the same; above the largest
// size, the largest stands in.
template <class Size>
double tail_at(const Size* begin, const Size* end, const Knot* knots, int N, double statistic,
               Between between) {
  const Size* const above =
      std::lower_bound(begin, end, N, [](const Size& s, int n) { return s.N < n; });
  if (above == end) return tail(end[-1], knots, statistic);
  if (above->N == N || above == begin) return tail(*above, knots, statistic);
  const Size* const below = above - 1;
  const double low = tail(*below, knots, statistic);
  const double high = tail(*above, knots, statistic);
  if (between == Between::kLarger) return std::max(low, high);
  const double w =
      (std::log(static_cast<double>(N)) - std::log(static_cast<double>(below->N))) /
      (std::log(static_cast<double>(above->N)) - std::log(static_cast<double>(below->N)));
  return std::exp((1 - w) * std::log(low) + w * std::log(high));
}

}  // namespace

double modesplit_pvalue(int N, double statistic, Null null) {
  if (N < kSmallest || std::isnan(statistic)) return std::numeric_limits<double>::quiet_NaN();
  if (null == Null::kUniform)
    return tail_at(std::begin(kSizes), std::end(kSizes), kKnots, N, statistic,
                   Between::kInterpolate);
  // A core-on-plateau shape's rate at a level rises and falls within a few
  // per cent of N, so between two tabulated sizes the conservative null
  // takes the larger tail of each shape, the uniform's among them.
  double p = tail_at(std::begin(kSizes), std::end(kSizes), kKnots, N, statistic, Between::kLarger);
  for (int shape = 0; shape < kBatteryShapes; shape++)
    p = std::max(p,
                 tail_at(kBatterySizes + kShapeBegin[shape], kBatterySizes + kShapeBegin[shape + 1],
                         kBatteryKnots, N, statistic, Between::kLarger));
  return p;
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
