// modesplit.mexa64 as a host sees it: loaded from its file by our host and
// called through mexFunction, never compiled into the test. The cross-build
// for Windows runs it over modesplit.mexw64 under Wine, without the cases
// that need Linux (address-space limits).
#include <gtest/gtest.h>
#if !defined(_WIN32)
#include <malloc.h>
#endif

#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "mexhost/host.h"
#include "modesplit/modesplit.h"
#include "support/bit_exact.h"
#include "support/host_args.h"
#include "support/mixed_samples.h"
#include "support/sanitizers.h"
#if !defined(_WIN32)
#include "support/address_space.h"
#endif

namespace {

using modesplit::mexhost::ArrayPtr;
using modesplit::mexhost::CallResult;
using modesplit::mexhost::Module;
using modesplit::test_support::Arg;
using modesplit::test_support::as;
using modesplit::test_support::bits;
using modesplit::test_support::build;
using modesplit::test_support::complex;
using modesplit::test_support::kInf;
using modesplit::test_support::kModuleKinds;
using modesplit::test_support::kNaN;
using modesplit::test_support::kSampleKinds;
using modesplit::test_support::mixed_sample;
using modesplit::test_support::row;
using modesplit::test_support::shaped;
using modesplit::test_support::sparse;

// The sample of the worked example: 1..8 and 20..27, whose whole-sample
// statistic is exactly 1.25.
const std::vector<double> kWorked = {1, 2, 3, 4, 5, 6, 7, 8, 20, 21, 22, 23, 24, 25, 26, 27};

// The reference that the module's answers are held against: the library called directly on
// doubles. The cut starts at -1 so that a call that stored nothing would not return an
// uninitialised value. An empty x is passed as length 0.
double native_cut(const std::vector<double>& x, double threshold) {
  double cut = -1;
  modesplit::modesplit(static_cast<int>(x.size()), &cut, x.data(), threshold);
  return cut;
}

// Loads the module once for the whole suite, so its tests run one after another on the same loaded
// copy, and state that one call left behind would be seen by the next.
class ModesplitModule : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    std::string error;
    // The suite owns the module through a raw static pointer from here on; TearDownTestSuite
    // deletes it. On failure the pointer is null and the error text is what the assertion prints.
    module_ = Module::open(MODESPLIT_MEX_PATH, &error).release();
    ASSERT_NE(nullptr, module_) << error;
  }
  static void TearDownTestSuite() {
    delete module_;
    module_ = nullptr;
  }

  static CallResult call(int nlhs, const std::vector<Arg>& args) {
    // Keeps the arrays alive until the call has returned, since inputs holds bare pointers.
    // Growing this vector moves the owning handles and not the arrays, so pointers taken earlier
    // in the loop stay valid.
    std::vector<ArrayPtr> owned;
    std::vector<const mxArray*> inputs;
    for (const Arg& a : args) {
      owned.push_back(build(a));
      inputs.push_back(owned.back().get());
    }
    return module_->call(nlhs, inputs);
  }

  // The cut point of a call that must succeed, checking the result's form.
  static double cut_of(const CallResult& result) {
    // An EXPECT, because gtest's ASSERT macros return without a value and cannot stand in a
    // function that returns a double. The guard below does the stopping instead.
    EXPECT_TRUE(result.ok) << result.identifier << ": " << result.message;
    if (!result.ok || result.outputs.size() != 1 || result.outputs[0] == nullptr) {
      ADD_FAILURE() << "no result in slot 0";
      // The failure is already recorded, so the value returned only has to let the caller's
      // comparison go on without touching a missing output.
      return kNaN;
    }
    const mxArray* out = result.outputs[0].get();
    EXPECT_EQ(mxDOUBLE_CLASS, mxGetClassID(out));
    EXPECT_FALSE(mxIsComplex(out));
    EXPECT_FALSE(mxIsSparse(out));
    // Two dimensions and one element together mean 1x1, which is also what makes reading the first
    // double below valid.
    EXPECT_EQ(2, mxGetNumberOfDimensions_700(out));
    EXPECT_EQ(1u, mxGetNumberOfElements(out));
    return *mxGetPr(out);
  }

  static Module* module_;
};
Module* ModesplitModule::module_ = nullptr;

TEST_F(ModesplitModule, ArgumentErrorsInTheirOrder) {
  const Arg x = row(kWorked);
  const Arg t = row({1.0});
  struct Row {
    const char* name;
    int nlhs;
    std::vector<Arg> args;
    const char* identifier;  // "" for the errors without one
    const char* message;
  };
  const Row rows[] = {
      {"no input", 1, {}, "", "Incorrect number of inputs"},
      {"one input", 1, {x}, "", "Incorrect number of inputs"},
      {"three inputs", 1, {x, t, t}, "", "Incorrect number of inputs"},
      {"one input, two outputs", 2, {x}, "", "Incorrect number of inputs"},
      {"two outputs", 2, {x, t}, "", "Too many outputs."},
      {"two outputs, bad X", 2, {shaped({1, 3, 2}), t}, "", "Too many outputs."},
      {"1xNx2", 1, {shaped({1, 3, 2}), t}, "", "Incorrect number of dimensions in input: X"},
      {"1x1x0", 1, {shaped({1, 1, 0}), t}, "", "Incorrect number of dimensions in input: X"},
      // The count of dimensions before the first size.
      {"2x3x2", 1, {shaped({2, 3, 2}), t}, "", "Incorrect number of dimensions in input: X"},
      {"column", 1, {shaped({3, 1}, {1, 2, 3}), t}, "", "Incorrect size of input: X"},
      {"0x0", 1, {shaped({0, 0}), t}, "", "Incorrect size of input: X"},
      {"2x8", 1, {shaped({2, 8}, kWorked), t}, "", "Incorrect size of input: X"},
      // The shape of X is checked before its class and before the threshold.
      {"char column", 1, {as(mxCHAR_CLASS, shaped({3, 1})), t}, "", "Incorrect size of input: X"},
      {"1xNx2, empty threshold",
       1,
       {shaped({1, 3, 2}), shaped({0, 0})},
       "",
       "Incorrect number of dimensions in input: X"},
      // What X and the threshold must be before any value is read.
      {"char X",
       1,
       {as(mxCHAR_CLASS, row({49, 50, 51})), t},
       "modesplit:xNotNumeric",
       "Input X must be numeric."},
      {"logical X",
       1,
       {as(mxLOGICAL_CLASS, row({1, 0, 1})), t},
       "modesplit:xNotNumeric",
       "Input X must be numeric."},
      {"sparse X",
       1,
       {sparse(row({1, 2, 3})), t},
       "modesplit:xSparse",
       "Input X must be full, not sparse."},
      {"sparse complex X",
       1,
       {complex(sparse(row({1, 2, 3}))), t},
       "modesplit:xSparse",
       "Input X must be full, not sparse."},
      {"complex X",
       1,
       {complex(row(kWorked)), t},
       "modesplit:xComplex",
       "Input X must be real, not complex."},
      {"complex int16 X",
       1,
       {complex(as(mxINT16_CLASS, row({1, 2}))), t},
       "modesplit:xComplex",
       "Input X must be real, not complex."},
      {"X refused before the threshold",
       1,
       {as(mxCHAR_CLASS, row({49})), shaped({0, 0})},
       "modesplit:xNotNumeric",
       "Input X must be numeric."},
      {"char threshold",
       1,
       {x, as(mxCHAR_CLASS, row({49}))},
       "modesplit:thresholdNotNumeric",
       "Input threshold must be numeric."},
      {"logical threshold",
       1,
       {x, as(mxLOGICAL_CLASS, row({1}))},
       "modesplit:thresholdNotNumeric",
       "Input threshold must be numeric."},
      {"sparse threshold",
       1,
       {x, sparse(row({1}))},
       "modesplit:thresholdSparse",
       "Input threshold must be full, not sparse."},
      {"complex threshold",
       1,
       {x, complex(row({1.0}))},
       "modesplit:thresholdComplex",
       "Input threshold must be real, not complex."},
      {"complex empty threshold",
       1,
       {x, complex(shaped({0, 0}))},
       "modesplit:thresholdComplex",
       "Input threshold must be real, not complex."},
      {"0x0 threshold",
       1,
       {x, shaped({0, 0})},
       "modesplit:thresholdEmpty",
       "Input threshold must have at least one element."},
      {"1x0 int8 threshold",
       1,
       {x, as(mxINT8_CLASS, shaped({1, 0}))},
       "modesplit:thresholdEmpty",
       "Input threshold must have at least one element."},
      {"3x0x2 threshold",
       1,
       {x, shaped({3, 0, 2})},
       "modesplit:thresholdEmpty",
       "Input threshold must have at least one element."},
      // The longest X there is, 2^31 - 1 int8 values (untouched pages of
      // the host's calloc), passes to the threshold, never read.
      {"1x(2^31 - 1) X",
       1,
       {as(mxINT8_CLASS, shaped({1, INT_MAX})), shaped({0, 0})},
       "modesplit:thresholdEmpty",
       "Input threshold must have at least one element."},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    const CallResult result = call(r.nlhs, r.args);
    EXPECT_FALSE(result.ok);
    EXPECT_TRUE(result.outputs.empty());
    EXPECT_EQ(r.identifier, result.identifier);
    EXPECT_EQ(r.message, result.message);
  }
}

TEST_F(ModesplitModule, CutPoints) {
  struct Row {
    const char* name;
    int nlhs;
    Arg x;
    Arg threshold;
    double cut;
  };
  const Row rows[] = {
      // The worked example's threshold table.
      {"threshold 1.5", 1, row(kWorked), row({1.5}), 0},
      {"threshold 1.25 (equality passes)", 1, row(kWorked), row({1.25}), 14},
      {"threshold 1.0", 1, row(kWorked), row({1.0}), 14},
      {"threshold 0", 1, row(kWorked), row({0}), 4.5},
      {"threshold -1", 1, row(kWorked), row({-1}), 4.5},
      {"threshold NaN", 1, row(kWorked), row({kNaN}), 0},
      {"threshold inf", 1, row(kWorked), row({kInf}), 0},
      // A call with no output asked for still gets its result.
      {"0 outputs", 0, row(kWorked), row({1.0}), 14},
      {"1x0", 1, shaped({1, 0}), row({1.0}), 0},
      {"1x0, threshold -1", 1, shaped({1, 0}), row({-1}), 0},
      {"1x1", 1, row({5}), row({-1}), 0},
      {"two tight groups", 1, row({1, 1, 1, 1, 2, 2, 2, 2}), row({1.0}), 1.5},
      // Only the threshold's first element counts.
      {"1x3 threshold, first passes", 1, row(kWorked), row({1.0, 100, 100}), 14},
      {"1x3 threshold, first fails", 1, row(kWorked), row({1.5, 0, 0}), 0},
      {"3x1 threshold", 1, row(kWorked), shaped({3, 1}, {1.0, 100, 100}), 14},
      {"int8 threshold", 1, row(kWorked), as(mxINT8_CLASS, row({1})), 14},
      {"uint8 threshold", 1, row(kWorked), as(mxUINT8_CLASS, row({2})), 0},
      {"single threshold", 1, row(kWorked), as(mxSINGLE_CLASS, row({1.25})), 14},
      {"int64 1x3 threshold", 1, row(kWorked), as(mxINT64_CLASS, row({-1, 5, 5})), 4.5},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    EXPECT_EQ(bits(r.cut), bits(cut_of(call(r.nlhs, {r.x, r.threshold}))));
  }
}

// A threshold that reads like a level (above 0, below 0.5, cutting more
// than half of all uniform samples of N) warns; the cut is the same as
// without the warning. Level thresholds, 0 and below, and NaN do not warn.
TEST_F(ModesplitModule, ThresholdThatReadsLikeALevelWarns) {
  struct Row {
    double threshold;
    bool warns;
  };
  const Row rows[] = {{0.05, true}, {0.3, true}, {0.4999, true}, {0.5, false},
                      {1.0, false}, {0, false},  {-1, false},    {kNaN, false}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.threshold);
    const CallResult result = call(1, {row(kWorked), row({r.threshold})});
    EXPECT_EQ(bits(native_cut(kWorked, r.threshold)), bits(cut_of(result)));
    ASSERT_EQ(r.warns ? 1u : 0u, result.warnings.size());
    if (r.warns) {
      EXPECT_EQ("modesplit:lowThreshold", result.warnings[0].first);
      EXPECT_NE(std::string::npos, result.warnings[0].second.find("modesplit_test(X, 'Alpha'"));
    }
  }
  // At N = 10 the threshold of level 0.5 is 1/sqrt(10): 0.4 cuts fewer.
  const std::vector<double> ten(kWorked.begin(), kWorked.begin() + 10);
  EXPECT_TRUE(call(1, {row(ten), row({0.4})}).warnings.empty());
  EXPECT_EQ(1u, call(1, {row(ten), row({0.3})}).warnings.size());
}

// The module gets the sample in a narrow class and the library gets it as doubles; the two cuts
// must agree to the bit. The samples stay between -29 and 27, so even int8 holds each value
// exactly and no difference can be blamed on rounding.
TEST_F(ModesplitModule, EveryNumericClassOfXIsReadAsDouble) {
  const std::vector<mxClassID> every_class = {
      mxSINGLE_CLASS, mxINT8_CLASS,   mxUINT8_CLASS, mxINT16_CLASS,  mxUINT16_CLASS,
      mxINT32_CLASS,  mxUINT32_CLASS, mxINT64_CLASS, mxUINT64_CLASS, mxDOUBLE_CLASS};
  const std::vector<mxClassID> signed_classes = {mxSINGLE_CLASS, mxINT8_CLASS,  mxINT16_CLASS,
                                                 mxINT32_CLASS,  mxINT64_CLASS, mxDOUBLE_CLASS};
  // Values each class holds exactly, so that each must give the same bits
  // as the double sample; a gateway that read the class's bytes as doubles
  // (or read N doubles of N narrow elements) cannot, nor one that read a
  // signed class as its unsigned twin.
  const std::vector<double> tied = {3, 3, 3, 4, 4, 9, 9, 9, 10, 10, 10, 11, 1, 2, 12, 12, 0, 7};
  const std::vector<double> negative = {-29, -28, -27, -26, -25, -24, -23, -22,
                                        -10, -9,  -8,  -7,  -6,  -5,  -4,  -3};
  // Holds references, so the vectors named in the table must outlive it; they are locals of this
  // test or the constant above.
  const struct {
    const std::vector<double>& x;
    const std::vector<mxClassID>& classes;
  } samples[] = {{kWorked, every_class}, {tied, every_class}, {negative, signed_classes}};
  for (const auto& sample : samples) {
    const std::vector<double>& x = sample.x;
    // For the worked sample these two thresholds lead to different cuts, 14 and 4.5, so a gateway
    // that ignored the threshold would be caught.
    for (const double threshold : {1.0, 0.0}) {
      const double expected = native_cut(x, threshold);
      for (const mxClassID c : sample.classes) {
        SCOPED_TRACE("class " + std::to_string(c) + " threshold " + std::to_string(threshold));
        EXPECT_EQ(bits(expected), bits(cut_of(call(1, {as(c, row(x)), row({threshold})}))));
      }
    }
  }
  // Values beyond float and beyond 2^53 are rounded to the nearest double
  // once, on the way in.
  const std::vector<double> big = {1e10, 1e10 + 1, 1e10 + 2, 1e10 + 3,
                                   4e10, 4e10 + 1, 4e10 + 2, 4e10 + 3};
  // Only the 64-bit integer classes have room for 4e10, which is past 2^32. The eight values lie
  // below 2^53, so a double holds each one, but floats near 1e10 are 1024 apart: a conversion by
  // way of float would merge neighbours and shift the cut.
  for (const mxClassID c : {mxINT64_CLASS, mxUINT64_CLASS}) {
    SCOPED_TRACE("class " + std::to_string(c));
    EXPECT_EQ(bits(native_cut(big, 0.5)), bits(cut_of(call(1, {as(c, row(big)), row({0.5})}))));
  }
}

TEST_F(ModesplitModule, SameBitsAsTheLibrary) {
  const unsigned seed = 1771;
  // One generator feeds the length, the sample and the threshold of each case in turn. A failing
  // case is therefore repeated by running from the seed up to it, and an added or reordered draw
  // changes the cases that follow.
  std::mt19937_64 rng(seed);
  for (int c = 0; c < 300; c++) {
    const int kind = c % kSampleKinds;
    // Lengths run from 0 to 259, so an empty X, passed as 1x0, can be among the cases.
    const int n = static_cast<int>(rng() % 260);
    const std::vector<double> x = mixed_sample(rng, kModuleKinds[kind], n);
    const double threshold = std::uniform_real_distribution<double>(-0.2, 2.0)(rng);
    SCOPED_TRACE("seed " + std::to_string(seed) + " case " + std::to_string(c) + " kind " +
                 std::to_string(kind) + " N " + std::to_string(n));
    EXPECT_EQ(bits(native_cut(x, threshold)), bits(cut_of(call(1, {row(x), row({threshold})}))));
  }
}

// The answers to match come from the module itself, called from one thread before the others
// start. Samples of 1500 to 2200 values differ from thread to thread, so work memory shared
// between calls would tend to show up as a wrong cut.
TEST_F(ModesplitModule, ConcurrentCallsGiveTheSequentialResults) {
  constexpr int kThreads = 8;
  constexpr int kCallsPerThread = 12;
  const unsigned seed = 99;
  std::mt19937_64 rng(seed);
  std::vector<std::vector<double>> samples;
  std::vector<double> expected;
  for (int t = 0; t < kThreads; t++) {
    samples.push_back(mixed_sample(rng, kModuleKinds[t % kSampleKinds], 1500 + 100 * t));
    expected.push_back(cut_of(call(1, {row(samples.back()), row({0.8})})));
  }
  // Sized before the threads start and not resized while they run. Each thread appends only to its
  // own element, which is why no lock is needed.
  std::vector<std::vector<double>> seen(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; t++) {
    // The thread number is captured by value because the loop changes it while the threads run.
    // The rest is captured by reference, which holds because the threads are joined in this same
    // scope.
    threads.emplace_back([&, t] {
      // Each thread builds its own arrays; the host and the module share the
      // rest.
      const ArrayPtr x = build(row(samples[t]));
      const ArrayPtr threshold = build(row({0.8}));
      for (int k = 0; k < kCallsPerThread; k++) {
        const CallResult r = module_->call(1, {x.get(), threshold.get()});
        // A failed call is recorded as -1 and not asserted here, where there would be no output to
        // read; the comparison waits until the threads have ended.
        seen[t].push_back(r.ok ? *mxGetPr(r.outputs[0].get()) : -1.0);
      }
    });
  }
  for (std::thread& th : threads)
    th.join();
  for (int t = 0; t < kThreads; t++) {
    SCOPED_TRACE("seed " + std::to_string(seed) + " thread " + std::to_string(t));
    // Without this check a thread that recorded too few cuts would pass, since the loop below
    // looks only at what is there.
    ASSERT_EQ(static_cast<size_t>(kCallsPerThread), seen[t].size());
    for (const double cut : seen[t])
      EXPECT_EQ(bits(expected[t]), bits(cut));
  }
}

// The host may unload the module between calls; the module, with its own
// C++ runtime inside, must load and answer again.
TEST(ModesplitModuleFile, LoadsAgainAfterUnloading) {
  for (int round = 0; round < 3; round++) {
    SCOPED_TRACE(round);
    std::string error;
    // The module is unloaded when this pointer goes out of scope at the end of the round. The
    // arrays and results are declared after it, so they are destroyed first.
    const std::unique_ptr<Module> module = Module::open(MODESPLIT_MEX_PATH, &error);
    ASSERT_NE(nullptr, module) << error;
    const ArrayPtr x = build(row(kWorked));
    const ArrayPtr threshold = build(row({1.0}));
    const CallResult result = module->call(1, {x.get(), threshold.get()});
    ASSERT_TRUE(result.ok) << result.message;
    EXPECT_EQ(14.0, *mxGetPr(result.outputs[0].get()));
    // Each round also takes the error path, so that a reloaded module is seen both to answer and
    // to refuse.
    const CallResult refused = module->call(1, {x.get()});
    EXPECT_EQ("Incorrect number of inputs", refused.message);
  }
}

#if !defined(_WIN32)
using modesplit::test_support::kSanitized;

// In a child process whose address space is capped just above what X needs,
// a call must end in "Out of memory." with no result, and hand back every
// byte it took. Returns the exit status for EXPECT_EXIT.
int out_of_memory_call(Module* module, mxClassID class_id) {
  constexpr int kN = 1 << 24;
  constexpr size_t kHeadroom = size_t{200} << 20;  // one N-double work array fits, two do not
  const int dims[2] = {1, kN};
  ArrayPtr x(mxCreateNumericArray_700(2, dims, class_id, mxREAL));
  const int one[2] = {1, 1};
  ArrayPtr threshold(mxCreateNumericArray_700(2, one, mxDOUBLE_CLASS, mxREAL));
  *mxGetPr(threshold.get()) = 1.0;

  if (const int failed = modesplit::test_support::cap_address_space(kHeadroom)) return failed;

  module->call(1, {x.get(), threshold.get()});  // the first failure may set up the runtime
  const struct mallinfo2 before = mallinfo2();
  const CallResult result = module->call(1, {x.get(), threshold.get()});
  const struct mallinfo2 after = mallinfo2();
  if (result.ok) return 12;
  if (result.message != "Out of memory." || !result.identifier.empty()) {
    std::fprintf(stderr, "got '%s: %s'\n", result.identifier.c_str(), result.message.c_str());
    return 13;
  }
  if (!result.outputs.empty()) return 14;
  if (after.uordblks != before.uordblks || after.hblkhd != before.hblkhd) {
    std::fprintf(stderr, "heap in use %zu -> %zu, mapped %zu -> %zu\n", before.uordblks,
                 after.uordblks, before.hblkhd, after.hblkhd);
    return 15;
  }
  return 0;
}

TEST_F(ModesplitModule, OutOfMemoryIsReportedAfterEverythingIsReleased) {
  if (kSanitized) GTEST_SKIP() << "the sanitizers' allocator aborts instead of failing";
  // double: the test's own work memory runs out; int8: the converted copy of
  // X fits and must be released when the test's work memory runs out.
  for (const mxClassID c : {mxDOUBLE_CLASS, mxINT8_CLASS}) {
    SCOPED_TRACE("class " + std::to_string(c));
    // The statement runs in a child process, so the cap does not reach the other tests. The empty
    // pattern accepts whatever the child printed.
    EXPECT_EXIT(std::exit(out_of_memory_call(module_, c)), ::testing::ExitedWithCode(0), "");
  }
}
#endif

}  // namespace
