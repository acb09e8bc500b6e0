#include "simulation.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <stdexcept>
#include <string>

#include "modesplit/modesplit.h"
#include "modesplit/thread_pool_detail.h"

namespace calibration {

namespace {

// modesplit() cuts at threshold t when some window that is large enough has
// a statistic of at least t. Lowering t can only add such windows, so a sample
// cut at t is cut at every smaller t as well: the grid indices at which it is
// cut are 0 .. critical-1. A bisection finds that count in about
// log2(kGridCount + 1) = 8 calls instead of kGridCount.
int critical_index(const std::vector<double>& x) {
  int lo = 0, hi = kGridCount;  // cut at every index < lo, at none >= hi
  double cut = 0;
  while (lo < hi) {
    const int mid = lo + (hi - lo) / 2;
    if (modesplit::modesplit(static_cast<int>(x.size()), &cut, x.data(), grid_threshold(mid)))
      lo = mid + 1;
    else
      hi = mid;
  }
  return lo;
}

// Tasks small enough to balance the threads, large enough to keep the
// bookkeeping negligible: about 2*10^5 values each.
int chunk_samples(int n) {
  return std::max(1, 200000 / n);
}

struct Task {
  Cell* cell;
  int first, count;
};

// The tasks of the cells, the largest samples first, so that no long task is
// left for the end.
std::vector<Task> make_tasks(std::vector<Cell>& cells) {
  std::vector<Task> tasks;
  for (Cell& c : cells) {
    const int step = chunk_samples(c.n);
    for (int first = 0; first < c.samples(); first += step)
      tasks.push_back({&c, first, std::min(step, c.samples() - first)});
  }
  std::stable_sort(tasks.begin(), tasks.end(),
                   [](const Task& a, const Task& b) { return a.cell->n > b.cell->n; });
  return tasks;
}

// The tabulated thresholds at which modesplit() on x disagrees with its
// critical index, each reported on stderr.
long check_critical(const Cell& c, int sample, const std::vector<double>& x, int critical,
                    uint64_t seed) {
  long failures = 0;
  for (int i = 0; i < kGridCount; i += kCoarseStep) {
    double cut = 0;
    const int found =
        modesplit::modesplit(static_cast<int>(x.size()), &cut, x.data(), grid_threshold(i));
    if (found != (i < critical ? 1 : 0)) {
      std::fprintf(stderr,
                   "check failed: %s, N = %d, sample %d (seed %llu), threshold %.2f: "
                   "found %d, bisection says %d\n",
                   c.dist->name.c_str(), c.n, sample, static_cast<unsigned long long>(seed),
                   grid_threshold(i), found, i < critical ? 1 : 0);
      ++failures;
    }
  }
  return failures;
}

std::vector<Cell> make_cells(const std::vector<Distribution>& dists, const std::vector<int>& sizes,
                             const Options& o) {
  std::vector<Cell> cells;
  for (const Distribution& d : dists) {
    for (int n : sizes) {
      const int m = n >= kLargeN ? o.samples_large : o.samples;
      cells.push_back({&d, n, std::vector<int16_t>(static_cast<size_t>(m)), {}});
    }
  }
  return cells;
}

}  // namespace

int Cell::cuts_at(int i) const {
  return static_cast<int>(
      std::count_if(critical.begin(), critical.end(), [i](int16_t c) { return c > i; }));
}

Study::Study(const Options& o)
    : unimodal(unimodal_distributions()),
      mixtures(mixture_distributions()),
      rounded(rounded_distributions()),
      null_cells(make_cells(unimodal, o.sizes, o)),
      mixture_cells(make_cells(mixtures, o.power_sizes, o)),
      rounded_cells(make_cells(rounded, o.power_sizes, o)) {}

const Cell& find_cell(const std::vector<Cell>& cells, const Distribution& d, int n) {
  for (const Cell& c : cells)
    if (c.dist == &d && c.n == n) return c;
  throw std::logic_error("no cell for " + d.name);
}

void compute_critical(std::vector<Cell>& cells, const Options& o, const char* stage) {
  const std::vector<Task> tasks = make_tasks(cells);
  std::atomic<long> check_failures{0};
  const auto start = std::chrono::steady_clock::now();
  modesplit::detail::parallel_for(static_cast<int>(tasks.size()), o.threads, [&](int t) {
    const Task& task = tasks[static_cast<size_t>(t)];
    std::vector<double> x;
    for (int s = task.first; s < task.first + task.count; ++s) {
      fill_sample(*task.cell->dist, task.cell->n, s, o.seed, x);
      const int critical = critical_index(x);
      task.cell->critical[static_cast<size_t>(s)] = static_cast<int16_t>(critical);
      if (o.check) check_failures += check_critical(*task.cell, s, x, critical, o.seed);
    }
  });
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  std::fprintf(stderr, "modesplit_calibrate: %s: %zu cells in %.1f s\n", stage, cells.size(),
               seconds);
  if (check_failures > 0)
    throw std::runtime_error("the bisection disagreed with direct evaluation " +
                             std::to_string(check_failures.load()) + " times");
}

double rate(long hits, long total) {
  return total > 0 ? static_cast<double>(hits) / total : 0;
}

double std_error(long hits, long total) {
  const double p = rate(hits, total);
  return total > 0 ? std::sqrt(p * (1 - p) / total) : 0;
}

int safe_index(const Cell& c, double level) {
  for (int i = 0; i < kGridCount; ++i)
    if (rate(c.cuts_at(i), c.samples()) <= level) return i;
  return kGridCount;
}

std::vector<SafeThresholds> safe_thresholds(const Study& study, const std::vector<int>& sizes) {
  std::vector<SafeThresholds> safe;
  for (int n : sizes) {
    SafeThresholds s{n, {0, 0}};
    for (int l = 0; l < kLevelCount; ++l)
      for (const Distribution& d : study.unimodal)
        s.index[l] =
            std::max(s.index[l], safe_index(find_cell(study.null_cells, d, n), kLevels[l]));
    safe.push_back(s);
  }
  return safe;
}

const SafeThresholds& safe_at(const std::vector<SafeThresholds>& safe, int n) {
  for (const SafeThresholds& s : safe)
    if (s.n == n) return s;
  throw std::logic_error("no safe threshold");
}

CutSummary summarize_cuts(const Cell& c, double threshold, const Options& o) {
  std::vector<CutSummary> per_sample(static_cast<size_t>(c.samples()));
  const int step = chunk_samples(c.n);
  const int tasks = (c.samples() + step - 1) / step;
  modesplit::detail::parallel_for(tasks, o.threads, [&](int t) {
    std::vector<double> x;
    for (int s = t * step; s < std::min(c.samples(), (t + 1) * step); ++s) {
      CutSummary& r = per_sample[static_cast<size_t>(s)];
      r.samples = 1;
      fill_sample(*c.dist, c.n, s, o.seed, x);
      double cut = 0;
      if (!modesplit::modesplit(static_cast<int>(x.size()), &cut, x.data(), threshold)) continue;
      r.cuts = 1;
      if (c.dist->kind == Kind::kMixture) r.between_means = cut > 0 && cut < c.dist->a;
      r.at_zero = cut == 0;
      std::sort(x.begin(), x.end());
      r.at_value = std::binary_search(x.begin(), x.end(), cut);
      r.at_extreme = cut == x.front() || cut == x.back();
    }
  });
  CutSummary sum;
  for (const CutSummary& r : per_sample) {
    sum.samples += r.samples;
    sum.cuts += r.cuts;
    sum.between_means += r.between_means;
    sum.at_value += r.at_value;
    sum.at_zero += r.at_zero;
    sum.at_extreme += r.at_extreme;
  }
  return sum;
}

// The statistic is at most sqrt(N), so 60 halvings of [0, 2 sqrt(N) + 1] are
// ample.
double largest_cut_threshold(const std::vector<double>& x) {
  double lo = 0, hi = 2 * std::sqrt(static_cast<double>(x.size())) + 1, cut = 0;
  const int n = static_cast<int>(x.size());
  if (!modesplit::modesplit(n, &cut, x.data(), lo)) return -1;
  while (hi - lo > 1e-9) {
    const double mid = 0.5 * (lo + hi);
    (modesplit::modesplit(n, &cut, x.data(), mid) ? lo : hi) = mid;
  }
  return lo;
}

}  // namespace calibration
