// Seeded samples of mixed kinds for the differential tests of the modules
// against the library: one mode, two groups, flat, heavy ties, a wide range
// of magnitudes, and ordinary values among NaN, infinities and signed zeros.
#ifndef MODESPLIT_TESTS_GATEWAY_MIXED_SAMPLES_H
#define MODESPLIT_TESTS_GATEWAY_MIXED_SAMPLES_H

#include <cmath>
#include <limits>
#include <random>
#include <vector>

namespace modesplit {
namespace test_support {

constexpr int kSampleKinds = 6;

inline std::vector<double> mixed_sample(std::mt19937_64& rng, int kind, int n) {
  constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
  constexpr double kInf = std::numeric_limits<double>::infinity();
  std::normal_distribution<double> normal;
  std::uniform_real_distribution<double> uniform(-5, 5);
  std::vector<double> x(static_cast<size_t>(n > 0 ? n : 0));
  for (double& v : x) {
    switch (kind) {
      case 0:
        v = normal(rng);
        break;
      case 1:
        v = normal(rng) + (rng() % 2 ? 6.0 : 0.0);
        break;
      case 2:
        v = uniform(rng);
        break;
      case 3:
        v = static_cast<double>(rng() % 5);
        break;
      case 4:
        v = std::pow(10.0, uniform(rng)) * (rng() % 2 ? 1 : -1);
        break;
      default: {
        const double specials[] = {kNaN, kInf, -kInf, 0.0, -0.0};
        v = rng() % 8 == 0 ? specials[rng() % 5] : normal(rng);
      }
    }
  }
  return x;
}

}  // namespace test_support
}  // namespace modesplit

#endif  // MODESPLIT_TESTS_GATEWAY_MIXED_SAMPLES_H
