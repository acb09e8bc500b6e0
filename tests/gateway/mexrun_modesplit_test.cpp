// mexrun with modesplit.mexa64, the way the README runs the main job.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "modesplit/modesplit.h"
#include "support/bit_exact.h"
#include "support/mixed_samples.h"
#include "support/process.h"
#include "support/sanitizers.h"

namespace {

using modesplit::test_support::bits;
using modesplit::test_support::run_process;
using modesplit::test_support::scratch_dir;

std::vector<double> numbers_in(const std::string& path) {
  std::ifstream in(path);
  std::vector<double> x;
  for (double v; in >> v;)
    x.push_back(v);
  return x;
}

// As mexrun prints a double: 17 significant digits.
std::string printed(double v) {
  char text[40];
  std::snprintf(text, sizeof text, "%.17g\n", v);
  return text;
}

TEST(MexrunModesplit, ExampleSampleGivesTheLibrarysCut) {
  const std::vector<double> x = numbers_in(EXAMPLE_SAMPLE_PATH);
  ASSERT_GT(x.size(), 100u);
  double cut = 0;
  ASSERT_EQ(1, modesplit::modesplit(static_cast<int>(x.size()), &cut, x.data(), 1.0));
  char hex[32];
  std::snprintf(hex, sizeof hex, "%016llx\n", static_cast<unsigned long long>(bits(cut)));

  const auto plain = run_process(MEXRUN_PATH, {MODESPLIT_MEX_PATH, EXAMPLE_SAMPLE_PATH, "1.0"});
  EXPECT_EQ(0, plain.exit_code) << plain.err;
  EXPECT_EQ(printed(cut), plain.out);
  const auto in_hex =
      run_process(MEXRUN_PATH, {"--hex", MODESPLIT_MEX_PATH, EXAMPLE_SAMPLE_PATH, "1"});
  EXPECT_EQ(hex, in_hex.out);
  // The same sample stored as single precision is another sample, but one
  // that the module reads exactly as the library would see it converted.
  std::vector<double> narrowed;
  for (const double v : x)
    narrowed.push_back(static_cast<float>(v));
  double narrowed_cut = 0;
  modesplit::modesplit(static_cast<int>(narrowed.size()), &narrowed_cut, narrowed.data(), 1.0);
  const auto single = run_process(
      MEXRUN_PATH, {MODESPLIT_MEX_PATH, std::string("single:") + EXAMPLE_SAMPLE_PATH, "1"});
  EXPECT_EQ(printed(narrowed_cut), single.out);
}

TEST(MexrunModesplit, ErrorsAndOutputCounts) {
  struct Row {
    std::vector<std::string> args;
    int exit_code;
    std::string out;
    std::string err;
  };
  const std::string worked = "1 2 3 4 5 6 7 8 20 21 22 23 24 25 26 27";
  const std::string negative = "-29 -28 -27 -26 -25 -24 -23 -22 -10 -9 -8 -7 -6 -5 -4 -3";
  const Row rows[] = {
      {{MODESPLIT_MEX_PATH, worked, "1.25"}, 0, "14\n", ""},
      {{MODESPLIT_MEX_PATH, worked, "0 9 9"}, 0, "4.5\n", ""},
      {{"-n", "0", MODESPLIT_MEX_PATH, worked, "1"}, 0, "14\n", ""},
      {{MODESPLIT_MEX_PATH, "int8:" + worked, "uint8:1"}, 0, "14\n", ""},
      // Each signed class keeps its sign, as doubles do.
      {{MODESPLIT_MEX_PATH, negative, "1.0"}, 0, "-16\n", ""},
      {{MODESPLIT_MEX_PATH, "int8:" + negative, "1.0"}, 0, "-16\n", ""},
      {{MODESPLIT_MEX_PATH, "int16:" + negative, "1.0"}, 0, "-16\n", ""},
      {{MODESPLIT_MEX_PATH, "int32:" + negative, "1.0"}, 0, "-16\n", ""},
      {{MODESPLIT_MEX_PATH, "int64:" + negative, "1.0"}, 0, "-16\n", ""},
      {{MODESPLIT_MEX_PATH, "7", "1"}, 0, "0\n", ""},
      {{"-n", "2", MODESPLIT_MEX_PATH, worked, "1"}, 1, "", "mexrun: error: Too many outputs.\n"},
      {{MODESPLIT_MEX_PATH, worked}, 1, "", "mexrun: error: Incorrect number of inputs\n"},
      {{MODESPLIT_MEX_PATH, "1;2;3", "1"}, 1, "", "mexrun: error: Incorrect size of input: X\n"},
      {{MODESPLIT_MEX_PATH, "[]", "1"}, 1, "", "mexrun: error: Incorrect size of input: X\n"},
      {{MODESPLIT_MEX_PATH, "logical:1 0", "1"},
       1,
       "",
       "mexrun: error: modesplit:xNotNumeric: Input X must be numeric.\n"},
      {{MODESPLIT_MEX_PATH, worked, "[]"},
       1,
       "",
       "mexrun: error: modesplit:thresholdEmpty: Input threshold must have at least one "
       "element.\n"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(::testing::PrintToString(r.args));
    const auto result = run_process(MEXRUN_PATH, r.args);
    EXPECT_EQ(r.exit_code, result.exit_code) << result.err;
    EXPECT_EQ(r.out, result.out);
    EXPECT_EQ(r.err, result.err);
  }
}

using modesplit::test_support::kSanitized;

// 10^7 values under a cap on mexrun's address space, in a child process:
// this used to abort (std::bad_alloc, exit status 134) at every cap from
// 100 MB to 1.5 GB. Now memory that runs out while the file is read, or in
// the call, ends in "Out of memory." and exit status 3; with room for the
// 80 MB array and the call's 480 MB of work memory, the cut comes out.
TEST(MexrunModesplit, TenMillionValuesUnderACap) {
  if (kSanitized) GTEST_SKIP() << "the sanitizers reserve more address space than any cap here";
  constexpr int kN = 10000000;
  constexpr rlim_t kMiB = rlim_t{1} << 20;
  const unsigned seed = 1313;
  SCOPED_TRACE("seed " + std::to_string(seed));
  // Two groups in whole thousandths: short lines (60 MB of text), exact values.
  std::mt19937_64 rng(seed);
  std::vector<double> x = modesplit::test_support::mixed_sample(
      rng, modesplit::test_support::SampleKind::kTwoGroups, kN);
  const std::string path = scratch_dir() + "ten_million.txt";
  std::FILE* out = std::fopen(path.c_str(), "w");
  ASSERT_NE(nullptr, out);
  for (double& v : x) {
    v = std::round(v * 1000);
    std::fprintf(out, "%.0f\n", v);
  }
  ASSERT_EQ(0, std::fclose(out));
  double cut = 0;
  modesplit::modesplit(kN, &cut, x.data(), 1.0);
  x = std::vector<double>();

  struct Row {
    rlim_t cap;
    int exit_code;
    std::string out;
    std::string err;
  };
  const Row rows[] = {
      {100 * kMiB, 3, "", "mexrun: Out of memory.\n"},         // the array does not fit
      {400 * kMiB, 3, "", "mexrun: error: Out of memory.\n"},  // the call's work does not
      {1536 * kMiB, 0, printed(cut), ""},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE("cap " + std::to_string(r.cap / kMiB) + " MiB");
    const auto result = run_process(MEXRUN_PATH, {MODESPLIT_MEX_PATH, path, "1.0"}, r.cap);
    EXPECT_EQ(r.exit_code, result.exit_code) << result.err;
    EXPECT_EQ(r.out, result.out);
    EXPECT_EQ(r.err, result.err);
  }
  std::remove(path.c_str());
}

}  // namespace
