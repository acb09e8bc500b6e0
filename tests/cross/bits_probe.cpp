// cross_bits_probe: the library's answers to a stream of samples, each
// double printed exactly (%a), for comparing one build's bits with
// another's (cross_bits.py). Built in every build with tests, so that a
// native build has the program a cross-build is compared with.
//
//   cross_bits_probe FILE
//
// FILE holds records of a little-endian int32 count n >= 0 and n float64
// values. For each sample one line: the statistic and its cut point
// (modesplit_statistic), its p-value under both nulls, the cut at threshold
// 1 with its window and left count (modesplit), and a digest of the bits of
// the up-down and down-up fits of the values as given (isotonic_updown,
// isotonic_downup). Then one line for each N of the samples: the threshold
// at a few levels under both nulls (modesplit_threshold).
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <set>
#include <vector>

#include "isotonic/isotonic.h"
#include "modesplit/modesplit.h"
#include "modesplit/significance.h"

namespace {

// FNV-1a over the bits of the values: equal digests for equal bits, every
// NaN taken as one (which NaN an operation on two NaNs gives is not fixed,
// and x86-64 and aarch64 make default NaNs of different signs).
std::uint64_t digest(const std::vector<double>& values) {
  std::uint64_t h = 14695981039346656037ull;
  for (double v : values) {
    std::uint64_t bits;
    const double canonical = std::isnan(v) ? std::numeric_limits<double>::quiet_NaN() : v;
    std::memcpy(&bits, &canonical, sizeof bits);
    for (int k = 0; k < 8; k++) {
      h ^= (bits >> (8 * k)) & 0xff;
      h *= 1099511628211ull;
    }
  }
  return h;
}

void sample_line(const std::vector<double>& x) {
  using modesplit::Null;
  const int n = static_cast<int>(x.size());
  double cut_at_statistic = 0;
  const double statistic =
      modesplit::modesplit_statistic(n, &cut_at_statistic, x.data(), modesplit::kDefaultMinSize);
  double cut = 0;
  int window = 0, left_count = 0;
  const int found = modesplit::modesplit(n, &cut, &window, &left_count, x.data(), 1.0,
                                         modesplit::kDefaultMinSize);
  const std::vector<double> weights(x.size(), 1.0);
  std::vector<double> up(x.size()), down(x.size());
  // A sample with a NaN has no fit to compare.
  bool finite = true;
  for (double v : x)
    finite = finite && !std::isnan(v);
  if (finite && n > 0) {
    modesplit::isotonic_updown(n, up.data(), x.data(), weights.data());
    modesplit::isotonic_downup(n, down.data(), x.data(), weights.data());
  }
  std::printf("%a %a %a %a %d %a %d %d %016llx %016llx\n", statistic, cut_at_statistic,
              modesplit::modesplit_pvalue(n, statistic, Null::kUniform),
              modesplit::modesplit_pvalue(n, statistic, Null::kConservative), found, cut, window,
              left_count, static_cast<unsigned long long>(digest(up)),
              static_cast<unsigned long long>(digest(down)));
}

void threshold_line(int n) {
  std::printf("N %d", n);
  for (double alpha : {0.001, 0.01, 0.05, 0.1, 0.3})
    for (modesplit::Null null : {modesplit::Null::kUniform, modesplit::Null::kConservative})
      std::printf(" %a", modesplit::modesplit_threshold(n, alpha, null));
  std::printf("\n");
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fputs("usage: cross_bits_probe FILE\n", stderr);
    return 2;
  }
  std::FILE* in = std::fopen(argv[1], "rb");
  if (in == nullptr) {
    std::perror(argv[1]);
    return 2;
  }
  std::set<int> sizes;
  std::int32_t n = 0;
  while (std::fread(&n, sizeof n, 1, in) == 1) {
    std::vector<double> x(n < 0 ? 0 : static_cast<std::size_t>(n));
    if (n < 0 || std::fread(x.data(), sizeof(double), x.size(), in) != x.size()) {
      std::fprintf(stderr, "%s: a record ends early\n", argv[1]);
      return 2;
    }
    sample_line(x);
    sizes.insert(n);
  }
  std::fclose(in);
  for (int size : sizes)
    threshold_line(size);
  return 0;
}
