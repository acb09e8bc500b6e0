// The cut-point test against std::sort of the same values, measured the way a
// caller meets it: a different sample on every call, the allocator in the
// state that a run of calls leaves it in, each N in a process of its own.
//
//   bench_modesplit_table                 the table, N = 10^2 .. 10^7
//   bench_modesplit_table --max-n 100000  a shorter table
//   bench_modesplit_table --threads 8     T calls at once on T threads, N = 10^6
//
// For every N and kind of sample the program starts itself afresh (so no
// earlier N has shaped the allocator), builds K distinct seeded samples, and
// runs a few untimed calls first (the warm-up that a caller's first calls
// would be). Then, call after call, it times std::sort of a copy of sample k
// into a buffer kept for the run and modesplit on the same sample k, taking
// the two in alternating order, k cycling through the K samples. A repetition
// is a batch of such pairs; its ratio is modesplit's time over std::sort's
// over the batch. The table gives the median ratio over the repetitions with
// the lowest and highest beside it, the median time per call of each, the
// minor page faults per modesplit call (getrusage over the timed calls; the
// sort's buffer never faults) and the peak work memory of one call (every
// operator new of the process is counted, and every anonymous mapping made
// through mmap; the library obtains memory in no other way), and the share
// of calls that found a cut (none should in one group; in two groups, a cut
// between the groups). Every sorted copy is checked.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <malloc.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include "modesplit/level_test_detail.h"
#include "modesplit/modes.h"
#include "modesplit/modesplit.h"

extern char** environ;

// ---------------------------------------------------------------------------
// Counting allocation: the default operator new is malloc, the aligned one
// aligned_alloc, as here; only the counting is added.

namespace {

std::atomic<long long> g_live{0};
std::atomic<long long> g_peak{0};
std::atomic<long long> g_mapped{0};  // of g_live, the part mapped through mmap

void note_alloc(void* p) {
  if (p == nullptr) return;
  const long long now = g_live.fetch_add(static_cast<long long>(malloc_usable_size(p))) +
                        static_cast<long long>(malloc_usable_size(p));
  long long peak = g_peak.load();
  while (now > peak && !g_peak.compare_exchange_weak(peak, now)) {
  }
}

void note_free(void* p) {
  if (p != nullptr) g_live.fetch_sub(static_cast<long long>(malloc_usable_size(p)));
}

void* counted(std::size_t n) {
  void* p = std::malloc(n == 0 ? 1 : n);
  if (p == nullptr) throw std::bad_alloc();
  note_alloc(p);
  return p;
}

void* counted_aligned(std::size_t n, std::align_val_t a) {
  const std::size_t al = static_cast<std::size_t>(a);
  void* p = std::aligned_alloc(al, (n + al - 1) / al * al);
  if (p == nullptr) throw std::bad_alloc();
  note_alloc(p);
  return p;
}

void release(void* p) {
  note_free(p);
  std::free(p);
}

}  // namespace

void* operator new(std::size_t n) {
  return counted(n);
}
void* operator new[](std::size_t n) {
  return counted(n);
}
void* operator new(std::size_t n, std::align_val_t a) {
  return counted_aligned(n, a);
}
void* operator new[](std::size_t n, std::align_val_t a) {
  return counted_aligned(n, a);
}
void operator delete(void* p) noexcept {
  release(p);
}
void operator delete[](void* p) noexcept {
  release(p);
}
void operator delete(void* p, std::size_t) noexcept {
  release(p);
}
void operator delete[](void* p, std::size_t) noexcept {
  release(p);
}
void operator delete(void* p, std::align_val_t) noexcept {
  release(p);
}
void operator delete[](void* p, std::align_val_t) noexcept {
  release(p);
}
void operator delete(void* p, std::size_t, std::align_val_t) noexcept {
  release(p);
}
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept {
  release(p);
}

// Work memory that the library maps on its own: anonymous private mappings
// made through the public mmap (the allocator's own go through an internal
// entry and are counted as the operator new calls that caused them).
extern "C" void* mmap(void* addr, std::size_t length, int prot, int flags, int fd, off_t offset) {
  void* p = reinterpret_cast<void*>(syscall(SYS_mmap, addr, length, prot, flags, fd, offset));
  if (p != MAP_FAILED && (flags & MAP_ANONYMOUS) != 0) {
    const long long now =
        g_live.fetch_add(static_cast<long long>(length)) + static_cast<long long>(length);
    long long peak = g_peak.load();
    while (now > peak && !g_peak.compare_exchange_weak(peak, now)) {
    }
    g_mapped.fetch_add(static_cast<long long>(length));
  }
  return p;
}

extern "C" int munmap(void* addr, std::size_t length) {
  const long rc = syscall(SYS_munmap, addr, length);
  if (rc == 0 && g_mapped.load() >= static_cast<long long>(length)) {
    g_live.fetch_sub(static_cast<long long>(length));
    g_mapped.fetch_sub(static_cast<long long>(length));
  }
  return static_cast<int>(rc);
}

namespace {

using Clock = std::chrono::steady_clock;

// kStatistic: modesplit_statistic against the one-group call on the same
// one-group samples, in place of the test against std::sort. kModes5 and
// kModes1: every mode (modesplit_modes at 0.05) against one test at that
// level (modesplit_test's), on five well-apart normal groups and on one.
enum Kind { kOneGroup, kTwoGroups, kStatistic, kModes5, kModes1 };
const char* const kKindNames[] = {"one", "two", "stat", "modes5", "modes1"};

// One group: a threshold that no window of a normal sample reaches, so every
// window is fitted. Two groups: 60 % around 0 and 40 % around 6, which the
// whole sample cuts.
constexpr double kThreshold[] = {4.0, 1.0, 4.0, 0, 0};
constexpr std::uint64_t kSeed = 20261222;

std::vector<double> make_sample(int n, Kind kind, int index) {
  std::mt19937_64 rng(kSeed + 1000003ULL * static_cast<std::uint64_t>(index) +
                      static_cast<std::uint64_t>(n) * 7ULL + static_cast<std::uint64_t>(kind));
  std::normal_distribution<double> normal;
  std::uniform_int_distribution<int> group(0, 4);
  std::vector<double> x(static_cast<std::size_t>(n));
  for (double& v : x)
    v = normal(rng) + (kind == kTwoGroups && group(rng) >= 3 ? 6.0 : 0.0) +
        (kind == kModes5 ? 10.0 * group(rng) : 0.0);
  return x;
}

// A cut between the groups (two groups), or any cut at all (one group).
bool cut_found(Kind kind, int found, double cut) {
  return kind == kTwoGroups ? (found == 1 && cut > 1 && cut < 5) : found == 1;
}

long minor_faults() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return u.ru_minflt;
}

double seconds(Clock::time_point a, Clock::time_point b) {
  return std::chrono::duration<double>(b - a).count();
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  const std::size_t h = v.size() / 2;
  return v.size() % 2 ? v[h] : 0.5 * (v[h - 1] + v[h]);
}

// Distinct samples per N: enough that no branch history or cache carries one
// call's sample over to the next, within about 400 MB of samples.
int sample_count(int n) {
  return static_cast<int>(std::clamp(40000000LL / n, 3LL, 1000LL));
}

struct Calls {
  std::vector<std::vector<double>> samples;
  std::vector<double> work;  // the sort's buffer, kept for the run
  Kind kind;
  int n;
  int wrong = 0;  // sorted copies out of order
  int cuts = 0;
  int calls = 0;
  long long peak_bytes = 0;

  Calls(int n_, Kind kind_) : kind(kind_), n(n_) {
    const int k = sample_count(n);
    for (int i = 0; i < k; i++)
      samples.push_back(
          make_sample(n, kind == kStatistic || kind == kModes1 ? kOneGroup : kind, i));
    work.resize(static_cast<std::size_t>(n));
  }

  // The baseline: std::sort, or for kStatistic the one-group call.
  double sort_once(int k) {
    if (kind == kStatistic) return test_once(k, kOneGroup);
    if (kind == kModes5 || kind == kModes1) return level_once(k);
    const std::vector<double>& x = samples[static_cast<std::size_t>(k)];
    const Clock::time_point a = Clock::now();
    std::memcpy(work.data(), x.data(), sizeof(double) * x.size());
    std::sort(work.begin(), work.end());
    const Clock::time_point b = Clock::now();
    if (!std::is_sorted(work.begin(), work.end())) wrong++;
    return seconds(a, b);
  }

  double test_once(int k, Kind as) {
    const std::vector<double>& x = samples[static_cast<std::size_t>(k)];
    double cut = -1;
    const Clock::time_point a = Clock::now();
    const int found = modesplit::modesplit(n, &cut, x.data(), kThreshold[as]);
    const Clock::time_point b = Clock::now();
    if (found) wrong++;  // no window of a one-group sample reaches the threshold
    return seconds(a, b);
  }

  // One test at the level: its statistic, p-value, threshold and cut.
  double level_once(int k) {
    const std::vector<double>& x = samples[static_cast<std::size_t>(k)];
    modesplit::detail::LevelTestOptions options{};
    options.alpha = 0.05;
    options.null = &modesplit::detail::kNullDistributions[0];
    options.minsize = 4;
    const Clock::time_point a = Clock::now();
    const modesplit::detail::LevelTestResult r =
        modesplit::detail::level_test(n, x.data(), options);
    const Clock::time_point b = Clock::now();
    if (r.reject != (kind == kModes5)) wrong++;
    return seconds(a, b);
  }

  // The contender: modesplit, or for kStatistic modesplit_statistic, whose
  // cut is found when the statistic's threshold cuts (always from 8 values).
  double modesplit_once(int k) {
    const std::vector<double>& x = samples[static_cast<std::size_t>(k)];
    double cut = -1;
    const long long before = g_live.load();
    g_peak.store(before);
    const Clock::time_point a = Clock::now();
    int found = 0;
    modesplit::Modes modes;
    if (kind == kStatistic)
      found = !std::isnan(modesplit::modesplit_statistic(n, &cut, x.data(), 4));
    else if (kind == kModes5 || kind == kModes1)
      found = modesplit::modesplit_modes(n, &modes, x.data(), 0.05) == (kind == kModes5 ? 4 : 0);
    else
      found = modesplit::modesplit(n, &cut, x.data(), kThreshold[kind]);
    const Clock::time_point b = Clock::now();
    peak_bytes = std::max(peak_bytes, g_peak.load() - before);
    cuts += cut_found(kind, found, cut);
    calls++;
    return seconds(a, b);
  }
};

// One N and one kind: the line that the table is made of.
int child(int n, Kind kind) {
  Calls calls(n, kind);
  const int k = static_cast<int>(calls.samples.size());
  int next = 0;
  // Warm-up: the allocator's state after a caller's first calls, and an
  // estimate of a call's time to size the batches.
  const Clock::time_point w0 = Clock::now();
  int warm = 0;
  do {
    calls.sort_once(next);
    calls.modesplit_once(next);
    next = (next + 1) % k;
    warm++;
  } while (warm < 3 || (seconds(w0, Clock::now()) < 0.05 && warm < k));
  const double per_pair = seconds(w0, Clock::now()) / warm;

  const int repetitions = n >= 10000000 ? 5 : 11;
  const double batch_seconds = n >= 1000000 ? 0.0 : 0.08;
  const int batch = std::max(1, static_cast<int>(batch_seconds / per_pair));
  std::vector<double> ratios, sort_times, modesplit_times;
  const long faults0 = minor_faults();
  for (int r = 0; r < repetitions; r++) {
    double ts = 0, tm = 0;
    for (int b = 0; b < batch; b++) {
      if ((r * batch + b) % 2 == 0) {
        ts += calls.sort_once(next);
        tm += calls.modesplit_once(next);
      } else {
        tm += calls.modesplit_once(next);
        ts += calls.sort_once(next);
      }
      next = (next + 1) % k;
    }
    ratios.push_back(tm / ts);
    sort_times.push_back(ts / batch);
    modesplit_times.push_back(tm / batch);
  }
  const long faults = minor_faults() - faults0;
  const double cut_share = 100.0 * calls.cuts / calls.calls;
  const double per_call_faults = static_cast<double>(faults) / (repetitions * batch);
  std::printf("%d %s %.4f %.4f %.4f %.6g %.6g %.1f %.2f %d %d %d %.1f\n", n, kKindNames[kind],
              median(ratios), *std::min_element(ratios.begin(), ratios.end()),
              *std::max_element(ratios.begin(), ratios.end()), median(modesplit_times) * 1e3,
              median(sort_times) * 1e3, per_call_faults, static_cast<double>(calls.peak_bytes) / n,
              calls.wrong, repetitions * batch, k, cut_share);
  return 0;
}

// T threads, each with its own samples, making the same number of calls at
// once, against one thread making them alone; the same for std::sort as the
// measure of what the machine gives at that moment.
int child_threads(int n, int threads) {
  const Kind kind = kTwoGroups;
  std::vector<Calls*> per_thread;
  for (int t = 0; t < threads; t++)
    per_thread.push_back(new Calls(n, kind));
  const int calls_per_thread = 6;

  auto run = [&](int used, bool sort) {
    std::atomic<int> ready{0};
    std::atomic<bool> go{false};
    std::vector<std::thread> pool;
    for (int t = 0; t < used; t++) {
      pool.emplace_back([&, t] {
        Calls& c = *per_thread[static_cast<std::size_t>(t)];
        ready++;
        while (!go.load()) {
        }
        for (int i = 0; i < calls_per_thread; i++) {
          const int k = i % static_cast<int>(c.samples.size());
          if (sort)
            c.sort_once(k);
          else
            c.modesplit_once(k);
        }
      });
    }
    while (ready.load() < used) {
    }
    const Clock::time_point a = Clock::now();
    go = true;
    for (std::thread& th : pool)
      th.join();
    return seconds(a, Clock::now());
  };
  // Warm-up in every thread, then alternate single and parallel runs. On a
  // shared machine a round can lose cores to other work; std::sort's
  // efficiency in the same rounds shows how much.
  run(threads, false);
  std::vector<double> eff_m, eff_s;
  for (int r = 0; r < 7; r++) {
    const double one_m = run(1, false);
    const double all_m = run(threads, false);
    const double one_s = run(1, true);
    const double all_s = run(threads, true);
    eff_m.push_back(one_m / all_m);  // throughput ratio / threads: calls*T/all over calls/one
    eff_s.push_back(one_s / all_s);
  }
  int wrong = 0;
  for (Calls* c : per_thread) {
    wrong += c->wrong;
    delete c;
  }
  std::printf(
      "threads %d N %d: modesplit efficiency median %.2f (%.2f-%.2f), std::sort %.2f "
      "(%.2f-%.2f); sort failures %d\n",
      threads, n, median(eff_m), *std::min_element(eff_m.begin(), eff_m.end()),
      *std::max_element(eff_m.begin(), eff_m.end()), median(eff_s),
      *std::min_element(eff_s.begin(), eff_s.end()), *std::max_element(eff_s.begin(), eff_s.end()),
      wrong);
  return wrong == 0 ? 0 : 1;
}

// Runs this program again with `args`, and returns its standard output.
std::string run_self(const std::vector<std::string>& args) {
  int fds[2];
  if (pipe(fds) != 0) return "";
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
  posix_spawn_file_actions_addclose(&actions, fds[0]);
  std::vector<char*> argv;
  std::string self = "/proc/self/exe";
  argv.push_back(self.data());
  std::vector<std::string> copy = args;
  for (std::string& a : copy)
    argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  const int rc = posix_spawn(&pid, self.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  close(fds[1]);
  std::string out;
  char buf[512];
  ssize_t got = 0;
  while ((got = read(fds[0], buf, sizeof buf)) > 0)
    out.append(buf, static_cast<std::size_t>(got));
  close(fds[0]);
  if (rc == 0) {
    int status = 0;
    waitpid(pid, &status, 0);
  }
  return out;
}

struct Row {
  int n = 0;
  char kind[8] = {};
  double ratio = 0, lo = 0, hi = 0, ms = 0, sort_ms = 0, faults = 0, bytes = 0;
  int wrong = 0, calls = 0, samples = 0;
  double cut_share = 0;
};

bool parse(const std::string& line, Row& r) {
  return std::sscanf(line.c_str(), "%d %7s %lf %lf %lf %lf %lf %lf %lf %d %d %d %lf", &r.n, r.kind,
                     &r.ratio, &r.lo, &r.hi, &r.ms, &r.sort_ms, &r.faults, &r.bytes, &r.wrong,
                     &r.calls, &r.samples, &r.cut_share) == 13;
}

}  // namespace

int main(int argc, char** argv) {
  long long max_n = 10000000;
  int threads = 0;
  for (int i = 1; i < argc; i++) {
    const std::string a = argv[i];
    if (a == "--child" && i + 2 < argc) {
      const std::string kind = argv[i + 2];
      return child(std::atoi(argv[i + 1]), kind == "two"      ? kTwoGroups
                                           : kind == "stat"   ? kStatistic
                                           : kind == "modes5" ? kModes5
                                           : kind == "modes1" ? kModes1
                                                              : kOneGroup);
    }
    if (a == "--child-threads" && i + 2 < argc)
      return child_threads(std::atoi(argv[i + 1]), std::atoi(argv[i + 2]));
    if (a == "--max-n" && i + 1 < argc) {
      max_n = std::atoll(argv[++i]);
    } else if (a == "--threads" && i + 1 < argc) {
      threads = std::atoi(argv[++i]);
    } else {
      std::fprintf(stderr, "usage: %s [--max-n N] [--threads T]\n", argv[0]);
      return 2;
    }
  }
  if (threads > 0) {
    const std::string out = run_self({"--child-threads", "1000000", std::to_string(threads)});
    std::fputs(out.c_str(), stdout);
    return out.find("sort failures 0") == std::string::npos;
  }

  std::printf(
      "modesplit / std::sort of a copy of the same sample (median, [min-max] over the "
      "repetitions)\n");
  std::printf(
      "(stat: modesplit_statistic / the one-group call, on the same one-group samples;\n"
      " modes5, modes1: modesplit_modes / one test at the level 0.05, on five groups and on\n"
      " one; their \"sort ms\" is the baseline's, \"cuts\" the share of calls that found\n"
      " four cuts, or none)\n");
  std::printf("%-9s %-6s %-22s %-11s %-11s %-9s %-8s %-6s %s\n", "N", "sample", "ratio", "ms/call",
              "sort ms", "faults", "bytes/N", "cuts", "calls x samples");
  int wrong = 0;
  for (long long n = 100; n <= max_n; n *= 10) {
    for (const char* kind : {"one", "two", "stat", "modes5", "modes1"}) {
      if (std::strcmp(kind, "one") != 0 && std::strcmp(kind, "two") != 0 && n > 1000000) continue;
      if (std::strncmp(kind, "modes", 5) == 0 && n < 1000000) continue;
      const std::string out = run_self({"--child", std::to_string(n), kind});
      Row r;
      if (!parse(out, r)) {
        std::printf("%-9lld %-6s failed: %s\n", n, kind, out.c_str());
        wrong++;
        continue;
      }
      char ratio[64];
      std::snprintf(ratio, sizeof ratio, "%.2fx [%.2f-%.2f]", r.ratio, r.lo, r.hi);
      char cuts[16];
      std::snprintf(cuts, sizeof cuts, "%.0f%%", r.cut_share);
      std::printf("%-9d %-6s %-22s %-11.4g %-11.4g %-9.1f %-8.1f %-6s %d x %d%s\n", r.n, r.kind,
                  ratio, r.ms, r.sort_ms, r.faults, r.bytes, cuts, r.calls, r.samples,
                  r.wrong ? "  SORT FAILED" : "");
      std::fflush(stdout);
      wrong += r.wrong;
    }
  }
  return wrong == 0 ? 0 : 1;
}
