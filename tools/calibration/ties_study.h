// modesplit_calibrate --ties: rounded data under the test's treatment of
// ties (modesplit/ties.h), against the same samples unrounded.
//
//   - the level: the rate of p <= 0.05 and 0.01 of rounded samples of the six
//     smooth families at resolutions from 0.01 to 1 standard deviation, and
//     as integers, at every --n, under the default treatment (and under
//     'keep', for comparison, up to N = 10^4);
//   - power: the two-group mixtures at the --power-n sizes, rounded and not,
//     the same samples, with the paired difference and its standard error;
//   - the split into modes: how often rounded unimodal samples come out in
//     more than one part, and how many parts rounded mixtures of two and
//     three groups give, beside the same samples unrounded; and, under
//     'keep', how many splits of samples with ties went without a warning.
//
// Each sample is drawn as the other stages draw theirs (fill_sample, seeded
// from the seed, its distribution, N and index), and then rounded: so the
// tables depend on the seed alone. Writes ties.md and ties.tsv into --out.
#ifndef MODESPLIT_TOOLS_CALIBRATION_TIES_STUDY_H
#define MODESPLIT_TOOLS_CALIBRATION_TIES_STUDY_H

#include "options.h"

namespace calibration {

// Returns the run time in seconds. Throws std::runtime_error when a file
// cannot be written.
double run_ties_study(const Options& o);

}  // namespace calibration

#endif  // MODESPLIT_TOOLS_CALIBRATION_TIES_STUDY_H
