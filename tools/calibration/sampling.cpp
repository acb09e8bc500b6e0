/*
 * Draws the calibration samples with hand-written transforms over a 64-bit Mersenne Twister, and
 * lists the distributions to draw from. fill_sample builds a fresh generator for the sample and
 * calls draw once per value, front to back; draw turns uniforms into one value of the requested
 * kind. How many engine outputs a value takes depends on the kind, so changing a transform or the
 * order of its calls changes the later values of that sample too.
 */
#include "sampling.h"

#include <algorithm>
#include <cmath>
#include <random>

#include "text.h"

namespace calibration {

namespace {

class Rng {
 public:
  Rng(uint64_t seed, int distribution, int n, int index) {
    // Both halves of the 64-bit seed go in, so seeds that differ only above bit 31 still count as
    // different.
    std::seed_seq seq{static_cast<uint32_t>(seed), static_cast<uint32_t>(seed >> 32),
                      static_cast<uint32_t>(distribution), static_cast<uint32_t>(n),
                      static_cast<uint32_t>(index)};
    engine_.seed(seq);
  }
  // On [0, 1), in steps of 2^-53.
  double uniform() { return static_cast<double>(engine_() >> 11) * 0x1p-53; }
  // On (0, 1): safe to take the logarithm of.
  double open_uniform() { return (static_cast<double>(engine_() >> 11) + 0.5) * 0x1p-53; }
  // Box-Muller: two independent normals from two uniforms; the second is kept.
  double normal() {
    if (has_spare_) {
      has_spare_ = false;
      return spare_;
    }
    const double r = std::sqrt(-2.0 * std::log(open_uniform()));
    const double angle = 2.0 * M_PI * uniform();
    spare_ = r * std::sin(angle);
    has_spare_ = true;
    return r * std::cos(angle);
  }

 private:
  std::mt19937_64 engine_;
  double spare_ = 0;
  bool has_spare_ = false;
};

double draw(const Distribution& d, Rng& rng) {
  switch (d.kind) {
    case Kind::kNormal:
      return rng.normal();
    case Kind::kUniform:
      return rng.uniform();
    case Kind::kLaplace: {
      const double u = rng.open_uniform();
      // Inverse distribution function at unit scale: u = 0.25 gives log 0.5 = -0.69 and u = 0.75
      // gives +0.69.
      return u < 0.5 ? std::log(2.0 * u) : -std::log(2.0 * (1.0 - u));
    }
    case Kind::kStudentT3: {
      const double z = rng.normal();
      double chi2 = 0;
      for (int k = 0; k < 3; ++k) {
        const double g = rng.normal();
        chi2 += g * g;
      }
      // Four normals in all, so the pair kept by normal() is used up and the next value starts
      // without a spare.
      return z / std::sqrt(chi2 / 3.0);
    }
    case Kind::kExponential:
      return -std::log(rng.open_uniform());
    case Kind::kBeta22: {
      // The median of three uniforms has the Beta(2, 2) distribution.
      const double u = rng.uniform(), v = rng.uniform(), w = rng.uniform();
      return std::max(std::min(u, v), std::min(std::max(u, v), w));
    }
    case Kind::kMixture: {
      // With b = 0.8, about 80% of the draws stay at mean 0 and the rest move to a.
      const bool second = rng.uniform() >= d.b;
      return rng.normal() + (second ? d.a : 0.0);
    }
    case Kind::kRounded: {
      // round() as MATLAB's: halves away from zero. The jitter, when any, is
      // uniform on (-b/2, b/2), in units of the data's resolution (1).
      const double value = std::round(rng.normal() * d.a);
      return d.b > 0 ? value + (rng.uniform() - 0.5) * d.b : value;
    }
  }
  return 0;
}

}  // namespace

void fill_sample(const Distribution& d, int n, int index, uint64_t seed, std::vector<double>& x) {
  Rng rng(seed, d.id, n, index);
  x.resize(static_cast<size_t>(n));
  for (double& v : x)
    v = draw(d, rng);
}

std::vector<Distribution> unimodal_distributions() {
  return {{"normal", 1, Kind::kNormal},           {"uniform", 2, Kind::kUniform},
          {"Laplace", 3, Kind::kLaplace},         {"Student t3", 4, Kind::kStudentT3},
          {"exponential", 5, Kind::kExponential}, {"Beta(2,2)", 6, Kind::kBeta22}};
}

std::vector<Distribution> mixture_distributions() {
  std::vector<Distribution> out;
  const double separations[] = {2, 3, 4, 6};
  const double shares[] = {0.5, 0.8};
  for (double sep : separations) {
    for (double share : shares) {
      // Separation 3 with share 0.8 gives 100 + 30 + 1 = 131; the ids run from 120 to 161, clear
      // of the unimodal 1 to 6 and the rounded ones from 210 on.
      const int id = 100 + static_cast<int>(sep) * 10 + (share == 0.5 ? 0 : 1);
      const std::string name = "mixture " + fixed(sep, 0) + " SD " + fixed(share * 100, 0) + "/" +
                               fixed(100 - share * 100, 0);
      out.push_back({name, id, Kind::kMixture, sep, share});
    }
  }
  return out;
}

std::vector<Distribution> rounded_distributions() {
  std::vector<Distribution> out;
  const int scales[] = {1, 2, 5, 10, 100};
  // No jitter; jitter over the whole resolution cell; jitter over a tenth of it.
  const double jitters[] = {0, 1, 0.1};
  for (int k : scales) {
    for (double jitter : jitters) {
      std::string name = "round(z*" + std::to_string(k) + ")";
      if (jitter == 1) name += " + U(-0.5,0.5)";
      if (jitter == 0.1) name += " + U(-0.05,0.05)";
      // k = 10 with jitter 0.1 gives 200 + 100 + 2 = 302; the factor 10 leaves room for the three
      // jitters of each scale.
      const int id = 200 + k * 10 + (jitter == 0 ? 0 : jitter == 1 ? 1 : 2);
      out.push_back({name, id, Kind::kRounded, static_cast<double>(k), jitter});
    }
  }
  return out;
}

}  // namespace calibration
