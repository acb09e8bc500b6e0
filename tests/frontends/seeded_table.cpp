// The library's own row of the front ends' table (seeded_table.py): for each
// case of the file, the cut at its threshold, the test at its level and the
// split into every mode, in the table's words.
//
//   seeded_table CASES   (the table on standard output)
#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

#include "modesplit/level_test_detail.h"
#include "modesplit/modes.h"
#include "modesplit/modesplit.h"

namespace {

// Prints the bit pattern as 16 hex digits after a space, so rows agree only when the doubles agree
// bit for bit: 1.0 gives 3ff0000000000000, and 0 and -0 differ.
void put_bits(double v) {
  std::uint64_t bits;
  std::memcpy(&bits, &v, sizeof bits);
  std::printf(" %016" PRIx64, bits);
}

// A count of 0 succeeds, since fread then returns 0, so an empty sample is a valid case.
bool read_all(std::FILE* in, void* out, std::size_t size, std::size_t count) {
  return std::fread(out, size, count, in) == count;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: seeded_table CASES\n");
    return 2;
  }
  std::FILE* in = std::fopen(argv[1], "rb");
  if (in == nullptr) {
    std::perror(argv[1]);
    return 1;
  }
  for (int k = 1;; k++) {
    std::int32_t n = 0, null_index = 0, ties_index = 0;
    double threshold = 0, alpha = 0;
    // The input has no case count: running out of data here ends the table normally, while running
    // out further on is an error.
    if (!read_all(in, &n, sizeof n, 1)) break;
    std::vector<double> x(static_cast<std::size_t>(n));
    // The order of these reads is the record's layout, in the machine's own byte order; the values
    // come last because n sizes them.
    if (!read_all(in, &threshold, sizeof threshold, 1) || !read_all(in, &alpha, sizeof alpha, 1) ||
        !read_all(in, &null_index, sizeof null_index, 1) ||
        !read_all(in, &ties_index, sizeof ties_index, 1) ||
        !read_all(in, x.data(), sizeof(double), x.size())) {
      std::fprintf(stderr, "seeded_table: %s ends within case %d\n", argv[1], k);
      return 1;
    }
    // The file names both choices by position, so reordering either library table changes what
    // existing cases mean.
    const auto& null = modesplit::detail::kNullDistributions[null_index];
    const modesplit::Ties ties = modesplit::detail::kTiesTreatments[ties_index].ties;
    double cut = 0;
    modesplit::modesplit(n, &cut, x.data(), threshold);
    modesplit::detail::LevelTestOptions options = {};
    options.alpha = alpha;
    options.null = &null;
    options.minsize = modesplit::kDefaultMinSize;
    options.threads = 1;
    options.ties = ties;
    const auto test = modesplit::detail::level_test(n, x.data(), options);
    modesplit::Modes modes;
    // The 0 is the limit on modes, here meaning no limit.
    modesplit::modesplit_modes(n, &modes, x.data(), alpha, null.null, modesplit::kDefaultMinSize, 0,
                               ties);
    std::vector<int> labels(x.size());
    modesplit::modesplit_mode_labels(n, labels.data(), x.data(), modes);

    std::printf("%d", k);
    for (const double v :
         {cut, test.statistic, test.pvalue, test.cutpoint, test.threshold, test.resolution})
      put_bits(v);
    // Bars separate the two variable-length lists; a sample without cut points leaves them
    // adjacent, as " | |".
    std::printf(" |");
    for (const double v : modes.cutpoints)
      put_bits(v);
    std::printf(" |");
    for (const int label : labels)
      std::printf(" %d", label);
    std::printf("\n");
  }
  std::fclose(in);
  return 0;
}
