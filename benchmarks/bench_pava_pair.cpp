// Two traced passes side by side (isotonic/pava_pair.h) against the same two
// passes in turn, on the negated spacings of a sorted sample, forward and
// reverse, as the whole sample's fit runs them.
//
// Each benchmark builds many distinct seeded samples and cycles through them,
// one per iteration, so that no branch history carries one call's points over
// to the next; an iteration times both contenders on the same sample, in
// alternating order, into buffers kept for the run. The time that the runner
// reports is that of the pair; the counter `ratio` is its total time over the
// passes in turn, and `ns_per_point` the pair's time per point of each pass.
// For a spread:
//   bench_pava_pair --benchmark_repetitions=9 --benchmark_report_aggregates_only=true
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <random>
#include <vector>

#include "isotonic/pava_pair.h"

namespace {

using Clock = std::chrono::steady_clock;
namespace d = modesplit::detail;

enum Sample { kOneGroup, kTwoGroups };

// Sorted samples: normal, or 60 % around 0 and 40 % around 6.
std::vector<std::vector<double>> make_samples(int n, Sample kind) {
  const int count = std::max(8, std::min(1000, 20000000 / n));
  std::mt19937_64 rng(20261222 + static_cast<unsigned>(n) * 2 + kind);
  std::normal_distribution<double> normal;
  std::vector<std::vector<double>> samples(static_cast<size_t>(count));
  for (auto& x : samples) {
    x.resize(static_cast<size_t>(n));
    for (int i = 0; i < n; i++)
      x[i] = normal(rng) + (kind == kTwoGroups && i % 5 >= 3 ? 6.0 : 0.0);
    std::sort(x.begin(), x.end());
  }
  return samples;
}

struct Buffers {
  std::vector<int> forward_first, reverse_first;
  std::vector<double> forward_sum, reverse_sum, errors, squares;
  explicit Buffers(int m)
      : forward_first(m),
        reverse_first(m),
        forward_sum(m),
        reverse_sum(m),
        errors(m),
        squares(m + 1) {}
};

void BM_PairedPasses(benchmark::State& state, Sample kind) {
  const int n = static_cast<int>(state.range(0));
  const int m = n - 1;
  const auto samples = make_samples(n, kind);
  Buffers paired(m), plain(m);
  double paired_s = 0, plain_s = 0;
  size_t k = 0;
  bool paired_first = true;
  for (auto _ : state) {
    const double* s = samples[k].data();
    k = (k + 1) % samples.size();
    const auto forward = [s](int t) { return -(s[t + 1] - s[t]); };
    const auto reverse = [s, m](int r) { return -(s[m - r] - s[m - 1 - r]); };
    auto run_paired = [&] {
      Buffers& b = paired;
      const d::TracedPass<decltype(forward)> fp(
          forward, {b.forward_first.data(), b.forward_sum.data()}, {b.squares.data(), 1});
      const d::TracedPass<decltype(reverse)> rp(
          reverse, {b.reverse_first.data(), b.reverse_sum.data()}, {b.squares.data() + m, -1});
      d::PairLane<decltype(forward)> a{&fp, fp.start(), b.errors.data() + (m - 1), -1, 0, 1, {}};
      d::PairLane<decltype(reverse)> r{&rp, rp.start(), b.errors.data(), 1, m - 1, -1, {}};
      if (!d::paired_rounds<false>(a, m - 1, r, m - 1, m + 1)) state.SkipWithError("stacks met");
      fp.run(a.state, m, [&a](int j, double e) { a.keep(j, e); });
      rp.run(r.state, m, [&r](int j, double e) { r.keep(j, e); });
    };
    auto run_plain = [&] {
      Buffers& b = plain;
      double* const errors = b.errors.data();
      d::traced_pass(m, forward, {b.forward_first.data(), b.forward_sum.data()},
                     {b.squares.data(), 1},
                     [errors, m](int j, double e) { errors[m - 1 - j] = e; });
      d::traced_pass(m, reverse, {b.reverse_first.data(), b.reverse_sum.data()},
                     {b.squares.data(), 1}, [errors](int j, double e) { errors[j] = e; });
    };
    double pair_seconds = 0;
    for (int turn = 0; turn < 2; turn++) {
      const bool pair_now = (turn == 0) == paired_first;
      const auto t0 = Clock::now();
      pair_now ? run_paired() : run_plain();
      const double seconds = std::chrono::duration<double>(Clock::now() - t0).count();
      (pair_now ? paired_s : plain_s) += seconds;
      if (pair_now) pair_seconds = seconds;
    }
    paired_first = !paired_first;
    // Both wrote every trace entry and every error: they must agree.
    if (paired.forward_sum != plain.forward_sum || paired.reverse_first != plain.reverse_first) {
      state.SkipWithError("traces differ");
      break;
    }
    state.SetIterationTime(pair_seconds);
  }
  state.counters["ratio"] = paired_s / plain_s;
  state.counters["ns_per_point"] =
      paired_s * 1e9 / (2.0 * m * static_cast<double>(state.iterations()));
  state.counters["plain_ns_per_point"] =
      plain_s * 1e9 / (2.0 * m * static_cast<double>(state.iterations()));
}

void sizes(benchmark::internal::Benchmark* b) {
  b->ArgName("N")->Arg(100)->Arg(1000)->Arg(10000)->Arg(100000)->UseManualTime();
}

BENCHMARK_CAPTURE(BM_PairedPasses, OneGroup, kOneGroup)->Apply(sizes);
BENCHMARK_CAPTURE(BM_PairedPasses, TwoGroups, kTwoGroups)->Apply(sizes);

}  // namespace

BENCHMARK_MAIN();
