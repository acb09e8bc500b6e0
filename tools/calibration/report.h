// modesplit_calibrate: the tables of a run, in Options::out_dir.
//
// tables.md holds the tables that docs/calibration.md shows; false_cut.tsv,
// safe.tsv, power.tsv, ties.tsv and tie_examples.tsv hold every threshold of
// the grid with the standard errors (plot.gp beside this file reads them).
// The power and tie tables make a second pass over the samples of their
// cells: the power table at each level's threshold under both nulls (what
// modesplit_test cuts), the tie table at the safe thresholds.
#ifndef MODESPLIT_TOOLS_CALIBRATION_REPORT_H
#define MODESPLIT_TOOLS_CALIBRATION_REPORT_H

#include <chrono>
#include <vector>

#include "options.h"
#include "simulation.h"

namespace calibration {

// Writes the tables of a study whose critical indices (and, with --dip, the
// dip test's p-values) are filled; the last line of tables.md is the run time
// since `start`, which is returned in seconds. Throws std::runtime_error when
// a file cannot be written.
double write_report(const Study& study, const std::vector<SafeThresholds>& safe, const Options& o,
                    std::chrono::steady_clock::time_point start);

}  // namespace calibration

#endif  // MODESPLIT_TOOLS_CALIBRATION_REPORT_H
