// The cost of spreading ties (modesplit/ties.h) in the test at a level:
// for each N and kind of sample, the test with ties spread (the default)
// against the same test with ties kept, call for call on the same sample,
// their order alternating, a different sample for each pair; and the spread
// itself (untie_sorted over the sorted values) against the kept test. Prints
// the median of the ratios with their quartiles, and the kept test's median
// time. Run from the build tree: bin/bench_ties [rounds] (default 15).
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
  const Kind kinds[] = {{"not rounded", 0},
                        {"rounded to 0.01 sd", 0.01},
                        {"rounded to 0.1 sd", 0.1},
                        {"rounded to 1 sd", 1}};
  std::printf("| N | sample | spread / kept | spread alone / kept | kept test |\n");
  std::printf("|---|---|---|---|---|\n");
  std::mt19937_64 rng(20270105);
  std::normal_distribution<double> normal;
  for (const int n : {1000, 10000, 100000}) {
    const int samples = std::max(8, 2000000 / n);
    for (const Kind& kind : kinds) {
      std::vector<std::vector<double>> x(static_cast<std::size_t>(samples));
      for (std::vector<double>& s : x) {
        s.resize(static_cast<std::size_t>(n));
        for (double& v : s)
          v = kind.step > 0 ? std::round(normal(rng) / kind.step) * kind.step : normal(rng);
      }
      std::vector<double> whole, alone, kept;
      std::vector<double> sorted(static_cast<std::size_t>(n)), spread(sorted.size()),
          scratch(sorted.size());
      long rejected = 0;
      for (int r = 0; r < rounds; r++) {
        for (int k = 0; k < samples; k++) {
          const std::vector<double>& s = x[static_cast<std::size_t>(k)];
          double t_keep = 0, t_spread = 0;
          for (int order = 0; order < 2; order++) {
            const bool keep_first = (r + k) % 2 == 0;
            const bool keep = (order == 0) == keep_first;
            const Clock::time_point a = Clock::now();
            const auto result =
                test_of(s, keep ? modesplit::Ties::kKeep : modesplit::Ties::kSpread);
            const Clock::time_point b = Clock::now();
            (keep ? t_keep : t_spread) = seconds(a, b);
            if (!keep) rejected += result.reject;
          }
          std::copy(s.begin(), s.end(), sorted.begin());
          std::sort(sorted.begin(), sorted.end());
          const Clock::time_point a = Clock::now();
          modesplit::detail::untie_sorted(n, spread.data(), sorted.data(), scratch.data());
          const Clock::time_point b = Clock::now();
          whole.push_back(t_spread / t_keep);
          alone.push_back(seconds(a, b) / t_keep);
          kept.push_back(t_keep);
        }
      }
      const Quartiles w = quartiles(whole), u = quartiles(alone), t = quartiles(kept);
      std::printf("| %d | %s | %.3f [%.3f-%.3f] | %.4f [%.4f-%.4f] | %.3g ms [%.3g-%.3g] |\n", n,
                  kind.name, w.median, w.low, w.high, u.median, u.low, u.high, 1e3 * t.median,
                  1e3 * t.low, 1e3 * t.high);
      std::fflush(stdout);
      if (rejected > static_cast<long>(rounds) * samples / 5)
        std::fprintf(stderr, "bench_ties: %ld of the spread samples rejected\n", rejected);
    }
  }
  return 0;
}
