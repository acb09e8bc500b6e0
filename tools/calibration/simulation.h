// modesplit_calibrate: modesplit() on the samples of every distribution and N.
//
// The thresholds tried are the grid k/100 for k = kGridLow .. kGridHigh. A
// pass over a cell's samples keeps, per sample, the number of grid thresholds
// at which it is cut; the rates, the safe thresholds and the tables follow
// from those counts alone. The passes run on Options::threads threads, and
// since each sample is drawn from its own seed and has its own slot, their
// results do not depend on the number of threads.
#ifndef MODESPLIT_TOOLS_CALIBRATION_SIMULATION_H
#define MODESPLIT_TOOLS_CALIBRATION_SIMULATION_H

#include <cstdint>
#include <vector>

#include "options.h"
#include "sampling.h"

namespace calibration {

// Each threshold of the grid is the double nearest to the decimal a user would
// type (0.5, 0.51, ..., 3).
constexpr int kGridLow = 50;
constexpr int kGridHigh = 300;
constexpr int kGridCount = kGridHigh - kGridLow + 1;
// The tables print every tenth of them: 0.5, 0.6, ..., 3.0.
constexpr int kCoarseStep = 10;

// The levels of the false-cut rate, in the order of every table.
constexpr double kLevels[] = {0.05, 0.01};
constexpr int kLevelCount = 2;

inline double grid_threshold(int i) {
  return (kGridLow + i) / 100.0;
}

// One distribution at one N: the critical grid index of every sample (it is
// cut at the indices below it and at none from it on).
struct Cell {
  const Distribution* dist;
  int n;
  std::vector<int16_t> critical;
  std::vector<double> dip_p;  // filled by the dip test, when asked for

  int samples() const { return static_cast<int>(critical.size()); }
  // Samples cut at grid index i.
  int cuts_at(int i) const;
};

// The distributions of one run and their cells. The cells point into the
// distributions, so a study stays where it was made.
struct Study {
  explicit Study(const Options& o);
  Study(const Study&) = delete;
  Study& operator=(const Study&) = delete;

  std::vector<Distribution> unimodal, mixtures, rounded;
  std::vector<Cell> null_cells;     // unimodal, at every --n
  std::vector<Cell> mixture_cells;  // at every --power-n
  std::vector<Cell> rounded_cells;  // at every --power-n
};

const Cell& find_cell(const std::vector<Cell>& cells, const Distribution& d, int n);

// Fills the critical indices of every sample of the cells, by bisection over
// the grid; with Options::check also evaluates every tabulated threshold
// directly, and throws std::runtime_error when any disagrees. Reports the
// stage's time on stderr.
void compute_critical(std::vector<Cell>& cells, const Options& o, const char* stage);

double rate(long hits, long total);
// Monte-Carlo standard error of a fraction.
double std_error(long hits, long total);

// Per N, the smallest grid index whose false-cut rate is at most each level,
// the largest over the unimodal distributions; kGridCount when even the
// largest threshold cuts more.
struct SafeThresholds {
  int n;
  int index[kLevelCount];
};
int safe_index(const Cell& c, double level);
std::vector<SafeThresholds> safe_thresholds(const Study& study, const std::vector<int>& sizes);
const SafeThresholds& safe_at(const std::vector<SafeThresholds>& safe, int n);

// At one threshold: how many samples are cut, where, and what the cut is next
// to. A second pass over the cell's samples.
struct CutSummary {
  long samples = 0, cuts = 0;
  long between_means = 0;  // mixtures: 0 < cut < separation
  long at_value = 0;       // the cut equals a value of the sample
  long at_zero = 0;        // found, but the cut point is 0 (the MATLAB result reads "no cut")
  long at_extreme = 0;     // the cut equals the sample's minimum or maximum
};
CutSummary summarize_cuts(const Cell& c, double threshold, const Options& o);

// The largest threshold at which x is cut, to 1e-9; -1 when not even
// threshold 0 cuts it.
double largest_cut_threshold(const std::vector<double>& x);

}  // namespace calibration

#endif  // MODESPLIT_TOOLS_CALIBRATION_SIMULATION_H
