// modesplit_calibrate: the dip test's p-values, computed by an R script that
// reads the samples from a pipe (dip_power.R beside this file).
//
// The script runs as `rscript --vanilla script pvalue_file` (no shell), on a
// thread of its own beside the simulation's. The stream is, per sample, an
// int32 count and that many float64 values, both little-endian; a count of 0
// ends it. The script writes per sample the p-value and the first and last
// value it read, as float64, which are read back (and checked against what
// was sent) and the file removed.
#ifndef MODESPLIT_TOOLS_CALIBRATION_DIP_TEST_H
#define MODESPLIT_TOOLS_CALIBRATION_DIP_TEST_H

#include <exception>
#include <thread>
#include <vector>

#include "options.h"
#include "simulation.h"

namespace calibration {

class DipTest {
 public:
  // Starts the script on every sample of the cells, in order, drawn as the
  // simulation draws them, with the temporary file in Options::out_dir.
  DipTest(std::vector<Cell*> cells, const Options& o);
  DipTest(const DipTest&) = delete;
  DipTest& operator=(const DipTest&) = delete;
  // Waits for the script, whose failure then goes unreported.
  ~DipTest();

  // Waits for the script and stores its p-values in Cell::dip_p; throws
  // std::runtime_error when the script could not be run, failed, or wrote
  // other results than it was sent samples.
  void finish();

 private:
  std::exception_ptr error_;  // before the thread that may set it
  std::thread thread_;
};

// The samples of c whose p-value is at most `level`.
long dip_rejections(const Cell& c, double level);

}  // namespace calibration

#endif  // MODESPLIT_TOOLS_CALIBRATION_DIP_TEST_H
