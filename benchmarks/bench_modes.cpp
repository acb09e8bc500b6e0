// The split into every mode of a sample of k groups of 8 values far apart,
// which the split peels off one or two at a time, against one test at a
// level of the same sample (the unit the split's cost is measured in): the
// split without p-values (the cuts alone), and with them for the smaller k,
// measured in the split or after it.
// Every iteration takes the next of eight samples drawn with their own seeds.
//   bench_modes --benchmark_repetitions=5 --benchmark_report_aggregates_only=true
#include <benchmark/benchmark.h>

#include <cstddef>
#include <random>
#include <vector>

#include "modesplit/level_test_detail.h"
#include "modesplit/modes.h"

namespace {

constexpr int kSamples = 8;

std::vector<std::vector<double>> small_groups(int k) {
  std::vector<std::vector<double>> samples;
  for (int s = 0; s < kSamples; s++) {
    std::mt19937_64 rng(1000 + static_cast<std::uint64_t>(s));
    std::normal_distribution<double> normal;
    std::vector<double> x;
    for (int g = 0; g < k; g++)
      for (int j = 0; j < 8; j++)
        x.push_back(1000.0 * g + normal(rng));
    samples.push_back(x);
  }
  return samples;
}

void BM_OneTest(benchmark::State& state) {
  const auto samples = small_groups(static_cast<int>(state.range(0)));
  modesplit::detail::LevelTestOptions options{};
  options.alpha = 0.05;
  options.null = &modesplit::detail::kNullDistributions[0];
  options.minsize = modesplit::kDefaultMinSize;
  std::size_t next = 0;
  for (auto _ : state) {
    const std::vector<double>& x = samples[next++ % samples.size()];
    const auto r = modesplit::detail::level_test(static_cast<int>(x.size()), x.data(), options);
    benchmark::DoNotOptimize(r.pvalue);
  }
}

void BM_Modes(benchmark::State& state, bool with_pvalues) {
  const auto samples = small_groups(static_cast<int>(state.range(0)));
  std::size_t next = 0;
  int cuts = 0;
  for (auto _ : state) {
    const std::vector<double>& x = samples[next++ % samples.size()];
    modesplit::Modes modes;
    cuts = modesplit::modesplit_modes(static_cast<int>(x.size()), &modes, x.data(), 0.05,
                                      modesplit::Null::kUniform, modesplit::kDefaultMinSize, 0,
                                      modesplit::Ties::kSpread, nullptr, with_pvalues);
    benchmark::DoNotOptimize(modes.cutpoints.data());
  }
  state.counters["cuts"] = cuts;
}

// The default Python call whose p-values are then read: the cuts alone, and
// each cut's part measured afterwards (modesplit_mode_pvalues).
void BM_ModesMeasuredLater(benchmark::State& state) {
  const auto samples = small_groups(static_cast<int>(state.range(0)));
  std::size_t next = 0;
  for (auto _ : state) {
    const std::vector<double>& x = samples[next++ % samples.size()];
    const int n = static_cast<int>(x.size());
    modesplit::Modes modes;
    modesplit::modesplit_modes(n, &modes, x.data(), 0.05, modesplit::Null::kUniform,
                               modesplit::kDefaultMinSize, 0, modesplit::Ties::kSpread, nullptr,
                               false);
    modesplit::modesplit_mode_pvalues(n, &modes, x.data());
    benchmark::DoNotOptimize(modes.pvalues.data());
  }
}

}  // namespace

BENCHMARK(BM_OneTest)->Arg(1000)->Arg(4000)->Arg(16000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Modes, CutsOnly, false)
    ->Arg(1000)
    ->Arg(4000)
    ->Arg(16000)
    ->Arg(100000)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Modes, WithPvalues, true)->Arg(1000)->Arg(4000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ModesMeasuredLater)->Arg(1000)->Arg(4000)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
