// modesplit_null_table: the statistic's distribution under the uniform null,
// by simulation, as the table that modesplit_pvalue reads.
//
//   modesplit_null_table simulate --n 8-255,256,384 --replicates R --seed S
//                                 [--shape K | --core W,C] [--threads T] --out DIR
//     writes DIR/<N>.txt for each N: its knots, the distinct statistics of R
//     replicates with the count of replicates at or above each; of the
//     uniform, or with --shape K of shape K (1 to 9) of the battery, or with
//     --core W,C of the core of weight W and width C on the plateau;
//   modesplit_null_table extend (the options of simulate)
//     carries each DIR/<N>.txt of an earlier simulate with the same seed on
//     to R replicates, drawing only the replicates it lacks;
//   modesplit_null_table cliffs --shape K --n LOW-HIGH
//     prints the sizes from LOW to HIGH that shape K (1 to 9) of the battery
//     is tabulated at besides the uniform's grid: those just below each of
//     its cliffs (below);
//   modesplit_null_table assemble DIR > modesplit/null_table.inc
//     gathers those files, in ascending N, into the table's source;
//   modesplit_null_table assemble-battery DIR > modesplit/null_battery.inc
//     the same for DIR/1 .. DIR/9, one folder a shape of the battery;
//   modesplit_null_table check --n LIST --replicates R --seed S [--threads T]
//     measures the table against fresh samples: for the uniform, the largest
//     error of the table's p-value against the fresh tail fraction, in units
//     of the allowed error max(0.1 p, 0.002) (p >= 0.001), and for the six
//     unimodal families the fraction of samples with p <= 0.01, 0.05, 0.1;
//   modesplit_null_table nulls --n LIST --replicates R --seed S [--threads T]
//                              [--shape K]
//     the rate of p <= 0.05 and p <= 0.01 under each null on the battery's
//     shapes and on unimodal shapes outside it (with --shape K, shape K of
//     the battery alone, its rows those of the whole run);
//   modesplit_null_table rates DIR
//     the rate of p <= 0.05 and p <= 0.01 under each null among the
//     replicates of each DIR/<N>.txt (simulate's files, made with a seed
//     other than the tables': fresh samples of a shape at sizes no test can
//     afford, measured again whenever the p-value changes);
//   modesplit_null_table ties --n LIST --replicates R --seed S [--threads T]
//     the fraction of rounded normal samples round(k * z) with p <= 0.05,
//     for k = 1 .. 1000 (or --k LIST), beside their values per distinct value.
//
// Every replicate has its own seed (uniform_null_statistics), so a file
// depends on N, R and the seed alone, whatever the threads.
#include <sys/stat.h>

#include <dirent.h>
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "modesplit/modesplit.h"
#include "modesplit/null_simulation.h"
#include "modesplit/significance.h"
#include "modesplit/significance_detail.h"
#include "modesplit/thread_pool_detail.h"

namespace {

using modesplit::detail::same_statistic;

[[noreturn]] void fail(const std::string& message) {
  std::fprintf(stderr, "modesplit_null_table: %s\n", message.c_str());
  std::exit(2);
}

long parse_long(const std::string& text, long low, long high, const char* what) {
  char* end = nullptr;
  errno = 0;
  const long v = std::strtol(text.c_str(), &end, 10);
  if (text.empty() || *end != '\0' || errno != 0 || v < low || v > high)
    fail(std::string(what) + " must be a whole number from " + std::to_string(low) + " to " +
         std::to_string(high) + ", not \"" + text + "\"");
  return v;
}

// "8-255,256,384": single sizes and inclusive ranges.
std::vector<int> parse_sizes(const std::string& text) {
  std::vector<int> sizes;
  std::stringstream list(text);
  for (std::string item; std::getline(list, item, ',');) {
    const std::size_t dash = item.find('-');
    const long from = parse_long(item.substr(0, dash), 2, 1 << 30, "--n");
    const long to =
        dash == std::string::npos ? from : parse_long(item.substr(dash + 1), from, 1 << 30, "--n");
    for (long n = from; n <= to; n++)
      sizes.push_back(static_cast<int>(n));
  }
  if (sizes.empty()) fail("--n lists no size");
  return sizes;
}

// The knots of one N: the distinct statistics (values within a few units in
// the last place of each other are one: the same lattice point reached by
// two windows), each with the count of replicates at or above it. The
// statistic takes few values (four at N = 10, about 130 at N = 10^5), so
// every one is kept and the table is the step function it is.
struct Knots {
  std::vector<double> value;
  std::vector<long> at_least;
};

Knots knots_of(std::vector<double> statistics) {
  statistics.erase(
      std::remove_if(statistics.begin(), statistics.end(), [](double s) { return std::isnan(s); }),
      statistics.end());
  std::sort(statistics.begin(), statistics.end());
  Knots knots;
  const long R = static_cast<long>(statistics.size());
  for (long i = 0; i < R; i++) {
    if (!knots.value.empty() && same_statistic(knots.value.back(), statistics[i])) continue;
    knots.value.push_back(statistics[i]);
    knots.at_least.push_back(R - i);
  }
  return knots;
}

// The statistics that DIR/<N>.txt of an earlier run holds, one per
// replicate (a knot's value for each replicate it counts), and its header.
std::vector<double> file_statistics(const std::string& path, int N, int& R, std::uint64_t& seed) {
  std::ifstream in(path);
  long n;
  unsigned long long file_seed;
  if (!(in >> n >> R >> file_seed) || n != N) fail("cannot read " + path);
  seed = file_seed;
  std::vector<std::pair<double, long>> knots;
  std::string value;
  for (long at_least; in >> value >> at_least;)
    knots.emplace_back(std::strtod(value.c_str(), nullptr), at_least);
  std::vector<double> statistics;
  for (std::size_t k = 0; k < knots.size(); k++) {
    const long next = k + 1 < knots.size() ? knots[k + 1].second : 0;
    statistics.insert(statistics.end(), static_cast<std::size_t>(knots[k].second - next),
                      knots[k].first);
  }
  return statistics;
}

// With `extend`, each DIR/<N>.txt of an earlier run with the same seed and
// fewer replicates is carried on to R: only the replicates it lacks are
// drawn, and the file is what one run of R replicates writes.
// With a `core` of positive weight, that shape instead of the battery's.
int simulate(const std::vector<int>& sizes, int R, std::uint64_t seed, int shape,
             modesplit::NullShape core, int threads, const std::string& dir, bool extend) {
  const modesplit::NullShape drawn = core.core_weight > 0 ? core
                                     : shape == 0         ? modesplit::NullShape{0, 0}
                                                          : modesplit::kBattery[shape - 1];
  // The folder and its parents, as mkdir -p makes them.
  for (std::size_t slash = dir.find('/', 1);; slash = dir.find('/', slash + 1)) {
    mkdir(dir.substr(0, slash).c_str(), 0777);
    if (slash == std::string::npos) break;
  }
  for (int N : sizes) {
    const auto start = std::chrono::steady_clock::now();
    const std::string path = dir + "/" + std::to_string(N) + ".txt";
    int done = 0;
    std::vector<double> statistics;
    if (extend) {
      std::uint64_t file_seed;
      statistics = file_statistics(path, N, done, file_seed);
      if (file_seed != seed) fail(path + " was made with another seed");
      if (done >= R) fail(path + " has " + std::to_string(done) + " replicates already");
    }
    const std::size_t earlier = statistics.size();
    statistics.resize(earlier + static_cast<std::size_t>(R - done));
    modesplit::null_statistics(
        R - done, statistics.data() + earlier, N, modesplit::kDefaultMinSize, drawn,
        seed ^ (static_cast<std::uint64_t>(N) << 32) ^ (static_cast<std::uint64_t>(shape) << 56),
        threads, done);
    const Knots knots = knots_of(statistics);
    const std::string partial = path + ".partial";
    {
      std::ofstream out(partial);
      out << N << ' ' << R << ' ' << seed << '\n';
      char line[64];
      for (std::size_t k = 0; k < knots.value.size(); k++) {
        std::snprintf(line, sizeof line, "%.17g %ld\n", knots.value[k], knots.at_least[k]);
        out << line;
      }
      out.close();
      if (!out) fail("cannot write " + partial);
    }
    if (std::rename(partial.c_str(), path.c_str()) != 0) fail("cannot rename " + partial);
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::fprintf(stderr, "N %d: %zu knots, %.1f s\n", N, knots.value.size(), seconds);
  }
  return 0;
}

// The sizes of the files <N>.txt in `dir`, ascending.
std::vector<int> sizes_in(const std::string& dir) {
  DIR* d = opendir(dir.c_str());
  if (!d) fail("cannot open " + dir);
  std::vector<int> sizes;
  while (const dirent* e = readdir(d)) {
    const std::string name = e->d_name;
    if (name.size() > 4 && name.compare(name.size() - 4, 4, ".txt") == 0)
      sizes.push_back(std::atoi(name.c_str()));
  }
  closedir(d);
  std::sort(sizes.begin(), sizes.end());
  return sizes;
}

// The rows of every size in `dir` and their knots, `prefix` before each row.
void gather(const std::string& dir, const std::string& prefix, std::string& rows,
            std::string& knots, long& first, std::size_t& size_count) {
  const std::vector<int> sizes = sizes_in(dir);
  size_count += sizes.size();
  for (int N : sizes) {
    std::ifstream in(dir + "/" + std::to_string(N) + ".txt");
    long n, R;
    unsigned long long seed;
    if (!(in >> n >> R >> seed) || n != N) fail("bad header in " + std::to_string(N) + ".txt");
    long count = 0;
    std::string value;
    long at_least;
    while (in >> value >> at_least) {
      knots += "{" + value + ", " + std::to_string(at_least) + "},\n";
      count++;
    }
    rows += "{" + prefix + std::to_string(N) + ", " + std::to_string(R) + ", " +
            std::to_string(first) + ", " + std::to_string(count) + ", " + std::to_string(seed) +
            "ULL},\n";
    first += count;
  }
}

int assemble(const std::vector<std::string>& dirs, bool battery) {
  std::string rows, knots;
  long first = 0;
  std::size_t sizes = 0;
  for (std::size_t k = 0; k < dirs.size(); k++)
    gather(dirs[k], battery ? std::to_string(k) + ", " : "", rows, knots, first, sizes);
  std::printf(
      "// Generated by tools/null_table/modesplit_null_table (docs/calibration.md); do not "
      "edit.\n");
  std::printf("// The statistic's distribution under %s: %zu sizes, %ld knots.\n",
              battery ? "each shape of the conservative null's battery" : "the uniform null", sizes,
              first);
  std::printf("#ifdef MODESPLIT_NULL_TABLE_SIZES\n%s#else\n%s#endif\n", rows.c_str(),
              knots.c_str());
  return 0;
}

// A shape's cliffs. The window of W values at an end of the sorted sample
// reaches into the core while W / N is above q, the quantile of the core's
// lower edge; as N grows past about W / q it stops, and the shape's rate at a
// level falls by a factor of several within 2 % of N, after peaking 2 to 6 %
// below. The grid's sizes, an eighth of an octave apart, can straddle such a
// peak, and neither's tail then reaches it, so each shape is tabulated at
// sizes 1 to 8 % below each of its cliffs as well (1.5 to 7 %, fewer, where
// the table has fewer replicates, above 65535, and the cliffs are sharper).
std::vector<int> cliff_sizes(int shape, int low, int high) {
  const modesplit::NullShape s = modesplit::kBattery[shape - 1];
  const double q = (1 - s.core_weight) * (0.5 - s.core_width / 2);
  const std::vector<double> dense = {1, 2, 3, 4, 5, 6.5, 8}, sparse = {1.5, 2.5, 3.5, 5, 7};
  std::vector<int> sizes;
  for (int W = 4; W / q <= 1.2e6; W *= 2) {
    const double cliff = W / q;
    for (double e : cliff * 0.99 <= 65535 ? dense : sparse) {
      const int N = static_cast<int>(cliff * (1 - e / 100));
      if (N >= std::max(low, 128) && N <= std::min(high, 1000000)) sizes.push_back(N);
    }
  }
  std::sort(sizes.begin(), sizes.end());
  sizes.erase(std::unique(sizes.begin(), sizes.end()), sizes.end());
  return sizes;
}

int cliffs(int shape, const std::vector<int>& range) {
  const auto [low, high] = std::minmax_element(range.begin(), range.end());
  const std::vector<int> sizes = cliff_sizes(shape, *low, *high);
  for (std::size_t k = 0; k < sizes.size(); k++)
    std::printf("%s%d", k ? "," : "", sizes[k]);
  std::printf("\n");
  return 0;
}

// A value of one of the six unimodal families of docs/calibration.md, by
// number: uniform, normal, Laplace, t3, exponential, Beta(2,2).
double draw(int family, std::mt19937_64& g) {
  switch (family) {
    case 0:
      return std::uniform_real_distribution<double>(0, 1)(g);
    case 1:
      return std::normal_distribution<double>()(g);
    case 2: {
      const double e = std::exponential_distribution<double>()(g);
      return g() & 1 ? e : -e;
    }
    case 3:
      return std::student_t_distribution<double>(3)(g);
    case 4:
      return std::exponential_distribution<double>()(g);
    default: {
      const double a = std::gamma_distribution<double>(2)(g),
                   b = std::gamma_distribution<double>(2)(g);
      return a / (a + b);
    }
  }
}

int check(const std::vector<int>& sizes, int R, std::uint64_t seed, int threads) {
  std::printf(
      "| N | worst uniform error / allowed | at p | uniform p<=0.01 | p<=0.05 | p<=0.1 | "
      "largest of the other five: p<=0.01 | p<=0.05 | p<=0.1 "
      "|\n|---|---|---|---|---|---|---|---|---|\n");
  for (int N : sizes) {
    std::vector<double> p(static_cast<std::size_t>(6) * R), uniform(static_cast<std::size_t>(R));
    modesplit::detail::parallel_for(6 * R, threads, [&](int task) {
      const int family = task / R, r = task % R;
      std::mt19937_64 g(seed * 1000003ULL + static_cast<std::uint64_t>(N) * 7919ULL +
                        static_cast<std::uint64_t>(task));
      std::vector<double> x(static_cast<std::size_t>(N));
      for (double& v : x)
        v = draw(family, g);
      double cut;
      const double s =
          modesplit::modesplit_statistic(N, &cut, x.data(), modesplit::kDefaultMinSize);
      if (family == 0) uniform[static_cast<std::size_t>(r)] = s;
      p[static_cast<std::size_t>(task)] = modesplit::modesplit_pvalue(N, s);
    });
    // The uniform's fresh tail fraction at each distinct statistic.
    const Knots fresh = knots_of(uniform);
    double worst = 0, worst_p = 0;
    for (std::size_t k = 0; k < fresh.value.size(); k++) {
      const double truth = static_cast<double>(fresh.at_least[k]) / R;
      if (truth < 0.001) continue;
      const double error = std::fabs(modesplit::modesplit_pvalue(N, fresh.value[k]) - truth) /
                           std::max(0.1 * truth, 0.002);
      if (error > worst) worst = error, worst_p = truth;
    }
    double rate[6][3] = {};
    const double levels[3] = {0.01, 0.05, 0.1};
    for (int family = 0; family < 6; family++)
      for (int r = 0; r < R; r++)
        for (int l = 0; l < 3; l++)
          rate[family][l] += p[static_cast<std::size_t>(family * R + r)] <= levels[l] ? 1.0 / R : 0;
    double others[3] = {};
    for (int family = 1; family < 6; family++)
      for (int l = 0; l < 3; l++)
        others[l] = std::max(others[l], rate[family][l]);
    std::printf("| %d | %.2f | %.3f | %.4f | %.4f | %.4f | %.4f | %.4f | %.4f |\n", N, worst,
                worst_p, rate[0][0], rate[0][1], rate[0][2], others[0], others[1], others[2]);
    std::fflush(stdout);
  }
  return 0;
}

int rates(const std::string& dir) {
  std::printf(
      "| N | replicates | seed | uniform: p <= 0.05 | p <= 0.01 | conservative: p <= 0.05 | "
      "p <= 0.01 |\n|---|---|---|---|---|---|---|\n");
  for (int N : sizes_in(dir)) {
    int R = 0;
    std::uint64_t seed = 0;
    const std::vector<double> statistics =
        file_statistics(dir + "/" + std::to_string(N) + ".txt", N, R, seed);
    double rate[4] = {};
    for (std::size_t k = 0; k < statistics.size(); k++) {
      const double pu = modesplit::modesplit_pvalue(N, statistics[k]);
      const double pc =
          modesplit::modesplit_pvalue(N, statistics[k], modesplit::Null::kConservative);
      rate[0] += pu <= 0.05;
      rate[1] += pu <= 0.01;
      rate[2] += pc <= 0.05;
      rate[3] += pc <= 0.01;
    }
    std::printf("| %d | %d | %llu | %.4f | %.4f | %.4f | %.4f |\n", N, R,
                static_cast<unsigned long long>(seed), rate[0] / R, rate[1] / R, rate[2] / R,
                rate[3] / R);
  }
  return 0;
}

// Rounded normal samples: how ties inflate the rate of p <= 0.05, against
// the sample's values per distinct value (N over the count of distinct
// values), the measure that modesplit_test warns on.
int ties(const std::vector<int>& sizes, int R, std::uint64_t seed, int threads,
         const std::vector<double>& scales) {
  std::printf("| N | k | values per distinct value (median) | p <= 0.05 |\n|---|---|---|---|\n");
  for (int N : sizes) {
    for (double k : scales) {
      std::vector<double> p(static_cast<std::size_t>(R)), per(static_cast<std::size_t>(R));
      modesplit::detail::parallel_for(R, threads, [&](int r) {
        std::mt19937_64 g(seed * 1000003ULL + static_cast<std::uint64_t>(N) * 7919ULL +
                          static_cast<std::uint64_t>(k * 1000) * 131ULL +
                          static_cast<std::uint64_t>(r));
        std::normal_distribution<double> normal;
        std::vector<double> x(static_cast<std::size_t>(N));
        for (double& v : x)
          v = std::round(k * normal(g));
        double cut;
        modesplit::StatisticDetails details;
        const double s =
            modesplit::modesplit_statistic(N, &cut, &details, x.data(), modesplit::kDefaultMinSize);
        p[static_cast<std::size_t>(r)] = modesplit::modesplit_pvalue(N, s);
        std::sort(x.begin(), x.end());
        const double distinct = static_cast<double>(std::unique(x.begin(), x.end()) - x.begin());
        per[static_cast<std::size_t>(r)] = N / distinct;
      });
      double rate = 0;
      for (double v : p)
        rate += v <= 0.05 ? 1.0 / R : 0;
      std::sort(per.begin(), per.end());
      std::printf("| %d | %g | %.2f | %.4f |\n", N, k, per[per.size() / 2], rate);
      std::fflush(stdout);
    }
  }
  return 0;
}

// Shapes to test the nulls on: the battery's, then others (a normal core,
// a spike at one edge, a core of another weight and width, and two of the
// smooth families).
struct Shape {
  const char* name;
  int kind;  // 0: core on plateau, 1: normal core, 2: edge spike, 3: normal, 4: t3
  double weight, width;
};

double draw_shape(const Shape& shape, std::mt19937_64& g) {
  std::uniform_real_distribution<double> u(0, 1);
  switch (shape.kind) {
    case 0:
      return u(g) < shape.weight ? 0.5 - shape.width / 2 + shape.width * u(g) : u(g);
    case 1:
      return u(g) < shape.weight ? std::normal_distribution<double>(0.5, shape.width)(g) : u(g);
    case 2:
      return u(g) < shape.weight ? std::fabs(std::normal_distribution<double>(0, shape.width)(g))
                                 : u(g);
    case 3:
      return std::normal_distribution<double>()(g);
    default:
      return std::student_t_distribution<double>(3)(g);
  }
}

// With `only` (1 to 9) the battery's shape `only` alone, its rows those of the
// whole run.
int nulls(const std::vector<int>& sizes, int R, std::uint64_t seed, int threads, int only) {
  std::vector<Shape> shapes;
  static char names[modesplit::kBatteryShapes][48];
  for (int k = 0; k < modesplit::kBatteryShapes; k++) {
    std::snprintf(names[k], sizeof names[k], "battery: core %.1f of width %.2f",
                  modesplit::kBattery[k].core_weight, modesplit::kBattery[k].core_width);
    shapes.push_back(
        {names[k], 0, modesplit::kBattery[k].core_weight, modesplit::kBattery[k].core_width});
  }
  shapes.push_back({"outside: core 0.4 of width 0.05", 0, 0.4, 0.05});
  shapes.push_back({"outside: normal core 0.5, sd 0.02", 1, 0.5, 0.02});
  shapes.push_back({"outside: half-normal edge spike 0.3, sd 0.02", 2, 0.3, 0.02});
  shapes.push_back({"outside: normal", 3, 0, 0});
  shapes.push_back({"outside: Student t3", 4, 0, 0});
  std::printf(
      "| shape | N | uniform: p <= 0.05 | p <= 0.01 | conservative: p <= 0.05 | p <= 0.01 |\n"
      "|---|---|---|---|---|---|\n");
  for (const Shape& shape : shapes) {
    if (only != 0 && &shape - shapes.data() != only - 1) continue;
    for (int N : sizes) {
      std::vector<double> pu(static_cast<std::size_t>(R)), pc(static_cast<std::size_t>(R));
      modesplit::detail::parallel_for(R, threads, [&](int r) {
        std::mt19937_64 g(seed * 1000003ULL + static_cast<std::uint64_t>(N) * 7919ULL +
                          static_cast<std::uint64_t>(&shape - shapes.data()) * 104729ULL +
                          static_cast<std::uint64_t>(r));
        std::vector<double> x(static_cast<std::size_t>(N));
        for (double& v : x)
          v = draw_shape(shape, g);
        double cut;
        const double s =
            modesplit::modesplit_statistic(N, &cut, x.data(), modesplit::kDefaultMinSize);
        pu[static_cast<std::size_t>(r)] = modesplit::modesplit_pvalue(N, s);
        pc[static_cast<std::size_t>(r)] =
            modesplit::modesplit_pvalue(N, s, modesplit::Null::kConservative);
      });
      double rate[4] = {};
      for (int r = 0; r < R; r++) {
        rate[0] += pu[static_cast<std::size_t>(r)] <= 0.05;
        rate[1] += pu[static_cast<std::size_t>(r)] <= 0.01;
        rate[2] += pc[static_cast<std::size_t>(r)] <= 0.05;
        rate[3] += pc[static_cast<std::size_t>(r)] <= 0.01;
      }
      std::printf("| %s | %d | %.4f | %.4f | %.4f | %.4f |\n", shape.name, N, rate[0] / R,
                  rate[1] / R, rate[2] / R, rate[3] / R);
      std::fflush(stdout);
    }
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2)
    fail(
        "usage: simulate --n LIST --replicates R --seed S [--threads T] --out DIR | assemble DIR | "
        "check --n LIST --replicates R --seed S");
  const std::string mode = argv[1];
  if (mode == "rates") {
    if (argc != 3) fail("usage: rates DIR");
    return rates(argv[2]);
  }
  if (mode == "assemble" || mode == "assemble-battery") {
    if (argc != 3) fail("usage: " + mode + " DIR");
    std::vector<std::string> dirs;
    if (mode == "assemble")
      dirs.push_back(argv[2]);
    else
      for (int k = 1; k <= modesplit::kBatteryShapes; k++)
        dirs.push_back(std::string(argv[2]) + "/" + std::to_string(k));
    return assemble(dirs, mode == "assemble-battery");
  }
  if (mode != "simulate" && mode != "extend" && mode != "check" && mode != "ties" &&
      mode != "nulls" && mode != "cliffs")
    fail("unknown mode \"" + mode + "\"");
  std::vector<int> sizes;
  int R = 0, threads = 0, shape = 0;
  modesplit::NullShape core = {0, 0};
  std::vector<double> scales = {1, 2, 3, 5, 10, 20, 50, 100, 300, 1000};
  std::uint64_t seed = 0;
  bool seeded = false;
  std::string out;
  for (int i = 2; i + 1 < argc; i += 2) {
    const std::string arg = argv[i], value = argv[i + 1];
    if (arg == "--n")
      sizes = parse_sizes(value);
    else if (arg == "--replicates")
      R = static_cast<int>(parse_long(value, 1, 100000000, "--replicates"));
    else if (arg == "--seed")
      seed = static_cast<std::uint64_t>(parse_long(value, 0, 1L << 62, "--seed")), seeded = true;
    else if (arg == "--k") {
      scales.clear();
      std::stringstream list(value);
      for (std::string item; std::getline(list, item, ',');)
        scales.push_back(std::atof(item.c_str()));
    } else if (arg == "--shape")
      shape = static_cast<int>(parse_long(value, 0, modesplit::kBatteryShapes, "--shape"));
    else if (arg == "--core") {
      char* end = nullptr;
      core.core_weight = std::strtod(value.c_str(), &end);
      if (*end != ',' || !(core.core_weight > 0 && core.core_weight < 1))
        fail("--core must be WEIGHT,WIDTH, each above 0 and below 1, not \"" + value + "\"");
      core.core_width = std::strtod(end + 1, &end);
      if (*end != '\0' || !(core.core_width > 0 && core.core_width < 1))
        fail("--core must be WEIGHT,WIDTH, each above 0 and below 1, not \"" + value + "\"");
    } else if (arg == "--threads")
      threads = static_cast<int>(parse_long(value, 1, 256, "--threads"));
    else if (arg == "--out")
      out = value;
    else
      fail("unknown option " + arg);
  }
  if (mode == "cliffs") {
    if (sizes.empty() || shape == 0) fail("cliffs needs --shape (1 to 9) and --n");
    return cliffs(shape, sizes);
  }
  if (mode == "nulls") {
    if (sizes.empty() || R == 0 || !seeded) fail("nulls needs --n, --replicates and --seed");
    return nulls(sizes, R, seed, threads, shape);
  }
  if (mode == "ties") {
    if (sizes.empty() || R == 0 || !seeded) fail("ties needs --n, --replicates and --seed");
    return ties(sizes, R, seed, threads, scales);
  }
  if (mode == "check") {
    if (sizes.empty() || R == 0 || !seeded) fail("check needs --n, --replicates and --seed");
    return check(sizes, R, seed, threads);
  }
  if (sizes.empty() || R == 0 || !seeded || out.empty())
    fail(mode + " needs --n, --replicates, --seed and --out");
  return simulate(sizes, R, seed, shape, core, threads, out, mode == "extend");
}
