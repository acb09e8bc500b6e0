// The cut-point test and the isotonic pass against std::sort of the same N
// values, and a plain summing pass over the same array (the memory floor).
// Read the ratios from one run:
//   bench_modesplit --benchmark_filter='N:1000000$'
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <vector>

#include <sys/resource.h>

#include "isotonic/isotonic.h"
#include "modesplit/modesplit.h"

namespace {

enum Sample { kOneGroup, kTwoGroups };

std::vector<double> make_sample(int n, Sample kind) {
  std::mt19937_64 rng(12345);
  std::normal_distribution<double> normal;
  std::vector<double> x(static_cast<size_t>(n));
  for (int i = 0; i < n; i++) {
    // Two groups: 60% around 0, 40% around 6, shuffled by construction.
    x[i] = normal(rng) + (kind == kTwoGroups && i % 5 >= 3 ? 6.0 : 0.0);
  }
  return x;
}

// Page faults taken by this process so far: fresh work memory costs about as
// much in faults as a fit pass, so the benchmarks report them per call.
long minor_faults() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return u.ru_minflt;
}

// A threshold no window of a normal sample reaches, so every window is fitted.
constexpr double kOneGroupThreshold = 4.0;
constexpr double kTwoGroupThreshold = 1.0;

void BM_StdSort(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  const std::vector<double> x = make_sample(n, kOneGroup);
  std::vector<double> work(x.size());
  for (auto _ : state) {
    std::copy(x.begin(), x.end(), work.begin());
    std::sort(work.begin(), work.end());
    benchmark::DoNotOptimize(work.data());
  }
  if (!std::is_sorted(work.begin(), work.end())) state.SkipWithError("not sorted");
  state.SetItemsProcessed(state.iterations() * n);
}

void BM_Modesplit(benchmark::State& state, Sample kind) {
  const int n = static_cast<int>(state.range(0));
  const std::vector<double> x = make_sample(n, kind);
  const double threshold = kind == kOneGroup ? kOneGroupThreshold : kTwoGroupThreshold;
  double cut = 0;
  int found = 0;
  const long faults = minor_faults();
  for (auto _ : state) {
    found = modesplit::modesplit(n, &cut, x.data(), threshold);
    benchmark::DoNotOptimize(cut);
  }
  state.counters["faults"] =
      benchmark::Counter(static_cast<double>(minor_faults() - faults), benchmark::Counter::kAvgIterations);
  // One group: no cut. Two groups: a cut between the group centres.
  const bool ok = kind == kOneGroup ? found == 0 : (found == 1 && cut > 1 && cut < 5);
  if (!ok) state.SkipWithError("unexpected answer");
  state.counters["cut"] = cut;
  state.SetItemsProcessed(state.iterations() * n);
}

void BM_Isotonic(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  const std::vector<double> x = make_sample(n, kOneGroup);
  std::vector<double> fit(x.size()), err(x.size());
  for (auto _ : state) {
    modesplit::isotonic(n, fit.data(), err.data(), x.data(), nullptr);
    benchmark::DoNotOptimize(fit.data());
  }
  if (!std::is_sorted(fit.begin(), fit.end())) state.SkipWithError("fit not increasing");
  state.SetItemsProcessed(state.iterations() * n);
}

void BM_IsotonicUpDown(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  const std::vector<double> x = make_sample(n, kOneGroup);
  std::vector<double> fit(x.size());
  for (auto _ : state) {
    modesplit::isotonic_updown(n, fit.data(), x.data(), nullptr);
    benchmark::DoNotOptimize(fit.data());
  }
  state.SetItemsProcessed(state.iterations() * n);
}

void BM_SumPass(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  const std::vector<double> x = make_sample(n, kOneGroup);
  double sum = 0;
  for (auto _ : state) {
    sum = 0;
    for (double v : x)
      sum += v;
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * n);
}

void sizes(benchmark::internal::Benchmark* b) {
  b->ArgName("N")->Arg(100000)->Arg(1000000)->Arg(10000000)->Unit(benchmark::kMillisecond);
}

BENCHMARK(BM_StdSort)->Apply(sizes);
BENCHMARK_CAPTURE(BM_Modesplit, OneGroup, kOneGroup)->Apply(sizes);
BENCHMARK_CAPTURE(BM_Modesplit, TwoGroups, kTwoGroups)->Apply(sizes);
BENCHMARK(BM_Isotonic)->Apply(sizes);
BENCHMARK(BM_IsotonicUpDown)->Apply(sizes);
BENCHMARK(BM_SumPass)->Apply(sizes);

}  // namespace

BENCHMARK_MAIN();
