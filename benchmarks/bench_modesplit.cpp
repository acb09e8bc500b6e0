// The cut-point test and the isotonic pass against std::sort of the same N
// values, and a plain summing pass over the same array (the memory floor).
// Read the ratios from one run:
//   bench_modesplit --benchmark_filter='N:1000000$'
// The window test alone (the running sum of a fit fed to the distance test)
// against compute_ks over the same rebuilt sample, stored:
//   bench_modesplit --benchmark_filter='Distance'
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <vector>

#include <sys/resource.h>

#include "isotonic/isotonic.h"
#include "modesplit/ks.h"
#include "modesplit/ks_detail.h"
#include "modesplit/modesplit.h"
#include "modesplit/significance.h"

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
  state.counters["faults"] = benchmark::Counter(static_cast<double>(minor_faults() - faults),
                                                benchmark::Counter::kAvgIterations);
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

// Windows of c sorted normal values with a rebuilt sample that keeps close
// to them: runs of 1 to 29 spacings, each of the run's mean spacing, as a fit
// of the spacings gives. Enough distinct windows, cycled call by call, that no
// branch history carries one over to the next.
struct Windows {
  struct Run {
    double step;
    int length;
  };
  std::vector<std::vector<double>> values, rebuilt;
  std::vector<std::vector<Run>> runs;

  explicit Windows(int c) {
    std::mt19937_64 rng(777);
    std::normal_distribution<double> normal;
    std::uniform_int_distribution<int> run_length(1, 29);
    const int k = static_cast<int>(std::clamp(4000000LL / c, 3LL, 1000LL));
    for (int w = 0; w < k; w++) {
      std::vector<double> v(static_cast<size_t>(c));
      for (double& x : v)
        x = normal(rng);
      std::sort(v.begin(), v.end());
      std::vector<Run> rw;
      std::vector<double> r(1, v[0]);
      for (int t = 0; t < c - 1;) {
        const int len = std::min(c - 1 - t, run_length(rng));
        const double step = (v[static_cast<size_t>(t + len)] - v[static_cast<size_t>(t)]) / len;
        rw.push_back({step, len});
        for (int i = 0; i < len; i++)
          r.push_back(r.back() + step);
        t += len;
      }
      values.push_back(std::move(v));
      rebuilt.push_back(std::move(r));
      runs.push_back(std::move(rw));
    }
  }
};

// The two ways to the same answer; `passes` counts, and must agree.
void BM_DistanceTest(benchmark::State& state, double threshold) {
  const int c = static_cast<int>(state.range(0));
  const Windows w(c);
  const size_t k = w.values.size();
  size_t next = 0;
  long passes = 0;
  for (auto _ : state) {
    const std::vector<double>& v = w.values[next];
    modesplit::detail::DistanceTest test(c, v.data(), v[0], threshold, true);
    bool known = false;
    for (const Windows::Run& run : w.runs[next]) {
      if ((known = test.feed(run.step, run.length))) break;
    }
    if (!known) test.feed(0.0, 1);
    passes += test.passes();
    next = next + 1 == k ? 0 : next + 1;
  }
  state.counters["passes"] =
      benchmark::Counter(static_cast<double>(passes), benchmark::Counter::kAvgIterations);
  state.SetItemsProcessed(state.iterations() * c);
}

void BM_PlainDistance(benchmark::State& state, double threshold) {
  const int c = static_cast<int>(state.range(0));
  const Windows w(c);
  const size_t k = w.values.size();
  const double root = std::sqrt(static_cast<double>(c));
  size_t next = 0;
  long passes = 0;
  double distances = 0;
  for (auto _ : state) {
    const double d = modesplit::compute_ks(c, c, w.values[next].data(), w.rebuilt[next].data());
    passes += threshold <= root * d;
    distances += d;
    next = next + 1 == k ? 0 : next + 1;
  }
  state.counters["passes"] =
      benchmark::Counter(static_cast<double>(passes), benchmark::Counter::kAvgIterations);
  state.counters["distance"] = benchmark::Counter(distances, benchmark::Counter::kAvgIterations);
  state.SetItemsProcessed(state.iterations() * c);
}

// The distance itself, formed at the widest gaps only, fed the runs of the
// windows that BM_PlainDistance scans; after the timed calls every window's
// distance is checked against the plain scan's.
void BM_LargestDistance(benchmark::State& state) {
  const int c = static_cast<int>(state.range(0));
  const Windows w(c);
  const size_t k = w.values.size();
  auto largest = [&](size_t i) {
    const std::vector<double>& v = w.values[i];
    modesplit::detail::LargestDistance distance(c, v.data(), v[0], true);
    for (const Windows::Run& run : w.runs[i])
      distance.feed(run.step, run.length);
    distance.feed(0.0, 1);
    return distance.result();
  };
  size_t next = 0;
  double distances = 0;
  for (auto _ : state) {
    distances += largest(next);
    next = next + 1 == k ? 0 : next + 1;
  }
  for (size_t i = 0; i < k; i++) {
    if (largest(i) != modesplit::compute_ks(c, c, w.values[i].data(), w.rebuilt[i].data()))
      state.SkipWithError("a distance that is not the plain scan's");
  }
  state.counters["distance"] = benchmark::Counter(distances, benchmark::Counter::kAvgIterations);
  state.SetItemsProcessed(state.iterations() * c);
}

void window_sizes(benchmark::internal::Benchmark* b) {
  b->ArgName("c")->Arg(32)->Arg(1000)->Arg(100000);
}

// A p-value from the table, at sizes and statistics drawn once outside the
// timed loop (a different pair each call), for each null.
void BM_PValue(benchmark::State& state, modesplit::Null null) {
  std::mt19937_64 rng(20270101);
  constexpr int kPairs = 4096;
  std::vector<int> n(kPairs);
  std::vector<double> s(kPairs);
  for (int k = 0; k < kPairs; k++) {
    n[k] = 8 + static_cast<int>(rng() % 999992);
    s[k] = 0.5 + static_cast<double>(rng() % 10000) * 1e-4;
  }
  int k = 0;
  double sum = 0;
  for (auto _ : state) {
    sum += modesplit::modesplit_pvalue(n[k], s[k], null);
    k = (k + 1) % kPairs;
  }
  benchmark::DoNotOptimize(sum);
  if (!(sum > 0)) state.SkipWithError("a p-value that is no probability");
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK_CAPTURE(BM_PValue, Uniform, modesplit::Null::kUniform);
BENCHMARK_CAPTURE(BM_PValue, Conservative, modesplit::Null::kConservative);

BENCHMARK_CAPTURE(BM_DistanceTest, Threshold4, 4.0)->Apply(window_sizes);
BENCHMARK_CAPTURE(BM_PlainDistance, Threshold4, 4.0)->Apply(window_sizes);
BENCHMARK_CAPTURE(BM_DistanceTest, Threshold1, 1.0)->Apply(window_sizes);
BENCHMARK_CAPTURE(BM_PlainDistance, Threshold1, 1.0)->Apply(window_sizes);
BENCHMARK(BM_LargestDistance)->Apply(window_sizes);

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
