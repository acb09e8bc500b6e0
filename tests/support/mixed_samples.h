// Seeded samples of mixed kinds for the differential tests against the
// library or its straight transcription: one mode, two groups, flat, heavy
// ties, a wide range of magnitudes, signed zeros, and ordinary values among
// NaN and infinities.
#ifndef MODESPLIT_TESTS_SUPPORT_MIXED_SAMPLES_H
#define MODESPLIT_TESTS_SUPPORT_MIXED_SAMPLES_H

#include <cmath>
#include <random>
#include <vector>

#include "support/bit_exact.h"

namespace modesplit {
namespace test_support {

enum class SampleKind {
  kNormal,
  kTwoGroups,            // normal, each value shifted by 6 or not at random
  kUniform,              // on [-5, 5)
  kFewIntegers,          // 0 .. 4: heavy ties
  kWideMagnitudes,       // +-10^u, u uniform on [-5, 5)
  kSpecialsAmongNormal,  // one in 8 a NaN, an infinity or a zero of either sign
  kInterleavedGroups,    // normal, every other value shifted by 4
  kDigits,               // 0 .. 9
  kLogNormal,            // exp(2 * normal)
  kSignedZeros,          // mostly zeros of both signs, a few normal values
  kTinyAndHuge,          // 1e-300 * normal, every fifth value near 1e300, and
                         // NaN, +Inf, -Inf first when N > 3
};

// The kinds whose number the Octave cross-check carries, in that order.
constexpr SampleKind kModuleKinds[] = {
    SampleKind::kNormal,      SampleKind::kTwoGroups,      SampleKind::kUniform,
    SampleKind::kFewIntegers, SampleKind::kWideMagnitudes, SampleKind::kSpecialsAmongNormal};
constexpr int kSampleKinds = static_cast<int>(sizeof kModuleKinds / sizeof kModuleKinds[0]);

inline std::vector<double> mixed_sample(std::mt19937_64& rng, SampleKind kind, int n) {
  std::normal_distribution<double> normal;
  std::uniform_real_distribution<double> uniform(-5, 5);
  std::uniform_int_distribution<int> digit(0, 9);
  std::vector<double> x(static_cast<size_t>(n > 0 ? n : 0));
  for (size_t i = 0; i < x.size(); i++) {
    double& v = x[i];
    switch (kind) {
      case SampleKind::kNormal:
        v = normal(rng);
        break;
      case SampleKind::kTwoGroups:
        v = normal(rng) + (rng() % 2 ? 6.0 : 0.0);
        break;
      case SampleKind::kUniform:
        v = uniform(rng);
        break;
      case SampleKind::kFewIntegers:
        v = static_cast<double>(rng() % 5);
        break;
      case SampleKind::kWideMagnitudes:
        v = std::pow(10.0, uniform(rng)) * (rng() % 2 ? 1 : -1);
        break;
      case SampleKind::kSpecialsAmongNormal: {
        const double specials[] = {kNaN, kInf, -kInf, 0.0, -0.0};
        v = rng() % 8 == 0 ? specials[rng() % 5] : normal(rng);
        break;
      }
      case SampleKind::kInterleavedGroups:
        v = normal(rng) + (i % 2 ? 4.0 : 0.0);
        break;
      case SampleKind::kDigits:
        v = digit(rng);
        break;
      case SampleKind::kLogNormal:
        v = std::exp(2 * normal(rng));
        break;
      case SampleKind::kSignedZeros:
        v = (digit(rng) < 5 ? -0.0 : 0.0) + (digit(rng) == 0 ? normal(rng) : 0.0);
        break;
      case SampleKind::kTinyAndHuge:
        v = normal(rng) * 1e-300 + (i % 5 == 0 ? 1e300 : 0.0);
        break;
    }
  }
  if (kind == SampleKind::kTinyAndHuge && n > 3) {
    x[0] = kNaN;
    x[1] = kInf;
    x[2] = -kInf;
  }
  return x;
}

}  // namespace test_support
}  // namespace modesplit

#endif  // MODESPLIT_TESTS_SUPPORT_MIXED_SAMPLES_H
