// The sort against std::sort of the same values in the same run, on named
// input distributions, and the exact scheme on an input built to make it
// quadratic. Every benchmark copies a const input into a sorted output, so the
// baselines pay for the same copy as `sort`.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "modesplit/sort.h"
#include "modesplit/sort_detail.h"
#include "tests/modesplit/quick_sort_adversary.h"

namespace {

constexpr std::uint64_t kSeed = 20240601;

enum Distribution { kUniform, kNormal, kSorted, kReversed, kFewDistinct, kPipeOrgan };

const char* const kDistributionNames[] = {"uniform",  "normal",       "sorted",
                                          "reversed", "few_distinct", "pipe_organ"};

std::vector<double> make_input(Distribution d, int N) {
  std::mt19937_64 rng(kSeed + static_cast<std::uint64_t>(d));
  std::vector<double> v(static_cast<std::size_t>(N));
  switch (d) {
    case kUniform: {
      std::uniform_real_distribution<double> u(-1.0, 1.0);
      for (double& x : v)
        x = u(rng);
      break;
    }
    case kNormal: {
      std::normal_distribution<double> g(0.0, 1.0);
      for (double& x : v)
        x = g(rng);
      break;
    }
    case kSorted:
    case kReversed:
    case kPipeOrgan: {
      std::uniform_real_distribution<double> u(0.0, 1.0);
      for (double& x : v)
        x = u(rng);
      std::sort(v.begin(), v.end());
      if (d == kReversed) std::reverse(v.begin(), v.end());
      if (d == kPipeOrgan) std::reverse(v.begin() + N / 2, v.end());
      break;
    }
    case kFewDistinct: {
      std::uniform_int_distribution<int> k(0, 15);
      for (double& x : v)
        x = 0.25 * k(rng);
      break;
    }
  }
  return v;
}

// Sorted copies compared bit for bit after the timed loop.
void check(benchmark::State& state, const std::vector<double>& out,
           const std::vector<double>& expected) {
  if (std::memcmp(out.data(), expected.data(), sizeof(double) * out.size()) != 0) {
    state.SkipWithError("output differs from the expected sorted copy");
  }
}

template <class SortCopy>
void run(benchmark::State& state, SortCopy sort_copy) {
  const Distribution d = static_cast<Distribution>(state.range(0));
  const int N = static_cast<int>(state.range(1));
  const std::vector<double> values = make_input(d, N);
  std::vector<double> expected = values;
  std::sort(expected.begin(), expected.end());
  std::vector<double> out(values.size());
  for (auto _ : state) {
    sort_copy(N, out.data(), values.data());
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  check(state, out, expected);
  state.SetItemsProcessed(state.iterations() * N);
  state.SetLabel(kDistributionNames[d]);
}

void BM_StdSort(benchmark::State& state) {
  run(state, [](int N, double* out, const double* values) {
    std::memcpy(out, values, sizeof(double) * static_cast<std::size_t>(N));
    std::sort(out, out + N);
  });
}

void BM_Sort(benchmark::State& state) {
  run(state, modesplit::sort);
}

void BM_QuickSort(benchmark::State& state) {
  run(state, [](int N, double* out, const double* values) {
    std::memcpy(out, values, sizeof(double) * static_cast<std::size_t>(N));
    modesplit::quick_sort(out, N);
  });
}

void distributions(benchmark::internal::Benchmark* b) {
  for (int d = kUniform; d <= kPipeOrgan; d++) {
    for (int N : {100000, 1000000, 10000000})
      b->Args({d, N});
  }
}

BENCHMARK(BM_StdSort)->Apply(distributions)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Sort)->Apply(distributions)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_QuickSort)->Apply(distributions)->Unit(benchmark::kMillisecond);

// The exact scheme on its adversarial input, with one NaN so that `sort` takes
// it too; counters give the deepest recursion and the comparisons per value.
void BM_QuickSortAdversary(benchmark::State& state) {
  const int N = static_cast<int>(state.range(0));
  const std::vector<double> values = modesplit::test::quick_sort_adversary(N, N - 1);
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
  check(state, out, expected);
  state.SetItemsProcessed(state.iterations() * N);
  state.counters["deepest"] = depth.deepest;
  state.counters["compares_per_value"] = static_cast<double>(comparisons) / N;
}

BENCHMARK(BM_QuickSortAdversary)->Arg(100000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
