#include "modesplit/sort.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "modesplit/sort_detail.h"
#include "support/bit_exact.h"
#include "support/reference_fits.h"
#include "workloads/quick_sort_adversary.h"

namespace {

namespace reference = modesplit::test_support::reference;
using Values = std::vector<double>;
using Rng = std::mt19937_64;
using modesplit::test_support::bits;
using modesplit::test_support::from_bits;
using modesplit::test_support::kInf;
using modesplit::test_support::same_bits;

constexpr double kMax = std::numeric_limits<double>::max();
constexpr double kMinNormal = std::numeric_limits<double>::min();
constexpr double kDenormMin = std::numeric_limits<double>::denorm_min();

// A quiet NaN with a payload no sort produces, written around every output
// buffer and into every output slot before the call.
const double kGuard = from_bits(0x7FF8DEADBEEF5A5AULL);
constexpr std::size_t kGuardCount = 8;

// An output buffer of n doubles with guard values on both sides.
class Guarded {
 public:
  explicit Guarded(int n) : n_(static_cast<std::size_t>(n)), store_(n_ + 2 * kGuardCount, kGuard) {}
  double* data() { return store_.data() + kGuardCount; }
  Values contents() const {
    return Values(store_.begin() + kGuardCount, store_.begin() + kGuardCount + n_);
  }
  bool guards_intact() const {
    for (std::size_t i = 0; i < kGuardCount; i++) {
      if (bits(store_[i]) != bits(kGuard) || bits(store_[kGuardCount + n_ + i]) != bits(kGuard))
        return false;
    }
    return true;
  }
  bool untouched() const {
    return std::all_of(store_.begin(), store_.end(),
                       [](double x) { return bits(x) == bits(kGuard); });
  }

 private:
  std::size_t n_;
  Values store_;
};

// The exact scheme as the result is defined: copy, then quick_sort.
Values exact(const Values& values) {
  Values v = values;
  modesplit::quick_sort(v.data(), static_cast<int>(v.size()));
  return v;
}

// Independent of the code under test: every ascending sort agrees bit for bit
// unless there is a NaN or there are zeros of both signs.
bool any_sort_agrees(const Values& values) {
  bool positive_zero = false;
  bool negative_zero = false;
  for (double x : values) {
    if (std::isnan(x)) return false;
    if (x == 0) (std::signbit(x) ? negative_zero : positive_zero) = true;
  }
  return !(positive_zero && negative_zero);
}

// ---------------------------------------------------------------------------
// Seeded input distributions.

double uniform(Rng& rng, double lo, double hi) {
  return std::uniform_real_distribution<double>(lo, hi)(rng);
}
int index_below(Rng& rng, int n) {
  return std::uniform_int_distribution<int>(0, n - 1)(rng);
}
double pick(Rng& rng, const Values& from) {
  return from[static_cast<std::size_t>(index_below(rng, static_cast<int>(from.size())))];
}

// Any bit pattern, NaN included when allow_nan is set.
double any_double(Rng& rng, bool allow_nan) {
  for (;;) {
    const double x = from_bits(rng());
    if (allow_nan || !std::isnan(x)) return x;
  }
}

Values filled(int n, const std::function<double()>& next) {
  Values v(static_cast<std::size_t>(n));
  for (double& x : v)
    x = next();
  return v;
}

// Random bits in the 8-bit digits whose bit is set in `digits`, over a fixed
// ordinary pattern: every other radix pass sees one digit value only.
Values digits_vary(Rng& rng, int n, unsigned digits) {
  std::uint64_t mask = 0;
  for (int d = 0; d < 8; d++) {
    if (digits & (1u << d)) mask |= std::uint64_t{0xFF} << (8 * d);
  }
  // Clearing the exponent's top bit keeps every pattern finite.
  mask &= ~(std::uint64_t{1} << 62);
  const std::uint64_t base = bits(1.5) & ~mask;
  return filled(n, [&] { return from_bits(base | (rng() & mask)); });
}

struct Distribution {
  const char* name;
  std::function<Values(Rng&, int)> make;
};

const std::vector<Distribution>& distributions() {
  static const std::vector<Distribution> all = {
      {"uniform", [](Rng& r, int n) { return filled(n, [&] { return uniform(r, -1, 1); }); }},
      {"positive", [](Rng& r, int n) { return filled(n, [&] { return uniform(r, 1, 2); }); }},
      {"any_finite_bits",
       [](Rng& r, int n) { return filled(n, [&] { return any_double(r, false); }); }},
      {"any_bits_nan_included",
       [](Rng& r, int n) { return filled(n, [&] { return any_double(r, true); }); }},
      {"ties",
       [](Rng& r, int n) { return filled(n, [&] {
                             return pick(r, {-2, -1, 0.5, 1, 3});
                           }); }},
      {"negative_zeros_alone",
       [](Rng& r, int n) {
         return filled(n, [&] { return pick(r, {-0.0, -0.0, -1, 2, -kDenormMin}); });
       }},
      {"positive_zeros_alone",
       [](Rng& r, int n) {
         return filled(n, [&] { return pick(r, {0.0, 0.0, -1, 2, kDenormMin}); });
       }},
      {"zeros_of_both_signs",
       [](Rng& r, int n) { return filled(n, [&] {
                             return pick(r, {0.0, -0.0, -1, 2});
                           }); }},
      {"infinities",
       [](Rng& r, int n) {
         return filled(n, [&] { return pick(r, {kInf, -kInf, kMax, -kMax, 1, -1, 0.0}); });
       }},
      {"huge_magnitudes",
       [](Rng& r, int n) { return filled(n, [&] { return uniform(r, -kMax, kMax); }); }},
      {"subnormals",
       [](Rng& r, int n) {
         return filled(n, [&] {
           const double m = kDenormMin * std::uniform_int_distribution<int>(1, 1 << 20)(r);
           return pick(r, {m, -m, kMinNormal, -kMinNormal, -0.0});
         });
       }},
      {"nans",
       [](Rng& r, int n) {
         const double nans[] = {std::nan(""), -std::nan(""), from_bits(0x7FF0000000000001ULL),
                                from_bits(0xFFF4000000000123ULL)};
         return filled(n, [&] {
           return index_below(r, 8) == 0 ? nans[index_below(r, 4)] : uniform(r, -1, 1);
         });
       }},
      {"one_nan_of_any_kind",
       [](Rng& r, int n) {
         // Quiet and signalling, both signs, the smallest and largest payloads.
         const Values nans = {std::nan(""), -std::nan(""), from_bits(0x7FF0000000000001ULL),
                              from_bits(0xFFF0000000000001ULL), from_bits(0x7FFFFFFFFFFFFFFFULL)};
         Values v = filled(n, [&] { return uniform(r, -1, 1); });
         if (n > 0) v[static_cast<std::size_t>(index_below(r, n))] = pick(r, nans);
         return v;
       }},
      {"one_digit", [](Rng& r, int n) { return digits_vary(r, n, 1u << index_below(r, 8)); }},
      {"some_digits",
       [](Rng& r, int n) { return digits_vary(r, n, static_cast<unsigned>(r() & 0xFF)); }},
      {"one_key_apart",
       [](Rng& r, int n) {
         // Every key but one has the low byte of 1.0 and 1.5: the pass over
         // that byte has one key to move, and must not be skipped.
         Values v = filled(n, [&] { return pick(r, {1.0, 1.5}); });
         if (n > 0) v[static_cast<std::size_t>(index_below(r, n))] = std::nextafter(1.0, 2.0);
         return v;
       }},
      {"sorted",
       [](Rng& r, int n) {
         Values v = filled(n, [&] { return uniform(r, -1, 1); });
         std::sort(v.begin(), v.end());
         return v;
       }},
      {"reversed_with_ties",
       [](Rng& r, int n) {
         Values v = filled(n, [&] { return pick(r, {-1, -0.0, 1, 2}); });
         std::sort(v.begin(), v.end(), std::greater<double>());
         return v;
       }},
      {"sorted_runs",
       [](Rng& r, int n) {
         Values v = filled(n, [&] { return uniform(r, -1, 1); });
         for (int start = 0; start < n; start += 100) {
           std::sort(v.begin() + start, v.begin() + std::min(n, start + 100));
         }
         return v;
       }},
      {"all_equal",
       [](Rng& r, int n) {
         const double x = pick(r, {-0.0, 0.0, 3.25, -kInf, kDenormMin});
         return Values(static_cast<std::size_t>(n), x);
       }},
      {"pipe_organ",
       [](Rng& r, int n) {
         Values v = filled(n, [&] { return uniform(r, -1, 1); });
         std::sort(v.begin(), v.end());
         std::reverse(v.begin() + n / 2, v.end());
         return v;
       }},
      {"pipe_organ_with_ties",
       [](Rng& r, int n) {
         Values v = filled(n, [&] { return pick(r, {-1, -0.0, 1, 2}); });
         std::sort(v.begin(), v.end());
         std::reverse(v.begin() + index_below(r, n + 1), v.end());
         return v;
       }},
      {"valley",
       [](Rng& r, int n) {
         Values v = filled(n, [&] { return uniform(r, -1, 1); });
         std::sort(v.begin(), v.end(), std::greater<double>());
         std::reverse(v.begin() + index_below(r, n + 1), v.end());
         return v;
       }},
      {"pipe_organ_but_one_pair",
       [](Rng& r, int n) {
         Values v = filled(n, [&] { return uniform(r, -1, 1); });
         std::sort(v.begin(), v.end());
         std::reverse(v.begin() + n / 2, v.end());
         if (n > 0) std::swap(v[static_cast<std::size_t>(index_below(r, n))], v[0]);
         return v;
       }},
      {"few_distinct",
       [](Rng& r, int n) {
         const Values few = {uniform(r, -1, 1), uniform(r, -1, 1), uniform(r, -1, 1)};
         return filled(n, [&] { return pick(r, few); });
       }},
      {"reversed",
       [](Rng& r, int n) {
         Values v = filled(n, [&] { return uniform(r, -1, 1); });
         std::sort(v.begin(), v.end(), std::greater<double>());
         return v;
       }},
      {"one_zero_of_either_sign",
       [](Rng& r, int n) {
         Values v = filled(n, [&] { return uniform(r, -1, 1); });
         if (n > 0) v[static_cast<std::size_t>(index_below(r, n))] = pick(r, {0.0, -0.0});
         return v;
       }},
      {"one_zero_of_each_sign",
       [](Rng& r, int n) {
         // The least that makes the order of the zeros matter.
         Values v = filled(n, [&] { return uniform(r, -1, 1); });
         if (n > 0) v[static_cast<std::size_t>(index_below(r, n))] = 0.0;
         if (n > 0) v[static_cast<std::size_t>(index_below(r, n))] = -0.0;
         return v;
       }},
  };
  return all;
}

// Around the comparison sort's leaf size (16) and its pivot change (128), the
// bucket count (256), and sizeable inputs.
const int kSizes[] = {0,   1,   2,   3,   5,    16,   17,   127,  128,
                      129, 255, 256, 257, 1000, 4095, 4096, 4097, 65537};
constexpr int kSeedsPerCase = 3;
// Beside those, sizes drawn at random up to 10^5, evenly in their logarithm.
constexpr int kRandomSizesPerDistribution = 6;
constexpr double kLargestRandomSize = 1e5;

std::uint64_t case_seed(std::size_t distribution, int size, int k) {
  return 0x5EED0000ULL + distribution * 100003ULL + static_cast<std::uint64_t>(size) * 7ULL +
         static_cast<std::uint64_t>(k);
}

std::vector<int> sizes_for(std::size_t distribution) {
  std::vector<int> sizes(std::begin(kSizes), std::end(kSizes));
  Rng rng(0x512E5ULL + distribution);
  for (int k = 0; k < kRandomSizesPerDistribution; k++) {
    const double e = uniform(rng, 0, std::log(kLargestRandomSize + 1));
    sizes.push_back(static_cast<int>(std::exp(e)) - 1);
  }
  return sizes;
}

template <class Check>
void for_each_case(Check check) {
  const auto& all = distributions();
  for (std::size_t d = 0; d < all.size(); d++) {
    for (int n : sizes_for(d)) {
      for (int k = 0; k < kSeedsPerCase; k++) {
        const std::uint64_t seed = case_seed(d, n, k);
        Rng rng(seed);
        const Values values = all[d].make(rng, n);
        SCOPED_TRACE(std::string(all[d].name) + " N=" + std::to_string(n) +
                     " seed=" + std::to_string(seed));
        check(values);
      }
    }
  }
}

// ---------------------------------------------------------------------------

// sort and sort_into give the exact scheme's bits whichever path they take;
// the input is left as it was and nothing around the outputs is written.
TEST(Sort, SameBitsAsTheExactScheme) {
  for_each_case([](const Values& values) {
    const int n = static_cast<int>(values.size());
    const Values input = values;
    const Values expected = exact(values);

    Guarded sorted(n);
    modesplit::sort(n, sorted.data(), input.data());
    EXPECT_TRUE(same_bits(sorted.contents(), expected));
    EXPECT_TRUE(sorted.guards_intact());

    // The library's cut-over between the comparison and the radix sort lies
    // beyond every size here; lower ones send the same inputs to the radix
    // sort, or to either side of the cut-over.
    for (int radix_min_size : {modesplit::detail::kRadixMinSize, 0, 4096}) {
      SCOPED_TRACE("radix from " + std::to_string(radix_min_size));
      Guarded into(n);
      Guarded scratch(n);
      modesplit::detail::sort_into(n, into.data(), input.data(), scratch.data(), radix_min_size);
      EXPECT_TRUE(same_bits(into.contents(), expected));
      EXPECT_TRUE(into.guards_intact());
      EXPECT_TRUE(scratch.guards_intact());
    }
    Guarded into(n);
    modesplit::detail::sort_into(n, into.data(), input.data(), nullptr);
    EXPECT_TRUE(same_bits(into.contents(), expected));

    EXPECT_TRUE(same_bits(input, values)) << "the input was modified";
  });
}

// Every size from 0 to 5000, each with two distributions
// in turn (every distribution meets sizes of every residue): sort against the
// scheme as literally transcribed, bit for bit, and the comparison sort declining
// exactly when some order of the values would show.
TEST(Sort, EverySizeUpToFiveThousandMatchesTheLiteralScheme) {
  const auto& all = distributions();
  for (int n = 0; n <= 5000; n++) {
    for (std::size_t k = 0; k < 2; k++) {
      const std::size_t d = (2 * static_cast<std::size_t>(n) + k) % all.size();
      const std::uint64_t seed = case_seed(d, n, 7 + static_cast<int>(k));
      Rng rng(seed);
      const Values values = all[d].make(rng, n);
      SCOPED_TRACE(std::string(all[d].name) + " N=" + std::to_string(n) +
                   " seed=" + std::to_string(seed));
      Values expected = values;
      reference::quick_sort(expected.data(), n);

      Guarded sorted(n);
      modesplit::sort(n, sorted.data(), values.data());
      ASSERT_TRUE(same_bits(sorted.contents(), expected));
      ASSERT_TRUE(sorted.guards_intact());

      Guarded small(n);
      const bool taken = modesplit::detail::comparison_sort_into(n, small.data(), values.data());
      ASSERT_EQ(taken, any_sort_agrees(values));
      ASSERT_TRUE(same_bits(small.contents(), taken ? expected : values));
      ASSERT_TRUE(small.guards_intact());
    }
  }
}

// Each fast path on its own, at every size: taken exactly when any sort would
// agree, and then equal to the exact scheme and to std::sort. When declined,
// the radix path has written nothing and the comparison path has left a plain
// copy.
struct FastPath {
  const char* name;
  bool (*run)(int N, double* sorted, const double* values, double* scratch);
  bool declines_with_copy;
};

const FastPath kFastPaths[] = {
    {"radix", modesplit::detail::radix_sort_into, false},
    {"comparison",
     [](int N, double* sorted, const double* values, double*) {
       return modesplit::detail::comparison_sort_into(N, sorted, values);
     },
     true},
};

TEST(Sort, FastPathsTakenExactlyWhenEveryOrderAgrees) {
  for (const FastPath& path : kFastPaths) {
    SCOPED_TRACE(path.name);
    for_each_case([&path](const Values& values) {
      const int n = static_cast<int>(values.size());
      const Values input = values;
      Guarded sorted(n);
      Guarded scratch(n);
      const bool taken = path.run(n, sorted.data(), input.data(), scratch.data());
      const bool agrees = any_sort_agrees(values);
      EXPECT_EQ(taken, agrees);
      if (taken) {
        EXPECT_TRUE(same_bits(sorted.contents(), exact(values)));
        Values reference = values;
        std::sort(reference.begin(), reference.end());
        EXPECT_TRUE(same_bits(sorted.contents(), reference));
        EXPECT_TRUE(sorted.guards_intact());
      } else if (path.declines_with_copy) {
        EXPECT_TRUE(same_bits(sorted.contents(), values));
        EXPECT_TRUE(sorted.guards_intact());
      } else {
        EXPECT_TRUE(sorted.untouched());
      }
      EXPECT_TRUE(scratch.guards_intact());
      if (!taken || path.declines_with_copy) {
        EXPECT_TRUE(scratch.untouched());
      }
      EXPECT_TRUE(same_bits(input, values)) << "the input was modified";
    });
  }
}

// reference::quick_sort is the scheme as the result is defined, transcribed
// literally: the first part is sorted first, by recursion. quick_sort
// recurses into the smaller part and loops over the larger, which must not
// change a bit, NaN and zeros of both signs included.
TEST(QuickSort, SmallerPartFirstKeepsTheLiteralResult) {
  for_each_case([](const Values& values) {
    Values expected = values;
    reference::quick_sort(expected.data(), static_cast<int>(expected.size()));
    EXPECT_TRUE(same_bits(exact(values), expected));
  });
}

TEST(QuickSort, CountsBelowTwoTouchNothing) {
  for (int n : {-5, -1, 0, 1}) {
    SCOPED_TRACE(n);
    Guarded buffer(std::max(n, 0));
    if (n == 1) buffer.data()[0] = 7.5;
    modesplit::quick_sort(buffer.data(), n);
    Guarded sorted(std::max(n, 0));
    modesplit::sort(n, sorted.data(), buffer.data());
    EXPECT_TRUE(buffer.guards_intact());
    if (n == 1) {
      EXPECT_EQ(buffer.data()[0], 7.5);
      EXPECT_EQ(sorted.data()[0], 7.5);
      EXPECT_TRUE(sorted.guards_intact());
    } else {
      EXPECT_TRUE(sorted.untouched());
    }
  }
}

// ---------------------------------------------------------------------------
// The comparison sort, driven directly.

struct CountingLess {
  long long comparisons = 0;
  bool operator()(double a, double b) {
    comparisons++;
    return a < b;
  }
};

double log2_of(int n) {
  return std::log2(static_cast<double>(n));
}

// Any budget of partition levels, down to none (heap sort from the start),
// sorts as std::sort does wherever every order agrees: the heap sort fallback
// and every mix of it with partitioning are exercised on every distribution.
TEST(IntroSort, EveryBudgetSortsLikeStdSort) {
  for (int budget : {0, 1, 4}) {
    SCOPED_TRACE("budget " + std::to_string(budget));
    for_each_case([budget](const Values& values) {
      if (!any_sort_agrees(values)) return;
      Guarded sorted(static_cast<int>(values.size()));
      std::copy(values.begin(), values.end(), sorted.data());
      CountingLess less;
      modesplit::detail::intro_sort_loop(sorted.data(), static_cast<int>(values.size()), less,
                                         budget, false);
      Values reference = values;
      std::sort(reference.begin(), reference.end());
      EXPECT_TRUE(same_bits(sorted.contents(), reference));
      EXPECT_TRUE(sorted.guards_intact());
    });
  }
}

// A comparator network sorts every input if it sorts every input of zeros and
// ones: all 2^n of them, for every leaf size.
TEST(IntroSort, LeafNetworksSortEveryInputOfZerosAndOnes) {
  for (int n = 0; n <= modesplit::detail::kIntroSortLeafSize; n++) {
    SCOPED_TRACE(n);
    const modesplit::detail::SortingNetwork network = modesplit::detail::batcher_network(n);
    for (std::uint32_t bits_in = 0; bits_in < (std::uint32_t{1} << n); bits_in++) {
      int v[16];
      for (int i = 0; i < n; i++)
        v[i] = static_cast<int>((bits_in >> i) & 1);
      for (int c = 0; c < network.count; c++) {
        ASSERT_LT(network.first[c], network.second[c]);
        ASSERT_LT(network.second[c], n);
        if (v[network.second[c]] < v[network.first[c]])
          std::swap(v[network.first[c]], v[network.second[c]]);
      }
      ASSERT_TRUE(std::is_sorted(v, v + n)) << "input bits " << bits_in;
    }
  }
}

// intro_sort against the lazy values that make its partitioning as lopsided
// as it can be (the exact scheme's adversary, played against intro_sort).
// Returns the comparisons intro_sort made and checks that it sorted.
long long intro_sort_against_adversary(int n) {
  modesplit::workloads::LazyValues lazy(n, -1);
  auto less = [&lazy](int x, int y) { return lazy.less(x, y); };
  std::vector<int> items = modesplit::workloads::item_numbers(n);
  modesplit::detail::intro_sort(items.data(), n, less);
  for (int i = 1; i < n; i++)
    EXPECT_LE(lazy.value(items[static_cast<std::size_t>(i - 1)]),
              lazy.value(items[static_cast<std::size_t>(i)]));
  return lazy.comparisons();
}

// Against that adversary, and on runs of equal values (which partitioning by
// "less than the pivot" alone would split off one at a time), the cost stays
// N log N and linear per distinct value respectively.
TEST(IntroSort, BoundedComparisonsOnHardInputs) {
  for (int n : {1000, 20000}) {
    SCOPED_TRACE(n);
    // 2 log2 N partition levels of at most N + 12 comparisons, then a heap
    // sort of at most 2 N log2 N, and leaves of at most 16 values.
    const long long comparisons = intro_sort_against_adversary(n);
    EXPECT_LE(comparisons, static_cast<long long>(4 * n * log2_of(n) + 40 * n));

    for (int distinct : {1, 2, 5}) {
      SCOPED_TRACE("distinct values " + std::to_string(distinct));
      Rng rng(static_cast<std::uint64_t>(n + distinct));
      Values v = filled(n, [&] { return static_cast<double>(index_below(rng, distinct)); });
      CountingLess less;
      modesplit::detail::intro_sort(v.data(), n, less);
      EXPECT_TRUE(std::is_sorted(v.begin(), v.end()));
      EXPECT_LE(less.comparisons, static_cast<long long>(6 * distinct * n));
    }
  }
}

// ---------------------------------------------------------------------------
// The adversarial input: the exact scheme made quadratic, with one NaN so that
// sort takes the exact scheme too.

struct AdversaryRun {
  long long comparisons = 0;
  int deepest = 0;
};

AdversaryRun run_adversary(int n) {
  const Values values = modesplit::workloads::quick_sort_adversary(n, n - 1);
  AdversaryRun run;
  Values counted = values;
  auto greater = [&run](double a, double b) {
    run.comparisons++;
    return a > b;
  };
  modesplit::detail::MaxDepth depth;
  modesplit::detail::quick_sort_scheme(counted.data(), n, greater, depth);
  run.deepest = depth.deepest;

  Guarded sorted(n);
  modesplit::sort(n, sorted.data(), values.data());
  EXPECT_TRUE(same_bits(sorted.contents(), counted));
  EXPECT_TRUE(same_bits(sorted.contents(), exact(values)));
  EXPECT_TRUE(sorted.guards_intact());
  return run;
}

void expect_quadratic_and_shallow(int n, const AdversaryRun& run) {
  // A balanced run makes about 2 N log2 N comparisons; the adversary forces
  // at least N^2 / 8, and the recursion still nests at most log2(N) + 1 deep.
  EXPECT_GE(run.comparisons, static_cast<long long>(n) * n / 8);
  EXPECT_LE(run.deepest, static_cast<int>(std::floor(std::log2(n))) + 1);
}

TEST(QuickSort, AdversarialInputIsQuadraticButShallow) {
  for (int n : {64, 1000, 3001}) {
    SCOPED_TRACE(n);
    expect_quadratic_and_shallow(n, run_adversary(n));
  }
}

// About 2.5e9 comparisons at N = 1e5; opt-in with --gtest_also_run_disabled_tests.
TEST(QuickSort, DISABLED_AdversarialInputAtOneHundredThousand) {
  const int n = 100000;
  const auto start = std::chrono::steady_clock::now();
  const AdversaryRun run = run_adversary(n);
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  std::printf("N=%d: %lld comparisons, deepest recursion %d, %.1f s for three sorts\n", n,
              run.comparisons, run.deepest, seconds);
  expect_quadratic_and_shallow(n, run);
}

}  // namespace
