// The cost of spreading ties (modesplit/ties.h) in the test at a level:
// for each N and kind of sample, the test with ties spread (the default)
// against the same test with ties kept, on the same samples, their order
// alternating, different samples for each pair; and the spread itself
// (untie_sorted over the sorted values) against both tests. Small samples
// are timed in batches of different samples (about 3000 values a batch), so
// that the clock's own cost does not count. Prints the median of the
// per-batch ratios with their quartiles, and the kept test's median time a
// sample. Run from the build tree: bin/bench_ties [rounds] [largest N]
// (default 15 rounds, N up to 10^5; 1000000 adds N = 10^6).
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "modesplit/level_test_detail.h"
#include "modesplit/ties_detail.h"

namespace {

using Clock = std::chrono::steady_clock;

double seconds(Clock::time_point a, Clock::time_point b) {
  return std::chrono::duration<double>(b - a).count();
}

struct Kind {
  const char* name;
  double step;  // rounding, in standard deviations; 0: not rounded
};

modesplit::detail::LevelTestResult test_of(const std::vector<double>& x, modesplit::Ties ties) {
  modesplit::detail::LevelTestOptions o = {};
  o.alpha = 0.05;
  o.null = &modesplit::detail::kNullDistributions[0];
  o.minsize = 4;
  o.ties = ties;
  return modesplit::detail::level_test(static_cast<int>(x.size()), x.data(), o);
}

struct Quartiles {
  double low, median, high;
};

Quartiles quartiles(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  const auto at = [&](double f) { return v[static_cast<std::size_t>(f * (v.size() - 1))]; };
  return {at(0.25), at(0.5), at(0.75)};
}

}  // namespace

int main(int argc, char** argv) {
  const int rounds = argc > 1 ? std::atoi(argv[1]) : 15;
  const int largest = argc > 2 ? std::atoi(argv[2]) : 100000;
  const Kind kinds[] = {{"not rounded", 0},
                        {"rounded to 0.01 sd", 0.01},
                        {"rounded to 0.1 sd", 0.1},
                        {"rounded to 1 sd", 1}};
  std::printf(
      "| N | sample | spread test / kept test | spread alone / kept test | spread alone / spread "
      "test | kept test |\n");
  std::printf("|---|---|---|---|---|---|\n");
  std::mt19937_64 rng(20270105);
  std::normal_distribution<double> normal;
  for (const int n : {30, 100, 1000, 10000, 100000, 1000000}) {
    if (n > largest) break;
    const int batch = std::max(1, 3000 / n);
    const int batches = std::max(8, 2000000 / n / batch);
    const std::size_t size = static_cast<std::size_t>(n);
    for (const Kind& kind : kinds) {
      std::vector<std::vector<double>> x(static_cast<std::size_t>(batches * batch));
      for (std::vector<double>& s : x) {
        s.resize(size);
        for (double& v : s)
          v = kind.step > 0 ? std::round(normal(rng) / kind.step) * kind.step : normal(rng);
      }
      std::vector<double> whole, alone, share, kept;
      std::vector<double> sorted(size * static_cast<std::size_t>(batch));
      long rejected = 0;
      for (int r = 0; r < rounds; r++) {
        for (int k = 0; k < batches; k++) {
          const std::vector<double>* const first = &x[static_cast<std::size_t>(k * batch)];
          double t_keep = 0, t_spread = 0;
          for (int order = 0; order < 2; order++) {
            const bool keep_first = (r + k) % 2 == 0;
            const bool keep = (order == 0) == keep_first;
            const modesplit::Ties ties = keep ? modesplit::Ties::kKeep : modesplit::Ties::kSpread;
            const Clock::time_point a = Clock::now();
            for (int j = 0; j < batch; j++) {
              const auto result = test_of(first[j], ties);
              if (!keep) rejected += result.reject;
            }
            const Clock::time_point b = Clock::now();
            (keep ? t_keep : t_spread) = seconds(a, b);
          }
          for (int j = 0; j < batch; j++) {
            double* const s = sorted.data() + size * static_cast<std::size_t>(j);
            std::copy(first[j].begin(), first[j].end(), s);
            std::sort(s, s + n);
          }
          const Clock::time_point a = Clock::now();
          for (int j = 0; j < batch; j++) {
            double* const s = sorted.data() + size * static_cast<std::size_t>(j);
            modesplit::detail::untie_sorted(n, s, s);
          }
          const Clock::time_point b = Clock::now();
          whole.push_back(t_spread / t_keep);
          alone.push_back(seconds(a, b) / t_keep);
          share.push_back(seconds(a, b) / t_spread);
          kept.push_back(t_keep / batch);
        }
      }
      const Quartiles w = quartiles(whole), u = quartiles(alone), v = quartiles(share),
                      t = quartiles(kept);
      std::printf(
          "| %d | %s | %.3f [%.3f-%.3f] | %.4f [%.4f-%.4f] | %.4f [%.4f-%.4f] | %.3g ms "
          "[%.3g-%.3g] |\n",
          n, kind.name, w.median, w.low, w.high, u.median, u.low, u.high, v.median, v.low, v.high,
          1e3 * t.median, 1e3 * t.low, 1e3 * t.high);
      std::fflush(stdout);
      if (rejected > static_cast<long>(rounds) * batches * batch / 5)
        std::fprintf(stderr, "bench_ties: %ld of the spread samples rejected\n", rejected);
    }
  }
  return 0;
}
