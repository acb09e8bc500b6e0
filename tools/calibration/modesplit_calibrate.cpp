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
//     samples, computed by an R script that reads them from a pipe;
//   - with --ties, instead of the above, rounded data under the test's
//     treatment of ties (ties_study.h).
//
// Every sample is drawn from its own generator, seeded from (seed,
// distribution, N, sample index), and only counts are accumulated, so the
// results depend on the seed alone, not on the number of threads. Run with
// --help for the options.
//
// The parts, each with its header: options (the command line), sampling (the
// distributions), simulation (the passes over the samples, the safe
// thresholds), dip_test (the R process), report (the tables).
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "dip_test.h"
#include "options.h"
#include "report.h"
#include "simulation.h"
#include "ties_study.h"

namespace calibration {
namespace {

void make_directory(const std::string& dir) {
  if (::mkdir(dir.c_str(), 0777) != 0 && errno != EEXIST)
    throw std::runtime_error("cannot create " + dir + ": " + std::strerror(errno));
}

// The dip test reads the mixtures and the unimodal samples at the mixtures'
// sizes while the simulation runs modesplit() on them; none without --dip.
std::unique_ptr<DipTest> start_dip_test(Study& study, const Options& o) {
  if (o.dip_script.empty()) return nullptr;
  std::vector<Cell*> cells;
  for (Cell& c : study.mixture_cells)
    cells.push_back(&c);
  for (Cell& c : study.null_cells)
    if (std::find(o.power_sizes.begin(), o.power_sizes.end(), c.n) != o.power_sizes.end())
      cells.push_back(&c);
  return std::make_unique<DipTest>(std::move(cells), o);
}

int run(const Options& o) {
  const auto start = std::chrono::steady_clock::now();
  make_directory(o.out_dir);
  if (o.ties) {
    const double seconds = run_ties_study(o);
    std::fprintf(stderr, "modesplit_calibrate: done in %.1f s; tables in %s/ties.md\n", seconds,
                 o.out_dir.c_str());
    return 0;
  }
  Study study(o);
  const std::unique_ptr<DipTest> dip = start_dip_test(study, o);

  compute_critical(study.null_cells, o, "unimodal samples");
  compute_critical(study.mixture_cells, o, "mixtures");
  compute_critical(study.rounded_cells, o, "rounded samples");
  const std::vector<SafeThresholds> safe = safe_thresholds(study, o.sizes);
  if (dip) dip->finish();

  const double seconds = write_report(study, safe, o, start);
  std::fprintf(stderr, "modesplit_calibrate: done in %.1f s; tables in %s/tables.md\n", seconds,
               o.out_dir.c_str());
  return 0;
}

}  // namespace
}  // namespace calibration

int main(int argc, char** argv) {
  // A dip script that exits early must not kill us with SIGPIPE: the write
  // fails instead, and is reported.
  std::signal(SIGPIPE, SIG_IGN);
  try {
    return calibration::run(calibration::parse_options(argc, argv));
  } catch (const std::invalid_argument& e) {
    std::fprintf(stderr, "modesplit_calibrate: %s\n%s", e.what(), calibration::kUsage);
    return 2;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "modesplit_calibrate: %s\n", e.what());
    return 1;
  }
}
