// Writes seeded samples of mixed kinds with the library's cut points, for
// the Octave tests to compare bit for bit with the modules' answers.
//
//   modesplit_reference FILE [SEED [COUNT]]
//
// FILE gets COUNT records, in this machine's byte order: int32 kind, int32 N,
// double threshold, double cut point, then the N sample values.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <random>
#include <vector>

#include "modesplit/modesplit.h"
#include "support/mixed_samples.h"

namespace {

constexpr unsigned kDefaultSeed = 4242;
constexpr int kDefaultCount = 300;
constexpr int kMaxN = 2000;

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: modesplit_reference FILE [SEED [COUNT]]\n");
    return 2;
  }
  const unsigned seed =
      argc > 2 ? static_cast<unsigned>(std::strtoul(argv[2], nullptr, 10)) : kDefaultSeed;
  const int count = argc > 3 ? std::atoi(argv[3]) : kDefaultCount;
  FILE* out = std::fopen(argv[1], "wb");
  if (out == nullptr) {
    std::perror(argv[1]);
    return 1;
  }
  std::mt19937_64 rng(seed);
  for (int c = 0; c < count; c++) {
    const int32_t kind = c % modesplit::test_support::kSampleKinds;
    // Mostly small samples, where every window of the list matters, and a
    // few up to kMaxN.
    const int32_t n = static_cast<int32_t>(c % 10 == 9 ? rng() % kMaxN : rng() % 130);
    const std::vector<double> x =
        modesplit::test_support::mixed_sample(rng, modesplit::test_support::kModuleKinds[kind], n);
    const double threshold = c % 25 == 24 ? std::numeric_limits<double>::quiet_NaN()
                                          : std::uniform_real_distribution<double>(-0.2, 2.0)(rng);
    double cut = -1;
    modesplit::modesplit(n, &cut, x.data(), threshold);
    std::fwrite(&kind, sizeof kind, 1, out);
    std::fwrite(&n, sizeof n, 1, out);
    std::fwrite(&threshold, sizeof threshold, 1, out);
    std::fwrite(&cut, sizeof cut, 1, out);
    std::fwrite(x.data(), sizeof(double), x.size(), out);
  }
  if (std::fclose(out) != 0) {
    std::perror(argv[1]);
    return 1;
  }
  std::printf("modesplit_reference: seed %u, %d samples\n", seed, count);
  return 0;
}
