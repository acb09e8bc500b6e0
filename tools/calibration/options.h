// modesplit_calibrate: the command line.
#ifndef MODESPLIT_TOOLS_CALIBRATION_OPTIONS_H
#define MODESPLIT_TOOLS_CALIBRATION_OPTIONS_H

#include <cstdint>
#include <string>
#include <vector>

namespace calibration {

// From this N on, a cell holds Options::samples_large samples.
constexpr int kLargeN = 100000;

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
  bool ties = false;  // the study of rounded data alone (ties_study.h)
};

extern const char kUsage[];

// The options of argv. Throws std::invalid_argument, with a message that
// names the option, for anything it cannot take; --help prints kUsage and
// exits.
Options parse_options(int argc, char** argv);

}  // namespace calibration

#endif  // MODESPLIT_TOOLS_CALIBRATION_OPTIONS_H
