// The sort against std::sort of the same values in the same run, on named
// input distributions, and the exact scheme on an input built to make it
// quadratic.
//
// Each benchmark builds many distinct seeded samples of its distribution and
// size and cycles through them, one per iteration, so that neither branch
// history nor cache carries one call's input over to the next (only the pivot
// adversary, the comparison sort's worst case, is one input repeated). An
// iteration times both contenders on the same sample, in alternating order, each
// copying the const sample into an output buffer kept for the run (so
// std::sort pays for the same copy as `sort`). The time that the runner
// reports is that of `sort`; the counter `ratio` is its total time over
// std::sort's. Run with repetitions for a spread, for example
//   bench_sort --benchmark_repetitions=9 --benchmark_report_aggregates_only=true
// which reports the median, min and max of the ratio over the repetitions.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "modesplit/sort.h"
#include "modesplit/sort_detail.h"
#include "workloads/quick_sort_adversary.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr std::uint64_t kSeed = 20240601;

enum Distribution {
  kNormal,
  kUniform,
  kTwoGroups,
  kFewDistinct,
  kSorted,
  kReversed,
  kPipeOrgan,
  kOneNan,
  kPivotAdversary,
};

const char* const kDistributionNames[] = {"normal",       "uniform", "two_groups",
                                          "few_distinct", "sorted",  "reversed",
                                          "pipe_organ",   "one_nan", "pivot_adversary"};

// The comparison sort's worst input: values decided as the sort compares
// them, so that every pivot is as lopsided as it can be and the sort falls
// back on heap sort. The same for every index.
std::vector<double> pivot_adversary(int N) {
  modesplit::workloads::LazyValues lazy(N, -1);
  auto less = [&lazy](int x, int y) { return lazy.less(x, y); };
  std::vector<int> items = modesplit::workloads::item_numbers(N);
  modesplit::detail::intro_sort(items.data(), N, less);
  return lazy.values();
}

std::vector<double> make_input(Distribution d, int N, int index) {
  std::mt19937_64 rng(kSeed + 1000003ULL * static_cast<std::uint64_t>(index) +
                      7ULL * static_cast<std::uint64_t>(N) + static_cast<std::uint64_t>(d));
  std::vector<double> v(static_cast<std::size_t>(N));
  std::normal_distribution<double> normal(0.0, 1.0);
  std::uniform_real_distribution<double> uniform(-1.0, 1.0);
  switch (d) {
    case kNormal:
    case kOneNan:
      for (double& x : v)
        x = normal(rng);
      // The exact scheme's path: one NaN anywhere.
      if (d == kOneNan) v[rng() % v.size()] = std::nan("");
      break;
    case kUniform:
      for (double& x : v)
        x = uniform(rng);
      break;
    case kTwoGroups: {
      // The cut-point test's own second kind of sample: 60 % around 0 and
      // 40 % around 6.
      std::uniform_int_distribution<int> group(0, 4);
      for (double& x : v)
        x = normal(rng) + (group(rng) >= 3 ? 6.0 : 0.0);
      break;
    }
    case kFewDistinct: {
      std::uniform_int_distribution<int> k(0, 15);
      for (double& x : v)
        x = 0.25 * k(rng);
      break;
    }
    case kPivotAdversary:
      v = pivot_adversary(N);
      break;
    case kSorted:
    case kReversed:
    case kPipeOrgan:
      for (double& x : v)
        x = uniform(rng);
      std::sort(v.begin(), v.end());
      if (d == kReversed) std::reverse(v.begin(), v.end());
      if (d == kPipeOrgan) std::reverse(v.begin() + N / 2, v.end());
      break;
  }
  return v;
}

// Enough distinct samples that none is still in cache when it comes round
// again, within about 130 MB of samples.
int sample_count(int N) {
  return static_cast<int>(std::clamp(16000000LL / N, 2LL, 1000LL));
}

double seconds(Clock::time_point a, Clock::time_point b) {
  return std::chrono::duration<double>(b - a).count();
}

template <class SortCopy>
void run_against_std_sort(benchmark::State& state, SortCopy sort_copy) {
  const Distribution d = static_cast<Distribution>(state.range(0));
  const int N = static_cast<int>(state.range(1));
  std::vector<std::vector<double>> samples;
  for (int i = 0; i < sample_count(N); i++)
    samples.push_back(make_input(d, N, i));
  std::vector<double> out(static_cast<std::size_t>(N));
  std::vector<double> reference(static_cast<std::size_t>(N));

  double ours = 0;
  double theirs = 0;
  std::size_t k = 0;
  bool ours_first = false;
  bool wrong = false;
  for (auto _ : state) {
    const std::vector<double>& x = samples[k];
    for (int turn = 0; turn < 2; turn++) {
      const Clock::time_point a = Clock::now();
      if (ours_first == (turn == 0)) {
        sort_copy(N, out.data(), x.data());
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
        const double t = seconds(a, Clock::now());
        ours += t;
        state.SetIterationTime(t);
      } else {
        std::memcpy(reference.data(), x.data(), sizeof(double) * x.size());
        std::sort(reference.begin(), reference.end());
        benchmark::DoNotOptimize(reference.data());
        benchmark::ClobberMemory();
        theirs += seconds(a, Clock::now());
      }
    }
    // Without NaN, every ascending sort gives the same bits.
    if (d != kOneNan && std::memcmp(out.data(), reference.data(), sizeof(double) * x.size()) != 0)
      wrong = true;
    ours_first = !ours_first;
    k = k + 1 == samples.size() ? 0 : k + 1;
  }
  if (wrong) state.SkipWithError("output differs from std::sort's");
  state.SetItemsProcessed(state.iterations() * N);
  state.SetLabel(kDistributionNames[d]);
  state.counters["ratio"] = theirs > 0 ? ours / theirs : 0;
  state.counters["std_ns_per_value"] = 1e9 * theirs / (static_cast<double>(state.iterations()) * N);
  state.counters["samples"] = static_cast<double>(samples.size());
}

void BM_Sort(benchmark::State& state) {
  run_against_std_sort(state, modesplit::sort);
}

// The exact scheme alone, whatever the input holds.
void BM_QuickSort(benchmark::State& state) {
  run_against_std_sort(state, [](int N, double* out, const double* values) {
    std::memcpy(out, values, sizeof(double) * static_cast<std::size_t>(N));
    modesplit::quick_sort(out, N);
  });
}

double smallest(const std::vector<double>& v) {
  return *std::min_element(v.begin(), v.end());
}
double largest(const std::vector<double>& v) {
  return *std::max_element(v.begin(), v.end());
}

void with_spread(benchmark::internal::Benchmark* b) {
  b->UseManualTime()
      ->Unit(benchmark::kMicrosecond)
      ->ComputeStatistics("min", smallest)
      ->ComputeStatistics("max", largest);
}

void every_size(benchmark::internal::Benchmark* b) {
  with_spread(b);
  for (int d : {kNormal, kTwoGroups}) {
    for (int N : {100, 300, 1000, 3000, 4095, 10000, 100000, 1000000, 10000000})
      b->Args({d, N});
  }
  for (int d = kUniform; d <= kPivotAdversary; d++) {
    if (d == kTwoGroups) continue;
    for (int N : {100, 1000, 10000, 1000000})
      b->Args({d, N});
  }
}

// The exact scheme alone is what `sort` ran below 4096 values before the
// comparison sort: the baseline for the small sizes.
void exact_sizes(benchmark::internal::Benchmark* b) {
  with_spread(b);
  for (int d : {kNormal, kTwoGroups}) {
    for (int N : {100, 1000, 4095, 10000})
      b->Args({d, N});
  }
  b->Args({kNormal, 1000000});
}

// Each fast path alone, from 10^2 values to 3*10^7, near the size where
// `sort` changes from one to the other (2^25), the radix path with a scratch
// kept for the run as `modesplit` passes it.
void BM_ComparisonPath(benchmark::State& state) {
  run_against_std_sort(state, [](int N, double* out, const double* values) {
    modesplit::detail::comparison_sort_into(N, out, values);
  });
}

void BM_RadixPath(benchmark::State& state) {
  std::vector<double> scratch(static_cast<std::size_t>(state.range(1)));
  run_against_std_sort(state, [&scratch](int N, double* out, const double* values) {
    modesplit::detail::radix_sort_into(N, out, values, scratch.data());
  });
}

void path_sizes(benchmark::internal::Benchmark* b) {
  with_spread(b);
  for (int N : {100, 300, 1000, 4096, 16384, 65536, 262144, 1000000, 10000000, 30000000})
    b->Args({kNormal, N});
}

BENCHMARK(BM_Sort)->Apply(every_size);
BENCHMARK(BM_QuickSort)->Apply(exact_sizes);
BENCHMARK(BM_ComparisonPath)->Apply(path_sizes);
BENCHMARK(BM_RadixPath)->Apply(path_sizes);

// The exact scheme on its adversarial input, with one NaN so that `sort` takes
// it too; counters give the deepest recursion and the comparisons per value.
void BM_QuickSortAdversary(benchmark::State& state) {
  const int N = static_cast<int>(state.range(0));
  const std::vector<double> values = modesplit::workloads::quick_sort_adversary(N, N - 1);
  std::vector<double> out(values.size());

  std::vector<double> expected = values;
  long long comparisons = 0;
  auto counting = [&comparisons](double a, double b) {
    comparisons++;
    return a > b;
  };
  modesplit::detail::MaxDepth depth;
  modesplit::detail::quick_sort_scheme(expected.data(), N, counting, depth);

  for (auto _ : state) {
    modesplit::sort(N, out.data(), values.data());
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  if (std::memcmp(out.data(), expected.data(), sizeof(double) * out.size()) != 0)
    state.SkipWithError("output differs from the exact scheme's");
  state.SetItemsProcessed(state.iterations() * N);
  state.counters["deepest"] = depth.deepest;
  state.counters["compares_per_value"] = static_cast<double>(comparisons) / N;
}

BENCHMARK(BM_QuickSortAdversary)->Arg(100000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
