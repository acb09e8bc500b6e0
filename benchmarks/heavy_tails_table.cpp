// The false-cut rates of docs/calibration.md's heavy-tail section: samples
// that are unimodal by construction (Cauchy, Student t with 2 and 3 degrees
// of freedom, lognormal, Pareto, a normal sample with a few values far from
// the bulk), the share whose statistic has a p-value at most 0.05 under the
// uniform null, and how many of those the whole sample decided; and how
// often the statistic of x and of 1000 x differ.
//
//   heavy_tails_table [--threads T] [--max-n N] [--only FAMILY]
//
// Every sample is seeded by its family, N and replicate, so that two builds
// of the library see the same samples.
#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "modesplit/modesplit.h"
#include "modesplit/significance.h"
#include "modesplit/thread_pool_detail.h"

namespace {

struct Family {
  const char* name;
  int kind;
  double param;
};

const Family kFamilies[] = {
    {"cauchy", 0, 0},
    {"t2", 1, 2},
    {"t3", 1, 3},
    {"lognormal-1", 2, 1.0},
    {"lognormal-1.5", 2, 1.5},
    {"lognormal-2", 2, 2.0},
    {"lognormal-2.5", 2, 2.5},
    {"pareto-1", 3, 1.0},
    {"normal+3x1e9", 4, 1e9},
    {"normal+3x10", 4, 10},
};

std::vector<double> sample(const Family& f, int n, std::uint64_t seed) {
  std::mt19937_64 rng(seed);
  std::vector<double> x(static_cast<std::size_t>(n));
  std::normal_distribution<double> normal(0, 1);
  std::uniform_real_distribution<double> u(0, 1);
  switch (f.kind) {
    case 0: {
      std::cauchy_distribution<double> c(0, 1);
      for (double& v : x)
        v = c(rng);
      break;
    }
    case 1: {
      std::student_t_distribution<double> t(f.param);
      for (double& v : x)
        v = t(rng);
      break;
    }
    case 2: {
      std::lognormal_distribution<double> l(0, f.param);
      for (double& v : x)
        v = l(rng);
      break;
    }
    case 3:
      for (double& v : x)
        v = std::pow(1 - u(rng), -1 / f.param);
      break;
    default:
      for (double& v : x)
        v = normal(rng);
      for (int i = 0; i < 3 && i < n; i++)
        x[i] = f.param * (0.5 + 0.5 * u(rng));
      break;
  }
  return x;
}

struct Row {
  int cut = 0, whole = 0, unit_moves = 0;
};

}  // namespace

int main(int argc, char** argv) {
  int threads = 6;
  long max_n = 3000000;
  std::string only;
  for (int i = 1; i + 1 < argc; i += 2) {
    if (!std::strcmp(argv[i], "--threads")) threads = std::atoi(argv[i + 1]);
    if (!std::strcmp(argv[i], "--max-n")) max_n = std::atol(argv[i + 1]);
    if (!std::strcmp(argv[i], "--only")) only = argv[i + 1];
  }
  struct Size {
    int n, reps;
  };
  const Size sizes[] = {{100, 100}, {10000, 100}, {100000, 60}, {1000000, 16}, {3000000, 12}};
  std::printf("| family | N | samples | p <= 0.05 | by the whole sample | x and 1000 x differ |\n");
  std::printf("|---|---|---|---|---|---|\n");
  for (std::size_t fi = 0; fi < sizeof kFamilies / sizeof kFamilies[0]; fi++) {
    const Family& f = kFamilies[fi];
    if (!only.empty() && only != f.name) continue;
    for (const Size& s : sizes) {
      if (s.n > max_n) continue;
      if (s.n == 3000000 && f.kind != 1) continue;  // t only
      if (f.kind == 4 && s.n != 100) continue;
      std::atomic<int> cut{0}, whole{0}, moves{0};
      modesplit::detail::parallel_for(s.reps, threads, [&](int r) {
        const std::vector<double> x = sample(f, s.n, 1000003ull * (fi + 1) + 7919ull * s.n + r);
        double c = 0;
        modesplit::StatisticDetails d{};
        const double stat = modesplit::modesplit_statistic(s.n, &c, &d, x.data(), 4);
        if (modesplit::modesplit_pvalue(s.n, stat) <= 0.05) {
          cut++;
          if (d.window == s.n) whole++;
        }
        std::vector<double> y(x);
        for (double& v : y)
          v *= 1000;
        double c2 = 0;
        if (modesplit::modesplit_statistic(s.n, &c2, y.data(), 4) != stat) moves++;
      });
      std::printf("| %s | %d | %d | %d | %d | %d |\n", f.name, s.n, s.reps, cut.load(),
                  whole.load(), moves.load());
      std::fflush(stdout);
    }
  }
}
