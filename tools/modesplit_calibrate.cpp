// modesplit_calibrate: what a threshold means, measured by simulation.
//
//   - the false-cut rate (the fraction of samples that modesplit() cuts) of
//     samples drawn from unimodal distributions, against the threshold, for
//     several sample sizes N;
//   - from it, the smallest threshold that holds the rate to 5 % and to 1 %,
//     per distribution and N, and the largest of those over the distributions;
//   - how often two-group normal mixtures are cut at those thresholds, and
//     whether the cut falls between the two component means;
//   - tied data: rounded normal samples, as they are and jittered, and a few
//     fixed tied samples;
//   - optionally, the dip test's p-values on the same mixture and unimodal
//     samples, computed by an R script that reads them from a pipe.
//
// Every sample is drawn from its own generator, seeded from (seed,
// distribution, N, sample index), and only counts are accumulated, so the
// results depend on the seed alone, not on the number of threads. Run with
// --help for the options.
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <fstream>
#include <memory>
#include <mutex>
#include <random>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "modesplit/modesplit.h"

extern char** environ;

namespace {

// ---------------------------------------------------------------------------
// Thresholds

// The thresholds tried are k/100 for k = kGridLow .. kGridHigh: each is the
// double nearest to the decimal a user would type (0.5, 0.51, ..., 3).
constexpr int kGridLow = 50;
constexpr int kGridHigh = 300;
constexpr int kGridCount = kGridHigh - kGridLow + 1;
// The tables print every tenth of them: 0.5, 0.6, ..., 3.0.
constexpr int kCoarseStep = 10;

double grid_threshold(int i) {
  return (kGridLow + i) / 100.0;
}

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

// ---------------------------------------------------------------------------
// Random numbers

// Both the engine and the seed sequence are defined to the bit by the C++
// standard; the transforms below are our own, so that the samples do not depend
// on a standard library's distribution code (they do use the C library's log,
// sqrt, cos and sin).
class Rng {
 public:
  Rng(uint64_t seed, int distribution, int n, int index) {
    std::seed_seq seq{static_cast<uint32_t>(seed), static_cast<uint32_t>(seed >> 32),
                      static_cast<uint32_t>(distribution), static_cast<uint32_t>(n),
                      static_cast<uint32_t>(index)};
    engine_.seed(seq);
  }
  // On [0, 1), in steps of 2^-53.
  double uniform() { return static_cast<double>(engine_() >> 11) * 0x1p-53; }
  // On (0, 1): safe to take the logarithm of.
  double open_uniform() { return (static_cast<double>(engine_() >> 11) + 0.5) * 0x1p-53; }
  // Box-Muller: two independent normals from two uniforms; the second is kept.
  double normal() {
    if (has_spare_) {
      has_spare_ = false;
      return spare_;
    }
    const double r = std::sqrt(-2.0 * std::log(open_uniform()));
    const double angle = 2.0 * M_PI * uniform();
    spare_ = r * std::sin(angle);
    has_spare_ = true;
    return r * std::cos(angle);
  }

 private:
  std::mt19937_64 engine_;
  double spare_ = 0;
  bool has_spare_ = false;
};

// ---------------------------------------------------------------------------
// Distributions

enum class Kind {
  kNormal,
  kUniform,
  kLaplace,
  kStudentT3,
  kExponential,
  kBeta22,
  kMixture,
  kRounded
};

struct Distribution {
  std::string name;
  int id;  // part of every sample's seed: unique and never renumbered
  Kind kind;
  double a = 0;  // mixture: separation of the means in SD; rounded: scale k
  double b = 0;  // mixture: share of the component at 0; rounded: jitter width
};

double draw(const Distribution& d, Rng& rng) {
  switch (d.kind) {
    case Kind::kNormal:
      return rng.normal();
    case Kind::kUniform:
      return rng.uniform();
    case Kind::kLaplace: {
      const double u = rng.open_uniform();
      return u < 0.5 ? std::log(2.0 * u) : -std::log(2.0 * (1.0 - u));
    }
    case Kind::kStudentT3: {
      const double z = rng.normal();
      double chi2 = 0;
      for (int k = 0; k < 3; ++k) {
        const double g = rng.normal();
        chi2 += g * g;
      }
      return z / std::sqrt(chi2 / 3.0);
    }
    case Kind::kExponential:
      return -std::log(rng.open_uniform());
    case Kind::kBeta22: {
      // The median of three uniforms has the Beta(2, 2) distribution.
      const double u = rng.uniform(), v = rng.uniform(), w = rng.uniform();
      return std::max(std::min(u, v), std::min(std::max(u, v), w));
    }
    case Kind::kMixture: {
      const bool second = rng.uniform() >= d.b;
      return rng.normal() + (second ? d.a : 0.0);
    }
    case Kind::kRounded: {
      // round() as MATLAB's: halves away from zero. The jitter, when any, is
      // uniform on (-b/2, b/2), in units of the data's resolution (1).
      const double value = std::round(rng.normal() * d.a);
      return d.b > 0 ? value + (rng.uniform() - 0.5) * d.b : value;
    }
  }
  return 0;
}

void fill_sample(const Distribution& d, int n, int index, uint64_t seed, std::vector<double>& x) {
  Rng rng(seed, d.id, n, index);
  x.resize(static_cast<size_t>(n));
  for (double& v : x)
    v = draw(d, rng);
}

std::vector<Distribution> unimodal_distributions() {
  return {{"normal", 1, Kind::kNormal},           {"uniform", 2, Kind::kUniform},
          {"Laplace", 3, Kind::kLaplace},         {"Student t3", 4, Kind::kStudentT3},
          {"exponential", 5, Kind::kExponential}, {"Beta(2,2)", 6, Kind::kBeta22}};
}

std::string fixed(double v, int decimals) {
  char text[64];
  std::snprintf(text, sizeof text, "%.*f", decimals, v);
  return text;
}

std::vector<Distribution> mixture_distributions() {
  std::vector<Distribution> out;
  const double separations[] = {2, 3, 4, 6};
  const double shares[] = {0.5, 0.8};
  for (double sep : separations) {
    for (double share : shares) {
      const int id = 100 + static_cast<int>(sep) * 10 + (share == 0.5 ? 0 : 1);
      const std::string name = "mixture " + fixed(sep, 0) + " SD " + fixed(share * 100, 0) + "/" +
                               fixed(100 - share * 100, 0);
      out.push_back({name, id, Kind::kMixture, sep, share});
    }
  }
  return out;
}

std::vector<Distribution> rounded_distributions() {
  std::vector<Distribution> out;
  const int scales[] = {1, 2, 5, 10, 100};
  // No jitter; jitter over the whole resolution cell; jitter over a tenth of it.
  const double jitters[] = {0, 1, 0.1};
  for (int k : scales) {
    for (double jitter : jitters) {
      std::string name = "round(z*" + std::to_string(k) + ")";
      if (jitter == 1) name += " + U(-0.5,0.5)";
      if (jitter == 0.1) name += " + U(-0.05,0.05)";
      const int id = 200 + k * 10 + (jitter == 0 ? 0 : jitter == 1 ? 1 : 2);
      out.push_back({name, id, Kind::kRounded, static_cast<double>(k), jitter});
    }
  }
  return out;
}

// ---------------------------------------------------------------------------
// Options

struct Options {
  uint64_t seed = 20261222;
  int threads = 6;
  int samples = 10000;
  int samples_large = 2000;  // at N >= kLargeN
  std::vector<int> sizes = {30, 100, 300, 1000, 3000, 10000, 100000};
  std::vector<int> power_sizes = {100, 1000, 10000};
  std::string out_dir;
  std::string dip_script;  // empty: no dip test
  std::string rscript = "Rscript";
  bool check = false;
};

constexpr int kLargeN = 100000;

const char kUsage[] =
    "usage: modesplit_calibrate --out DIR [options]\n"
    "  --out DIR            write the tables and plot data into DIR (created if missing)\n"
    "  --seed S             seed of every sample (default 20261222)\n"
    "  --threads T          worker threads (default 6)\n"
    "  --samples M          samples per distribution and N (default 10000)\n"
    "  --samples-large M    the same at N >= 100000 (default 2000)\n"
    "  --n LIST             sample sizes, comma-separated (default "
    "30,100,300,1000,3000,10000,100000)\n"
    "  --power-n LIST       sizes of the mixtures and the tied samples, each also in --n\n"
    "                       (default 100,1000,10000)\n"
    "  --dip SCRIPT         compute the dip test's p-values of the mixtures (and of the\n"
    "                       unimodal samples at the --power-n sizes) with the R script SCRIPT,\n"
    "                       fed through a pipe (tools/calibration/dip_power.R)\n"
    "  --rscript PROGRAM    the R front end to run SCRIPT with (default Rscript on PATH)\n"
    "  --check              also evaluate every tabulated threshold directly and fail if it\n"
    "                       disagrees with the bisection\n";

std::vector<int> parse_list(const std::string& text) {
  std::vector<int> out;
  std::stringstream in(text);
  std::string item;
  while (std::getline(in, item, ',')) {
    char* end = nullptr;
    const long v = std::strtol(item.c_str(), &end, 10);
    if (item.empty() || *end != '\0' || v < 2 || v > 100000000)
      throw std::invalid_argument("not a sample size from 2 to 10^8: '" + item + "'");
    out.push_back(static_cast<int>(v));
  }
  if (out.empty()) throw std::invalid_argument("empty list of sample sizes");
  return out;
}

long parse_count(const std::string& text, long low, long high, const char* what) {
  char* end = nullptr;
  const long v = std::strtol(text.c_str(), &end, 10);
  if (text.empty() || *end != '\0' || v < low || v > high)
    throw std::invalid_argument(std::string(what) + " must be an integer from " +
                                std::to_string(low) + " to " + std::to_string(high));
  return v;
}

Options parse_options(int argc, char** argv) {
  Options o;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--help" || arg == "-h") {
      std::fputs(kUsage, stdout);
      std::exit(0);
    }
    if (arg == "--check") {
      o.check = true;
      continue;
    }
    if (i + 1 >= argc) throw std::invalid_argument("unknown option or missing value: " + arg);
    const std::string value = argv[++i];
    if (arg == "--out") {
      o.out_dir = value;
    } else if (arg == "--seed") {
      char* end = nullptr;
      errno = 0;
      o.seed = std::strtoull(value.c_str(), &end, 10);
      if (value.empty() || *end != '\0' || errno != 0 || value[0] == '-')
        throw std::invalid_argument("--seed must be a non-negative 64-bit integer");
    } else if (arg == "--threads") {
      o.threads = static_cast<int>(parse_count(value, 1, 256, "--threads"));
    } else if (arg == "--samples") {
      o.samples = static_cast<int>(parse_count(value, 1, 10000000, "--samples"));
    } else if (arg == "--samples-large") {
      o.samples_large = static_cast<int>(parse_count(value, 1, 10000000, "--samples-large"));
    } else if (arg == "--n") {
      o.sizes = parse_list(value);
    } else if (arg == "--power-n") {
      o.power_sizes = parse_list(value);
    } else if (arg == "--dip") {
      o.dip_script = value;
    } else if (arg == "--rscript") {
      o.rscript = value;
    } else {
      throw std::invalid_argument("unknown option: " + arg);
    }
  }
  if (o.out_dir.empty()) throw std::invalid_argument("--out DIR is required");
  for (int n : o.power_sizes) {
    if (std::find(o.sizes.begin(), o.sizes.end(), n) == o.sizes.end())
      throw std::invalid_argument("--power-n " + std::to_string(n) + " is not among --n");
  }
  return o;
}

// ---------------------------------------------------------------------------
// Work

// One distribution at one N: the critical grid index of every sample.
struct Cell {
  const Distribution* dist;
  int n;
  std::vector<int16_t> critical;
  std::vector<double> dip_p;  // filled by the dip test, when asked for

  int samples() const { return static_cast<int>(critical.size()); }
  // Samples cut at grid index i.
  int cuts_at(int i) const {
    return static_cast<int>(
        std::count_if(critical.begin(), critical.end(), [i](int16_t c) { return c > i; }));
  }
};

// Runs body(task) for task = 0 .. count-1 on `threads` threads. The first
// exception stops the others from taking new tasks and is rethrown here.
template <class Body>
void parallel_for(int count, int threads, Body body) {
  std::atomic<int> next{0};
  std::atomic<bool> failed{false};
  std::exception_ptr error;
  std::mutex error_mutex;
  auto worker = [&] {
    try {
      for (int t; !failed && (t = next++) < count;)
        body(t);
    } catch (...) {
      std::lock_guard<std::mutex> lock(error_mutex);
      if (!error) error = std::current_exception();
      failed = true;
    }
  };
  std::vector<std::thread> pool;
  for (int k = 1; k < threads; ++k)
    pool.emplace_back(worker);
  worker();
  for (auto& th : pool)
    th.join();
  if (error) std::rethrow_exception(error);
}

// Chunks small enough to balance the threads, large enough to keep the
// bookkeeping negligible: about 2*10^5 values each.
int chunk_samples(int n) {
  return std::max(1, 200000 / n);
}

struct Task {
  Cell* cell;
  int first, count;
};

void compute_critical(std::vector<Cell>& cells, const Options& o, const char* stage) {
  std::vector<Task> tasks;
  for (Cell& c : cells) {
    const int step = chunk_samples(c.n);
    for (int first = 0; first < c.samples(); first += step)
      tasks.push_back({&c, first, std::min(step, c.samples() - first)});
  }
  // The largest samples first, so that no long task is left for the end.
  std::stable_sort(tasks.begin(), tasks.end(),
                   [](const Task& a, const Task& b) { return a.cell->n > b.cell->n; });
  std::atomic<long> check_failures{0};
  const auto start = std::chrono::steady_clock::now();
  parallel_for(static_cast<int>(tasks.size()), o.threads, [&](int t) {
    const Task& task = tasks[static_cast<size_t>(t)];
    std::vector<double> x;
    for (int s = task.first; s < task.first + task.count; ++s) {
      fill_sample(*task.cell->dist, task.cell->n, s, o.seed, x);
      const int critical = critical_index(x);
      task.cell->critical[static_cast<size_t>(s)] = static_cast<int16_t>(critical);
      if (!o.check) continue;
      for (int i = 0; i < kGridCount; i += kCoarseStep) {
        double cut = 0;
        const int found =
            modesplit::modesplit(static_cast<int>(x.size()), &cut, x.data(), grid_threshold(i));
        if (found != (i < critical ? 1 : 0)) {
          std::fprintf(stderr,
                       "check failed: %s, N = %d, sample %d (seed %llu), threshold %.2f: "
                       "found %d, bisection says %d\n",
                       task.cell->dist->name.c_str(), task.cell->n, s,
                       static_cast<unsigned long long>(o.seed), grid_threshold(i), found,
                       i < critical ? 1 : 0);
          ++check_failures;
        }
      }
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

const Cell& find_cell(const std::vector<Cell>& cells, const Distribution& d, int n) {
  for (const Cell& c : cells)
    if (c.dist == &d && c.n == n) return c;
  throw std::logic_error("no cell for " + d.name);
}

// ---------------------------------------------------------------------------
// The dip test, through R

// Runs `rscript script pvalue_file` with a pipe on its standard input, then
// streams samples to it: each is an int32 count followed by that many
// float64 values, both little-endian; a count of 0 ends the stream. The script
// writes one float64 p-value per sample to pvalue_file, which is read back
// and removed. Arguments go to the program as they are (no shell).
class DipProcess {
 public:
  DipProcess(const std::string& rscript, const std::string& script, const std::string& out_file)
      : out_file_(out_file) {
    int fds[2];
    if (pipe(fds) != 0) throw std::runtime_error("pipe: " + std::string(std::strerror(errno)));
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[0], 0);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    posix_spawn_file_actions_addclose(&actions, fds[1]);
    std::vector<std::string> args = {rscript, "--vanilla", script, out_file};
    std::vector<char*> argv;
    for (auto& a : args)
      argv.push_back(&a[0]);
    argv.push_back(nullptr);
    const int rc = posix_spawnp(&pid_, rscript.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(fds[0]);
    if (rc != 0) {
      close(fds[1]);
      throw std::runtime_error("cannot run " + rscript + ": " + std::strerror(rc));
    }
    pipe_ = fdopen(fds[1], "wb");
    if (!pipe_) {
      close(fds[1]);
      wait_child();
      throw std::runtime_error("fdopen failed");
    }
  }
  DipProcess(const DipProcess&) = delete;
  DipProcess& operator=(const DipProcess&) = delete;
  ~DipProcess() {
    if (pipe_) std::fclose(pipe_);
    if (pid_ > 0) wait_child();
    std::remove(out_file_.c_str());
  }

  // Returns false when the script has stopped reading.
  bool send(const std::vector<double>& x) {
    const int32_t n = static_cast<int32_t>(x.size());
    ends_.push_back({x.front(), x.back()});
    return std::fwrite(&n, sizeof n, 1, pipe_) == 1 &&
           std::fwrite(x.data(), sizeof(double), x.size(), pipe_) == x.size();
  }

  // Ends the stream, waits for the script and returns its p-values in order.
  std::vector<double> finish() {
    const int32_t end = 0;
    const bool ok = std::fwrite(&end, sizeof end, 1, pipe_) == 1;
    const bool closed = std::fclose(pipe_) == 0;
    pipe_ = nullptr;
    const int status = wait_child();
    if (!ok || !closed || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
      throw std::runtime_error("the dip test script failed (exit status " +
                               std::to_string(WIFEXITED(status) ? WEXITSTATUS(status) : -1) + ")");
    // Per sample: the p-value, then the first and the last value it read.
    std::ifstream in(out_file_, std::ios::binary);
    std::vector<double> record(3 * ends_.size());
    in.read(reinterpret_cast<char*>(record.data()),
            static_cast<std::streamsize>(record.size() * sizeof(double)));
    if (!in || in.peek() != std::char_traits<char>::eof())
      throw std::runtime_error("the dip test script wrote the wrong number of results");
    std::vector<double> p(ends_.size());
    for (size_t k = 0; k < ends_.size(); ++k) {
      if (record[3 * k + 1] != ends_[k].first || record[3 * k + 2] != ends_[k].second)
        throw std::runtime_error("the dip test script read sample " + std::to_string(k) +
                                 " out of step");
      p[k] = record[3 * k];
    }
    return p;
  }

 private:
  int wait_child() {
    int status = 0;
    while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
    pid_ = -1;
    return status;
  }

  std::string out_file_;
  pid_t pid_ = -1;
  FILE* pipe_ = nullptr;
  std::vector<std::pair<double, double>> ends_;  // first and last value of each sample sent
};

// Streams every sample of the cells, in order, to the script and stores the
// p-values in the cells. Runs beside the modesplit() workers.
void run_dip(std::vector<Cell*> cells, const Options& o) {
  const auto start = std::chrono::steady_clock::now();
  DipProcess dip(o.rscript, o.dip_script, o.out_dir + "/dip_pvalues.tmp");
  std::vector<double> x;
  for (Cell* c : cells) {
    for (int s = 0; s < c->samples(); ++s) {
      fill_sample(*c->dist, c->n, s, o.seed, x);
      if (!dip.send(x)) break;
    }
  }
  const std::vector<double> p = dip.finish();
  size_t k = 0;
  for (Cell* c : cells) {
    c->dip_p.assign(p.begin() + static_cast<long>(k),
                    p.begin() + static_cast<long>(k) + c->samples());
    k += static_cast<size_t>(c->samples());
  }
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  std::fprintf(stderr, "modesplit_calibrate: dip test: %zu samples in %.1f s\n", p.size(), seconds);
}

// ---------------------------------------------------------------------------
// Results

constexpr double kLevels[] = {0.05, 0.01};

double rate(long hits, long total) {
  return total > 0 ? static_cast<double>(hits) / total : 0;
}
// Monte-Carlo standard error of a fraction.
double std_error(long hits, long total) {
  const double p = rate(hits, total);
  return total > 0 ? std::sqrt(p * (1 - p) / total) : 0;
}

// The smallest grid index whose false-cut rate is at most `level`, or
// kGridCount when even the largest threshold cuts more.
int safe_index(const Cell& c, double level) {
  for (int i = 0; i < kGridCount; ++i)
    if (rate(c.cuts_at(i), c.samples()) <= level) return i;
  return kGridCount;
}

std::string threshold_text(int i) {
  return i < kGridCount ? fixed(grid_threshold(i), 2)
                        : "> " + fixed(grid_threshold(kGridHigh - kGridLow), 2);
}

std::string percent(long hits, long total, int decimals = 1) {
  return fixed(100 * rate(hits, total), decimals);
}

// A share of the cuts: "-" when there were none to share.
std::string share_of_cuts(long hits, long cuts) {
  return cuts > 0 ? percent(hits, cuts) : "-";
}

std::string percent_se(long hits, long total) {
  return percent(hits, total, 2) + " ± " + fixed(100 * std_error(hits, total), 2);
}

std::string n_text(int n) {
  if (n >= 10000 && n % 10000 == 0) {
    int e = 0;
    int v = n;
    while (v % 10 == 0) {
      v /= 10;
      ++e;
    }
    if (v == 1) return "10^" + std::to_string(e);
  }
  return std::to_string(n);
}

class Output {
 public:
  explicit Output(const std::string& path) : path_(path), file_(std::fopen(path.c_str(), "w")) {
    if (!file_) throw std::runtime_error("cannot write " + path + ": " + std::strerror(errno));
  }
  Output(const Output&) = delete;
  Output& operator=(const Output&) = delete;
  ~Output() {
    if (file_) std::fclose(file_);
  }
  // Member function: `this` is argument 1, the format argument 2.
  __attribute__((format(printf, 2, 3))) void print(const char* format, ...) {
    va_list args;
    va_start(args, format);
    std::vfprintf(file_, format, args);
    va_end(args);
  }
  void put(const std::string& text) { std::fputs(text.c_str(), file_); }
  void close() {
    const bool ok = !std::ferror(file_);
    if (std::fclose(file_) != 0 || !ok) {
      file_ = nullptr;
      throw std::runtime_error("cannot write " + path_);
    }
    file_ = nullptr;
  }

 private:
  std::string path_;
  FILE* file_;
};

struct SafeThresholds {
  int n;
  int index[2];  // per level: the largest safe index over the distributions
};

// At the chosen thresholds: how many samples are cut, where, and what the
// cut is next to. Filled by a second pass over the samples.
struct CutSummary {
  long samples = 0, cuts = 0;
  long between_means = 0;  // mixtures: 0 < cut < separation
  long at_value = 0;       // the cut equals a value of the sample
  long at_zero = 0;        // found, but the cut point is 0 (the MATLAB result reads "no cut")
  long at_extreme = 0;     // the cut equals the sample's minimum or maximum
};

CutSummary summarize_cuts(const Cell& c, double threshold, const Options& o) {
  std::vector<CutSummary> per_sample(static_cast<size_t>(c.samples()));
  const int step = chunk_samples(c.n);
  const int tasks = (c.samples() + step - 1) / step;
  parallel_for(tasks, o.threads, [&](int t) {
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

long dip_rejections(const Cell& c, double level) {
  return std::count_if(c.dip_p.begin(), c.dip_p.end(), [level](double p) { return p <= level; });
}

// ---------------------------------------------------------------------------
// Fixed tied samples

// The largest threshold at which x is cut, to 1e-9 (the statistic is at most
// sqrt(N), so 60 halvings of [0, 2 sqrt(N)] are ample).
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

// `drawn` is a rounded normal distribution; its sample 0 at N = 1000 joins
// the fixed ones.
void write_tie_examples(Output& md, Output& tsv, const Distribution& drawn, uint64_t seed) {
  struct Example {
    std::string name;
    std::vector<double> x;
  };
  std::vector<Example> examples;
  for (int n : {8, 16, 100, 1000, 100000})
    examples.push_back(
        {"constant, N = " + n_text(n), std::vector<double>(static_cast<size_t>(n), 1.0)});
  examples.push_back({"1 1 1 1 2 2 2 2", {1, 1, 1, 1, 2, 2, 2, 2}});
  {
    std::vector<double> x(50, 1.0);
    x.insert(x.end(), 50, 2.0);
    examples.push_back({"50 ones, 50 twos", x});
  }
  {
    std::vector<double> x;
    for (int v = 1; v <= 10; ++v)
      x.insert(x.end(), 10, v);
    examples.push_back({"1..10, ten of each", x});
  }
  {
    std::vector<double> x;
    fill_sample(drawn, 1000, 0, seed, x);
    examples.push_back({drawn.name + ", N = 1000, sample 0", x});
  }
  md.put(
      "The cut at thresholds 1 and 3 (\"none\": no cut), how many values lie below, at and above "
      "the cut at threshold 1, and the sorted positions (1-based) of the values equal to it.\n\n"
      "| sample | largest threshold that cuts | cut at 1 | cut at 3 | values < cut | = cut | > cut "
      "| "
      "positions of = cut | min, max |\n"
      "|---|---|---|---|---|---|---|---|---|\n");
  tsv.put("sample\tlargest_threshold\tcut_at_1\tcut_at_3\tbelow\tequal\tabove\n");
  for (const Example& e : examples) {
    const int n = static_cast<int>(e.x.size());
    const double largest = largest_cut_threshold(e.x);
    double cut = 0, cut3 = 0;
    const int found = modesplit::modesplit(n, &cut, e.x.data(), 1.0);
    const int found3 = modesplit::modesplit(n, &cut3, e.x.data(), 3.0);
    long below = 0, equal = 0, above = 0;
    for (double v : e.x)
      (v < cut ? below : v == cut ? equal : above)++;
    const std::string cut_text = found ? fixed(cut, 2) : "none";
    const std::string cut3_text = found3 ? fixed(cut3, 2) : "none";
    const std::string positions =
        equal > 0 ? std::to_string(below + 1) + " to " + std::to_string(below + equal) : "";
    const auto range = std::minmax_element(e.x.begin(), e.x.end());
    md.print("| %s | %.4f | %s | %s | %ld | %ld | %ld | %s | %g, %g |\n", e.name.c_str(), largest,
             cut_text.c_str(), cut3_text.c_str(), below, equal, above, positions.c_str(),
             *range.first, *range.second);
    tsv.print("%s\t%.6f\t%s\t%s\t%ld\t%ld\t%ld\n", e.name.c_str(), largest, cut_text.c_str(),
              cut3_text.c_str(), below, equal, above);
  }
  md.put("\n");
}

// ---------------------------------------------------------------------------

int run(const Options& o) {
  const auto start = std::chrono::steady_clock::now();
  const std::string dir = o.out_dir;
  if (::mkdir(dir.c_str(), 0777) != 0 && errno != EEXIST)
    throw std::runtime_error("cannot create " + dir + ": " + std::strerror(errno));

  const std::vector<Distribution> unimodal = unimodal_distributions();
  const std::vector<Distribution> mixtures = mixture_distributions();
  const std::vector<Distribution> rounded = rounded_distributions();

  std::vector<Cell> null_cells = make_cells(unimodal, o.sizes, o);
  std::vector<Cell> mixture_cells = make_cells(mixtures, o.power_sizes, o);
  std::vector<Cell> rounded_cells = make_cells(rounded, o.power_sizes, o);

  // The dip test reads the mixtures and the unimodal samples at the mixtures'
  // sizes while the workers run modesplit().
  std::thread dip_thread;
  std::exception_ptr dip_error;
  if (!o.dip_script.empty()) {
    std::vector<Cell*> dip_cells;
    for (Cell& c : mixture_cells)
      dip_cells.push_back(&c);
    for (Cell& c : null_cells)
      if (std::find(o.power_sizes.begin(), o.power_sizes.end(), c.n) != o.power_sizes.end())
        dip_cells.push_back(&c);
    dip_thread = std::thread([&o, &dip_error, dip_cells] {
      try {
        run_dip(dip_cells, o);
      } catch (...) {
        dip_error = std::current_exception();
      }
    });
  }
  struct JoinDip {
    std::thread& t;
    ~JoinDip() {
      if (t.joinable()) t.join();
    }
  } join_dip{dip_thread};

  compute_critical(null_cells, o, "unimodal samples");
  compute_critical(mixture_cells, o, "mixtures");
  compute_critical(rounded_cells, o, "rounded samples");

  // Safe thresholds: per distribution, and the largest over them.
  std::vector<SafeThresholds> safe;
  for (int n : o.sizes) {
    SafeThresholds s{n, {0, 0}};
    for (int l = 0; l < 2; ++l)
      for (const Distribution& d : unimodal)
        s.index[l] = std::max(s.index[l], safe_index(find_cell(null_cells, d, n), kLevels[l]));
    safe.push_back(s);
  }
  auto safe_for = [&](int n) -> const SafeThresholds& {
    for (const SafeThresholds& s : safe)
      if (s.n == n) return s;
    throw std::logic_error("no safe threshold");
  };

  if (dip_thread.joinable()) dip_thread.join();
  if (dip_error) std::rethrow_exception(dip_error);
  const bool have_dip = !o.dip_script.empty();

  Output md(dir + "/tables.md");
  md.print("Seed %llu; %d samples per distribution and N (%d at N >= %s).\n\n",
           static_cast<unsigned long long>(o.seed), o.samples, o.samples_large,
           n_text(kLargeN).c_str());

  // 1. False-cut rate on the coarse grid, one table per distribution.
  Output tsv(dir + "/false_cut.tsv");
  tsv.put("distribution\tN\tthreshold\tsamples\tcuts\trate\tse\n");
  for (const std::vector<Cell>* group : {&null_cells, &rounded_cells}) {
    for (const Cell& c : *group) {
      for (int i = 0; i < kGridCount; ++i) {
        const int cuts = c.cuts_at(i);
        tsv.print("%s\t%d\t%.2f\t%d\t%d\t%.6f\t%.6f\n", c.dist->name.c_str(), c.n,
                  grid_threshold(i), c.samples(), cuts, rate(cuts, c.samples()),
                  std_error(cuts, c.samples()));
      }
    }
  }
  tsv.close();

  auto false_cut_table = [&](const std::vector<Cell>& cells, const Distribution& d,
                             const std::vector<int>& sizes) {
    md.print("**%s**: false-cut rate in %%, ± one standard error\n\n| threshold |", d.name.c_str());
    for (int n : sizes)
      md.print(" N = %s |", n_text(n).c_str());
    md.put("\n|---|");
    for (size_t k = 0; k < sizes.size(); ++k)
      md.put("---|");
    md.put("\n");
    for (int i = 0; i < kGridCount; i += kCoarseStep) {
      md.print("| %.1f |", grid_threshold(i));
      for (int n : sizes) {
        const Cell& c = find_cell(cells, d, n);
        md.print(" %s |", percent_se(c.cuts_at(i), c.samples()).c_str());
      }
      md.put("\n");
    }
    md.put("\n");
  };
  md.put("## False-cut rate of unimodal samples\n\n");
  for (const Distribution& d : unimodal)
    false_cut_table(null_cells, d, o.sizes);

  // 2. Safe thresholds.
  Output safe_tsv(dir + "/safe.tsv");
  safe_tsv.put("N\tlevel\tdistribution\tthreshold\trate\tse\n");
  md.put(
      "## Thresholds that hold the false-cut rate to 5 % and 1 %\n\n"
      "The smallest threshold of the grid 0.50, 0.51, ..., 3.00 whose estimated false-cut rate "
      "is at most the level; the last column is the largest over the distributions.\n\n");
  for (int l = 0; l < 2; ++l) {
    md.print("**%s %%**\n\n| N |", fixed(kLevels[l] * 100, 0).c_str());
    for (const Distribution& d : unimodal)
      md.print(" %s |", d.name.c_str());
    md.put(" safe |\n|---|");
    for (size_t k = 0; k <= unimodal.size(); ++k)
      md.put("---|");
    md.put("\n");
    for (int n : o.sizes) {
      md.print("| %s |", n_text(n).c_str());
      for (const Distribution& d : unimodal) {
        const Cell& c = find_cell(null_cells, d, n);
        const int i = safe_index(c, kLevels[l]);
        md.print(" %s |", threshold_text(i).c_str());
        const int cuts = i < kGridCount ? c.cuts_at(i) : 0;
        safe_tsv.print("%d\t%.2f\t%s\t%s\t%.6f\t%.6f\n", n, kLevels[l], d.name.c_str(),
                       threshold_text(i).c_str(), rate(cuts, c.samples()),
                       std_error(cuts, c.samples()));
      }
      md.print(" **%s** |\n", threshold_text(safe_for(n).index[l]).c_str());
      safe_tsv.print("%d\t%.2f\tsafe\t%s\t\t\n", n, kLevels[l],
                     threshold_text(safe_for(n).index[l]).c_str());
    }
    md.put("\n");
  }
  safe_tsv.close();

  // 3. Power on the mixtures, and the dip test beside it.
  Output power_tsv(dir + "/power.tsv");
  power_tsv.put(
      "N\tseparation\tshare\tlevel\tthreshold\tsamples\tcuts\tpower\tse\tbetween_means\tdip_"
      "rejections\tdip_power\tdip_se\n");
  md.put(
      "## Power on two-group normal mixtures\n\n"
      "Components N(0, 1) and N(d, 1), each value from the first with the given share. "
      "modesplit at the safe threshold of its N and level; \"between\" is the share of the cuts "
      "that fall between the two means (0 < cut < d).");
  if (have_dip) md.put(" The dip test rejects at p <= level, on the same samples.");
  md.put("\n\n| N | d | shares |");
  for (double level : kLevels) {
    const std::string p = fixed(level * 100, 0);
    md.print(" threshold (%s %%) | modesplit %s %% | between |", p.c_str(), p.c_str());
    if (have_dip) md.print(" dip %s %% |", p.c_str());
  }
  md.put("\n|---|---|---|");
  for (size_t k = 0; k < 2; ++k)
    md.put(have_dip ? "---|---|---|---|" : "---|---|---|");
  md.put("\n");
  for (int n : o.power_sizes) {
    for (const Distribution& d : mixtures) {
      const Cell& c = find_cell(mixture_cells, d, n);
      md.print("| %s | %s | %s |", n_text(n).c_str(), fixed(d.a, 0).c_str(),
               (fixed(d.b * 100, 0) + "/" + fixed(100 - d.b * 100, 0)).c_str());
      for (int l = 0; l < 2; ++l) {
        const int i = safe_for(n).index[l];
        const double threshold = i < kGridCount ? grid_threshold(i) : NAN;
        const CutSummary s = i < kGridCount ? summarize_cuts(c, threshold, o) : CutSummary{};
        md.print(" %s | %s | %s |", threshold_text(i).c_str(), percent(s.cuts, c.samples()).c_str(),
                 share_of_cuts(s.between_means, s.cuts).c_str());
        const long dip = have_dip ? dip_rejections(c, kLevels[l]) : 0;
        if (have_dip) md.print(" %s |", percent(dip, c.samples()).c_str());
        power_tsv.print("%d\t%g\t%g\t%.2f\t%s\t%d\t%ld\t%.6f\t%.6f\t%.6f\t%ld\t%.6f\t%.6f\n", n,
                        d.a, d.b, kLevels[l], threshold_text(i).c_str(), c.samples(), s.cuts,
                        rate(s.cuts, c.samples()), std_error(s.cuts, c.samples()),
                        rate(s.between_means, s.cuts), dip, rate(dip, c.samples()),
                        std_error(dip, c.samples()));
      }
      md.put("\n");
    }
  }
  md.put("\n");
  power_tsv.close();

  if (have_dip) {
    md.put(
        "## The dip test on the unimodal samples\n\n"
        "Rejection rate in % at p <= level, on the same samples as the false-cut tables.\n\n"
        "| distribution |");
    for (int n : o.power_sizes)
      md.print(" 5 %%, N = %s | 1 %%, N = %s |", n_text(n).c_str(), n_text(n).c_str());
    md.put("\n|---|");
    for (size_t k = 0; k < o.power_sizes.size(); ++k)
      md.put("---|---|");
    md.put("\n");
    for (const Distribution& d : unimodal) {
      md.print("| %s |", d.name.c_str());
      for (int n : o.power_sizes) {
        const Cell& c = find_cell(null_cells, d, n);
        for (double level : kLevels)
          md.print(" %s |", percent(dip_rejections(c, level), c.samples(), 2).c_str());
      }
      md.put("\n");
    }
    md.put("\n");
  }

  // 4. Tied data.
  // One row per sample and N: a few fixed thresholds and the safe ones, since
  // the full grid would say little more than "always" for most of them.
  md.put(
      "## Rounded normal data\n\n"
      "z standard normal; round() halves away from zero, as MATLAB's; U(a,b) a jitter uniform "
      "on (a, b). False-cut rate in %, ± one standard error.\n\n"
      "| sample | N | 1.0 | 1.5 | 2.0 | 3.0 | safe 5 % | safe 1 % |\n"
      "|---|---|---|---|---|---|---|---|\n");
  for (const Distribution& d : rounded) {
    for (int n : o.power_sizes) {
      const Cell& c = find_cell(rounded_cells, d, n);
      md.print("| %s | %s |", d.name.c_str(), n_text(n).c_str());
      for (int k : {100, 150, 200, 300})
        md.print(" %s |", percent_se(c.cuts_at(k - kGridLow), c.samples()).c_str());
      for (int l = 0; l < 2; ++l) {
        const int i = safe_for(n).index[l];
        md.print(" %s |", i < kGridCount ? percent_se(c.cuts_at(i), c.samples()).c_str() : "");
      }
      md.put("\n");
    }
  }
  md.put("\n");
  md.put(
      "At the safe thresholds (5 % level), where the cuts fall: \"at a value\" is the share of "
      "the cuts equal to a value of the sample, \"at min/max\" equal to its smallest or largest "
      "value, \"at 0\" equal to 0 (which MATLAB's result cannot tell from no cut).\n\n"
      "| sample | N | threshold | cut | at a value | at min/max | at 0 |\n"
      "|---|---|---|---|---|---|---|\n");
  Output ties_tsv(dir + "/ties.tsv");
  ties_tsv.put("distribution\tN\tthreshold\tsamples\tcuts\tat_value\tat_extreme\tat_zero\n");
  for (const Distribution& d : rounded) {
    for (int n : o.power_sizes) {
      const Cell& c = find_cell(rounded_cells, d, n);
      const int i = safe_for(n).index[0];
      if (i >= kGridCount) continue;
      const CutSummary s = summarize_cuts(c, grid_threshold(i), o);
      md.print("| %s | %s | %.2f | %s | %s | %s | %s |\n", d.name.c_str(), n_text(n).c_str(),
               grid_threshold(i), percent(s.cuts, s.samples).c_str(),
               share_of_cuts(s.at_value, s.cuts).c_str(),
               share_of_cuts(s.at_extreme, s.cuts).c_str(),
               share_of_cuts(s.at_zero, s.cuts).c_str());
      ties_tsv.print("%s\t%d\t%.2f\t%ld\t%ld\t%ld\t%ld\t%ld\n", d.name.c_str(), n,
                     grid_threshold(i), s.samples, s.cuts, s.at_value, s.at_extreme, s.at_zero);
    }
  }
  md.put("\n");
  ties_tsv.close();

  md.put("## Fixed tied samples\n\n");
  Output examples_tsv(dir + "/tie_examples.tsv");
  const auto coarse = std::find_if(rounded.begin(), rounded.end(), [](const Distribution& d) {
    return d.kind == Kind::kRounded && d.a == 2 && d.b == 0;
  });
  write_tie_examples(md, examples_tsv, *coarse, o.seed);
  examples_tsv.close();

  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  md.print("Run time: %.0f s with %d threads.\n", seconds, o.threads);
  md.close();
  std::fprintf(stderr, "modesplit_calibrate: done in %.1f s; tables in %s/tables.md\n", seconds,
               dir.c_str());
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  // A dip script that exits early must not kill us with SIGPIPE: the write
  // fails instead, and is reported.
  std::signal(SIGPIPE, SIG_IGN);
  try {
    return run(parse_options(argc, argv));
  } catch (const std::invalid_argument& e) {
    std::fprintf(stderr, "modesplit_calibrate: %s\n%s", e.what(), kUsage);
    return 2;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "modesplit_calibrate: %s\n", e.what());
    return 1;
  }
}
