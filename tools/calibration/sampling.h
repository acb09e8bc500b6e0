// modesplit_calibrate: the distributions and their samples.
//
// Every sample is drawn from its own generator, seeded from (seed,
// distribution id, N, sample index), so that a sample is the same whichever
// thread draws it and whatever was drawn before. The engine and the seed
// sequence are defined to the bit by the C++ standard; the transforms are our
// own, so that the samples do not depend on a standard library's distribution
// code (they do use the C library's log, sqrt, cos and sin).
#ifndef MODESPLIT_TOOLS_CALIBRATION_SAMPLING_H
#define MODESPLIT_TOOLS_CALIBRATION_SAMPLING_H

#include <cstdint>
#include <string>
#include <vector>

namespace calibration {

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

// Sample `index` of d at size n: x is resized to n and overwritten.
void fill_sample(const Distribution& d, int n, int index, uint64_t seed, std::vector<double>& x);

// The unimodal distributions whose false-cut rates set the safe thresholds.
std::vector<Distribution> unimodal_distributions();
// Two-group normal mixtures: 2, 3, 4 and 6 SD apart, shares 50/50 and 80/20.
std::vector<Distribution> mixture_distributions();
// round(z*k) for k = 1, 2, 5, 10, 100, as it is and with two jitters.
std::vector<Distribution> rounded_distributions();

}  // namespace calibration

#endif  // MODESPLIT_TOOLS_CALIBRATION_SAMPLING_H
