/*
 * Builds an Options from the command line, starting from the defaults in the struct. Flags without
 * a value are handled first in the loop; each other option consumes the argument after it, and
 * numbers pass through parse_list or parse_count. The rules that span several options are checked
 * after the loop, so the order of the arguments does not matter to them. A rejected argument
 * leaves as std::invalid_argument, which main prints together with kUsage.
 */
#include "options.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <stdexcept>

namespace calibration {

// The defaults quoted here are typed by hand and have to be kept equal to those of Options.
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
    "                       disagrees with the bisection\n"
    "  --ties               instead, rounded data under the test's treatment of ties: the\n"
    "                       level at every --n, power at the --power-n sizes, the split into\n"
    "                       modes (ties.md and ties.tsv)\n";

namespace {

// Keeps the order given and any duplicates: "30,100" becomes {30, 100}, while "30,,100" fails on
// its empty item.
std::vector<int> parse_list(const std::string& text) {
  std::vector<int> out;
  std::stringstream in(text);
  std::string item;
  while (std::getline(in, item, ',')) {
    char* end = nullptr;
    const long v = std::strtol(item.c_str(), &end, 10);
    // The test of *end refuses trailing text, such as "1e3", where strtol stops at the e. A number
    // too large for long comes back as LONG_MAX and fails the upper bound, which also keeps the
    // cast to int lossless.
    if (item.empty() || *end != '\0' || v < 2 || v > 100000000)
      throw std::invalid_argument("not a sample size from 2 to 10^8: '" + item + "'");
    out.push_back(static_cast<int>(v));
  }
  if (out.empty()) throw std::invalid_argument("empty list of sample sizes");
  return out;
}

// Both bounds are inclusive. The callers pass upper bounds that fit an int, so their casts lose
// nothing.
long parse_count(const std::string& text, long low, long high, const char* what) {
  char* end = nullptr;
  const long v = std::strtol(text.c_str(), &end, 10);
  if (text.empty() || *end != '\0' || v < low || v > high)
    throw std::invalid_argument(std::string(what) + " must be an integer from " +
                                std::to_string(low) + " to " + std::to_string(high));
  return v;
}

}  // namespace

Options parse_options(int argc, char** argv) {
  Options o;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    // Takes effect as soon as it is reached: an error in an earlier argument is reported first,
    // and later arguments are not looked at.
    if (arg == "--help" || arg == "-h") {
      std::fputs(kUsage, stdout);
      std::exit(0);
    }
    if (arg == "--check") {
      o.check = true;
      continue;
    }
    if (arg == "--ties") {
      o.ties = true;
      continue;
    }
    // This runs before the name is recognised, so an unknown last argument and a known one without
    // its value share a message.
    if (i + 1 >= argc) throw std::invalid_argument("unknown option or missing value: " + arg);
    const std::string value = argv[++i];
    if (arg == "--out") {
      o.out_dir = value;
    } else if (arg == "--seed") {
      char* end = nullptr;
      // strtoull sets errno on overflow but does not clear it on success. The returned maximum
      // cannot signal the overflow, as 2^64-1 is itself a valid seed.
      errno = 0;
      o.seed = std::strtoull(value.c_str(), &end, 10);
      // strtoull accepts "-1" and returns 2^64-1, hence the test of the first character.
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
  // The report looks up the unimodal cells and the safe thresholds at these sizes as well. The
  // defaults count too: "--n 30,300" alone is refused, because the default --power-n contains 100.
  for (int n : o.power_sizes) {
    if (std::find(o.sizes.begin(), o.sizes.end(), n) == o.sizes.end())
      throw std::invalid_argument("--power-n " + std::to_string(n) + " is not among --n");
  }
  return o;
}

}  // namespace calibration
