// modesplit_test.mexa64 and modesplit_threshold.mexa64 as a host sees them:
// loaded from their files by our host and called through mexFunction. Their
// answers against the library's own functions, composed here as the help
// texts state them; their errors in the order of the help texts.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "mexhost/host.h"
#include "modesplit/level_test_detail.h"
#include "modesplit/modesplit.h"
#include "modesplit/null_simulation.h"
#include "modesplit/significance.h"
#include "support/bit_exact.h"
#include "support/host_args.h"
#include "support/mixed_samples.h"

namespace {

using modesplit::mexhost::ArrayPtr;
using modesplit::mexhost::CallResult;
using modesplit::mexhost::Module;
using modesplit::test_support::Arg;
using modesplit::test_support::as;
using modesplit::test_support::build;
using modesplit::test_support::complex;
using modesplit::test_support::identical;
using modesplit::test_support::kNaN;
using modesplit::test_support::mixed_sample;
using modesplit::test_support::row;
using modesplit::test_support::SampleKind;
using modesplit::test_support::shaped;
using modesplit::test_support::sparse;
using modesplit::test_support::text;

// Two runs of eight consecutive integers, 1 to 8 and 20 to 27, with no repeated value. The gap
// between 8 and 20 has its middle at (8 + 20) / 2 = 14, the cut that OutputsAsAskedFor expects
// with 8 values on its left.
const std::vector<double> kWorked = {1, 2, 3, 4, 5, 6, 7, 8, 20, 21, 22, 23, 24, 25, 26, 27};

Arg scalar(double v) {
  return row({v});
}

// The length is read before the vector is moved from; taken afterwards it could no longer be
// relied on to match the data handed over.
Arg column(std::vector<double> values) {
  const int n = static_cast<int>(values.size());
  return shaped({n, 1}, std::move(values));
}

// What modesplit_test gave, read back from its four outputs.
struct Answer {
  // answer() fills this by position, so the order of the members is part of its contract: swapping
  // two doubles here would still compile and would silently exchange two figures.
  bool h;
  double p, cut;
  double statistic, n, threshold, window, left_count;
  std::string source;
  // Compared with exactly 0 under 'Ties', 'keep', and with the resolution of level_test when ties
  // are spread.
  double resolution;
};

// The class and the count are checked because mxGetPr gives a plain pointer to double, which says
// nothing of the array behind it. A mismatch is recorded against the test that is running, whose
// trace names the case.
double number(const mxArray* a) {
  EXPECT_EQ(mxDOUBLE_CLASS, mxGetClassID(a));
  EXPECT_EQ(1u, mxGetNumberOfElements(a));
  return *mxGetPr(a);
}

// A missing field counts as a failure and yields NaN, so that answer() can still fill its
// remaining figures and report on them too.
double field(const mxArray* stats, const char* name) {
  const mxArray* value = mxGetField_700(stats, 0, name);
  EXPECT_NE(nullptr, value) << name;
  return value == nullptr ? kNaN : number(value);
}

// Loads the two modules once for the whole suite and shares them between the tests through static
// pointers. The tests go through call() or its two readers, answer() and threshold_of(), and leave
// the pointers as they are; the one direct use of test_ passes an array that an Arg cannot
// describe.
class LevelModules : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    std::string error;
    // release() hands ownership to the raw static pointer, so from here on TearDownTestSuite has
    // to delete it.
    test_ = Module::open(MODESPLIT_TEST_MEX_PATH, &error).release();
    ASSERT_NE(nullptr, test_) << error;
    threshold_ = Module::open(MODESPLIT_THRESHOLD_MEX_PATH, &error).release();
    ASSERT_NE(nullptr, threshold_) << error;
  }
  // Also right after a failed open: SetUpTestSuite returns at its first failed ASSERT, the
  // pointers not yet set are still null, and deleting null does nothing.
  static void TearDownTestSuite() {
    delete test_;
    delete threshold_;
    test_ = threshold_ = nullptr;
  }

  // Builds host arrays from the descriptions and passes them on as borrowed pointers. owned keeps
  // the arrays alive until the call is over; when it grows, the smart pointers move but the arrays
  // they point to stay put, so the addresses already in inputs remain valid.
  static CallResult call(const Module* module, int nlhs, const std::vector<Arg>& args) {
    std::vector<ArrayPtr> owned;
    std::vector<const mxArray*> inputs;
    for (const Arg& a : args) {
      owned.push_back(build(a));
      inputs.push_back(owned.back().get());
    }
    return module->call(nlhs, inputs);
  }

  // Asks for all four outputs and checks their form before reading them. The checks are EXPECT and
  // not ASSERT, because a fatal assertion can only be used in a function that returns void.
  static Answer answer(const std::vector<Arg>& args) {
    const CallResult r = call(test_, 4, args);
    EXPECT_TRUE(r.ok) << r.identifier << ": " << r.message;
    // Without this return the indexing below would run past the outputs of a failed call. The
    // value-initialised Answer has h false, zeros and an empty source.
    if (!r.ok || r.outputs.size() != 4) return Answer{};
    const mxArray* h = r.outputs[0].get();
    EXPECT_EQ(mxLOGICAL_CLASS, mxGetClassID(h));
    const mxArray* stats = r.outputs[3].get();
    EXPECT_EQ(mxSTRUCT_CLASS, mxGetClassID(stats));
    // The names are compared by position, so the order of the fields in stats is pinned as well as
    // their spelling. uncheckedN is checked for its place here but not carried into Answer; the
    // test of the very large sizes reads its value.
    const char* names[] = {"statistic", "n",      "threshold",  "window",
                           "leftCount", "source", "resolution", "uncheckedN"};
    EXPECT_EQ(8, mxGetNumberOfFields(stats));
    for (int f = 0; f < 8; f++)
      EXPECT_STREQ(names[f], mxGetFieldNameByNumber(stats, f));
    const mxArray* source = mxGetField_700(stats, 0, "source");
    // mxArrayToString allocates the text. The Answer below copies it into a std::string, and only
    // after that may it be freed.
    char* source_text = source == nullptr ? nullptr : mxArrayToString(source);
    Answer a{*static_cast<const mxLogical*>(mxGetData(h)) != 0,
             number(r.outputs[1].get()),
             number(r.outputs[2].get()),
             field(stats, "statistic"),
             field(stats, "n"),
             field(stats, "threshold"),
             field(stats, "window"),
             field(stats, "leftCount"),
             source_text == nullptr ? "" : source_text,
             field(stats, "resolution")};
    mxFree(source_text);
    return a;
  }

  // NaN stands for a failed call, next to the failure already recorded, so a caller can pass the
  // result straight to a comparison.
  static double threshold_of(const std::vector<Arg>& args) {
    const CallResult r = call(threshold_, 1, args);
    EXPECT_TRUE(r.ok) << r.identifier << ": " << r.message;
    return r.ok ? number(r.outputs[0].get()) : kNaN;
  }

  static Module* test_;
  static Module* threshold_;
};
Module* LevelModules::test_ = nullptr;
Module* LevelModules::threshold_ = nullptr;

::testing::AssertionResult same_answer(const Answer& a, const Answer& b) {
  // The two arrays must list the same members in the same order, since the index is what a failure
  // reports: 0 is p, 1 the cut, 2 the statistic, 3 n, 4 the threshold, 5 the window, 6 the left
  // count and 7 the resolution. The doubles go through identical() and not ==, under which a NaN
  // threshold would differ from itself and 0.0 would equal -0.0.
  const double fa[] = {a.p,         a.cut,    a.statistic,  a.n,
                       a.threshold, a.window, a.left_count, a.resolution};
  const double fb[] = {b.p,         b.cut,    b.statistic,  b.n,
                       b.threshold, b.window, b.left_count, b.resolution};
  for (int k = 0; k < 8; k++)
    if (!identical(fa[k], fb[k]))
      return ::testing::AssertionFailure() << "figure " << k << ": " << fa[k] << " vs " << fb[k];
  if (a.h != b.h || a.source != b.source) return ::testing::AssertionFailure() << "h or source";
  return ::testing::AssertionSuccess();
}

// Most rows hold one fault and pin its identifier. The rows with two faults pin the order of the
// checks: five outputs with a matrix report the outputs, and a matrix with a bad option reports
// the matrix. A change in the order of validation shows up in those rows first.
TEST_F(LevelModules, ErrorsInTheirOrder) {
  const Arg x = row(kWorked);
  // Seventeen values, the NaN between the two groups. Together with MinSize 3 and 'raise' it shows
  // that needsSimulate is reported before nanInX.
  const Arg with_nan = row({1, 2, 3, 4, 5, 6, 7, 8, kNaN, 20, 21, 22, 23, 24, 25, 26, 27});
  struct Row {
    const char* name;
    bool threshold_module;
    int nlhs;
    std::vector<Arg> args;
    const char* identifier;
  };
  // Options are judged pair by pair from the left, so Alpha 0 followed by the unknown Level gives
  // badAlpha. Rules that join several options come after the pairs: MinSize 3 alone gives
  // needsSimulate, but MinSize 3 followed by Alpha 2 gives badAlpha. Numeric limits are tested at
  // the first value outside: 2147483648 is one above the largest 32-bit int, and 0x1p64 one above
  // the largest uint64. The name with a NUL is built with an explicit length of 6, as the literal
  // alone would stop at the NUL.
  const Row rows[] = {
      {"no input", false, 1, {}, "modesplit_test:inputCount"},
      {"a name without its value", false, 1, {x, text("Alpha")}, "modesplit_test:inputCount"},
      {"five outputs", false, 5, {x}, "modesplit_test:outputCount"},
      {"five outputs and a matrix", false, 5, {shaped({2, 2})}, "modesplit_test:outputCount"},
      {"a matrix", false, 1, {shaped({2, 3})}, "modesplit_test:xNotVector"},
      {"1x2x2", false, 1, {shaped({1, 2, 2})}, "modesplit_test:xNotVector"},
      {"0x0", false, 1, {shaped({0, 0})}, "modesplit_test:xNotVector"},
      {"a matrix with a bad option",
       false,
       1,
       {shaped({2, 3}), text("x"), x},
       "modesplit_test:xNotVector"},
      {"logical X", false, 1, {as(mxLOGICAL_CLASS, row({1, 0}))}, "modesplit_test:xNotNumeric"},
      {"char X", false, 1, {text("abc")}, "modesplit_test:xNotNumeric"},
      {"sparse X", false, 1, {sparse(shaped({1, 3}))}, "modesplit_test:xSparse"},
      {"complex X", false, 1, {complex(x)}, "modesplit_test:xComplex"},
      {"unknown option", false, 1, {x, text("Level"), scalar(0.1)}, "modesplit_test:unknownOption"},
      // A name that only starts with an option's is none.
      {"a longer name", false, 1, {x, text("Alphas"), scalar(0.1)}, "modesplit_test:unknownOption"},
      {"NaNs", false, 1, {x, text("NaNs"), text("omit")}, "modesplit_test:unknownOption"},
      {"numeric name", false, 1, {x, scalar(1), scalar(0.1)}, "modesplit_test:unknownOption"},
      {"name with a NUL",
       false,
       1,
       {x, text(std::string("Alpha\0", 6)), scalar(0.1)},
       "modesplit_test:unknownOption"},
      {"alpha 1", false, 1, {x, text("Alpha"), scalar(1)}, "modesplit_test:badAlpha"},
      {"alpha NaN", false, 1, {x, text("alpha"), scalar(kNaN)}, "modesplit_test:badAlpha"},
      {"alpha of two", false, 1, {x, text("ALPHA"), row({0.1, 0.2})}, "modesplit_test:badAlpha"},
      {"bad alpha before unknown option",
       false,
       1,
       {x, text("Alpha"), scalar(0), text("Level"), scalar(1)},
       "modesplit_test:badAlpha"},
      {"unknown null", false, 1, {x, text("Null"), text("normal")}, "modesplit_test:badNull"},
      {"numeric null", false, 1, {x, text("Null"), scalar(1)}, "modesplit_test:badNull"},
      {"minsize 0", false, 1, {x, text("MinSize"), scalar(0)}, "modesplit_test:badMinSize"},
      {"minsize 2.5", false, 1, {x, text("MinSize"), scalar(2.5)}, "modesplit_test:badMinSize"},
      {"simulate -1", false, 1, {x, text("Simulate"), scalar(-1)}, "modesplit_test:badSimulate"},
      {"simulate 2^31",
       false,
       1,
       {x, text("Simulate"), scalar(2147483648.0)},
       "modesplit_test:badSimulate"},
      {"seed -1", false, 1, {x, text("Seed"), scalar(-1)}, "modesplit_test:badSeed"},
      {"seed 2^64", false, 1, {x, text("Seed"), scalar(0x1p64)}, "modesplit_test:badSeed"},
      {"seed int64 -1",
       false,
       1,
       {x, text("Seed"), as(mxINT64_CLASS, scalar(-1))},
       "modesplit_test:badSeed"},
      {"seed text", false, 1, {x, text("Seed"), text("1")}, "modesplit_test:badSeed"},
      {"NaN propagate", false, 1, {x, text("NaN"), text("propagate")}, "modesplit_test:badNaN"},
      {"ties jitter", false, 1, {x, text("Ties"), text("jitter")}, "modesplit_test:badTies"},
      {"numeric ties", false, 1, {x, text("Ties"), scalar(1)}, "modesplit_test:badTies"},
      {"conservative simulated",
       false,
       1,
       {x, text("Simulate"), scalar(10), text("Null"), text("conservative")},
       "modesplit_test:notSimulated"},
      {"minsize 3 alone",
       false,
       1,
       {x, text("MinSize"), scalar(3)},
       "modesplit_test:needsSimulate"},
      {"minsize 3, then a bad alpha",
       false,
       1,
       {x, text("MinSize"), scalar(3), text("Alpha"), scalar(2)},
       "modesplit_test:badAlpha"},
      {"minsize 3 and NaN refused",
       false,
       1,
       {with_nan, text("MinSize"), scalar(3), text("NaN"), text("raise")},
       "modesplit_test:needsSimulate"},
      {"NaN refused", false, 1, {with_nan, text("NaN"), text("Raise")}, "modesplit_test:nanInX"},
      {"one input", true, 1, {scalar(16)}, "modesplit_threshold:inputCount"},
      {"five inputs",
       true,
       1,
       {scalar(16), scalar(0.05), text("Null"), text("uniform"), x},
       "modesplit_threshold:inputCount"},
      {"four inputs, the third no 'Null'",
       true,
       1,
       {scalar(16), scalar(0.05), text("uniform"), text("uniform")},
       "modesplit_threshold:badOption"},
      {"'Null' of an unknown null",
       true,
       1,
       {scalar(16), scalar(0.05), text("NULL"), text("normal")},
       "modesplit_threshold:badNull"},
      {"two outputs", true, 2, {scalar(16), scalar(0.05)}, "modesplit_threshold:outputCount"},
      {"negative N", true, 1, {scalar(-1), scalar(0.05)}, "modesplit_threshold:badN"},
      {"N of two", true, 1, {row({16, 17}), scalar(0.05)}, "modesplit_threshold:badN"},
      {"N 2^31", true, 1, {scalar(2147483648.0), scalar(0.05)}, "modesplit_threshold:badN"},
      {"alpha 0", true, 1, {scalar(16), scalar(0)}, "modesplit_threshold:badAlpha"},
      {"bad N and alpha", true, 1, {scalar(0.5), scalar(0)}, "modesplit_threshold:badN"},
      {"unknown null",
       true,
       1,
       {scalar(16), scalar(0.05), text("normal")},
       "modesplit_threshold:badNull"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    const CallResult result = call(r.threshold_module ? threshold_ : test_, r.nlhs, r.args);
    // Fatal, because a call that succeeded has no error to compare; the trace names the row that
    // was accepted.
    ASSERT_FALSE(result.ok);
    EXPECT_EQ(r.identifier, result.identifier) << result.message;
    // The messages of the closed sets name what they accept.
    const std::string id = r.identifier;
    // Matched as a part of the identifier, so the same wording is required of both modules.
    if (id.find("badNull") != std::string::npos) {
      EXPECT_NE(std::string::npos, result.message.find("'uniform' or 'conservative'."))
          << result.message;
    }
    if (id.find("unknownOption") != std::string::npos) {
      // The list is compared up to its full stop, so an option added to the module fails here
      // until this text names it too.
      EXPECT_NE(
          std::string::npos,
          result.message.find("'Alpha', 'Null', 'MinSize', 'Simulate', 'Seed', 'NaN' or 'Ties'."))
          << result.message;
    }
  }
}

// The outputs asked for, and h (in ans) when none is.
TEST_F(LevelModules, OutputsAsAskedFor) {
  for (int nlhs = 0; nlhs <= 4; nlhs++) {
    const CallResult r = call(test_, nlhs, {row(kWorked)});
    ASSERT_TRUE(r.ok) << r.message;
    // With nlhs 0 one output still comes back, which a host shows as ans; from 1 to 4 the count is
    // the one asked for.
    ASSERT_EQ(static_cast<size_t>(nlhs > 0 ? nlhs : 1), r.outputs.size());
    EXPECT_EQ(mxLOGICAL_CLASS, mxGetClassID(r.outputs[0].get()));
  }
  const Answer a = answer({row(kWorked)});
  EXPECT_TRUE(a.h);
  // Exact comparison is right here: 14 and 1.25 are both held exactly in a double.
  EXPECT_EQ(14.0, a.cut);
  EXPECT_EQ(1.25, a.statistic);
  EXPECT_EQ(16.0, a.n);
  EXPECT_EQ(16.0, a.window);
  EXPECT_EQ(8.0, a.left_count);
  EXPECT_EQ("table", a.source);
  EXPECT_TRUE(same_answer(a, answer({column(kWorked)})));
}

// Seeded samples of every kind, as rows, columns and other classes, at
// several levels: every output is the library's, composed as the help text
// states, and h is true exactly when the cut at the threshold is found.
TEST_F(LevelModules, AnswersAreTheLibrarys) {
  std::mt19937_64 rng(21);
  // The kinds, sizes, levels and nulls below make 8 * 7 * 4 * 2 = 448 combinations, and each is
  // asked both with ties kept and with the default.
  const SampleKind kinds[] = {SampleKind::kNormal,      SampleKind::kTwoGroups,
                              SampleKind::kUniform,     SampleKind::kFewIntegers,
                              SampleKind::kSignedZeros, SampleKind::kSpecialsAmongNormal,
                              SampleKind::kLogNormal,   SampleKind::kTinyAndHuge};
  int rejected = 0, kept = 0;
  for (const SampleKind kind : kinds) {
    for (const int n : {0, 7, 8, 16, 40, 300, 1500}) {
      const std::vector<double> x = mixed_sample(rng, kind, n);
      double statistic_cut = 0;
      modesplit::StatisticDetails details = {};
      // Computed once per sample, since neither the level nor the null enters it. The last
      // argument is the minimum group size; the module is called without 'MinSize', so the
      // comparisons also pin 4 as its default.
      const double s = modesplit::modesplit_statistic(n, &statistic_cut, &details, x.data(), 4);
      for (const double alpha : {0.3, 0.05, 0.01, 1e-4}) {
        for (const bool conservative : {false, true}) {
          SCOPED_TRACE(::testing::Message()
                       << "kind " << static_cast<int>(kind) << ", N " << n << ", alpha " << alpha
                       << ", conservative " << conservative);
          const modesplit::Null null =
              conservative ? modesplit::Null::kConservative : modesplit::Null::kUniform;
          const Arg null_name = text(conservative ? "Conservative" : "uniform");
          // Threshold and p are taken at details.used and not at n, because values such as NaN are
          // left out of the sample and must not count towards its size.
          const double t = modesplit::modesplit_threshold(details.used, alpha, null);
          const double p = modesplit::modesplit_pvalue(details.used, s, null);
          double cut = 0;
          int window = 0, left = 0;
          const int found = modesplit::modesplit(n, &cut, &window, &left, x.data(), t, 4);
          // 'keep' is needed for this comparison: the library functions above work on the values
          // as they are, while the module's default spreads ties first.
          const Answer a = answer({row(x), text("Alpha"), scalar(alpha), text("Null"), null_name,
                                   text("Ties"), text("keep")});
          // The decision is checked by two routes, p against alpha and the library's own search at
          // the threshold t. They have to agree at the boundary as well, where p equal to alpha
          // rejects.
          EXPECT_EQ(p <= alpha, a.h);
          EXPECT_EQ(found == 1, a.h);
          EXPECT_TRUE(identical(p, a.p));
          EXPECT_TRUE(identical(cut, a.cut));
          EXPECT_TRUE(identical(s, a.statistic));
          EXPECT_EQ(details.used, a.n);
          EXPECT_TRUE(identical(t, a.threshold));
          EXPECT_EQ(window, a.window);
          EXPECT_EQ(left, a.left_count);
          EXPECT_EQ(0.0, a.resolution);
          // The same request with a column, the options in another order and the names in another
          // case; none of these may change a bit.
          EXPECT_TRUE(same_answer(a, answer({column(x), text("null"), null_name, text("alpha"),
                                             scalar(alpha), text("TIES"), text("Keep")})));
          // The default spreads ties as the library does, and leaves a
          // sample without them as it is, to the bit.
          modesplit::detail::LevelTestOptions o = {};
          o.alpha = alpha;
          // The index has to follow the table's order: entry 0 is used for the uniform null and
          // entry 1 for the conservative one.
          o.null = &modesplit::detail::kNullDistributions[conservative ? 1 : 0];
          o.minsize = 4;
          const modesplit::detail::LevelTestResult spread =
              modesplit::detail::level_test(n, x.data(), o);
          const Answer d = answer({row(x), text("Alpha"), scalar(alpha), text("Null"), null_name});
          EXPECT_EQ(spread.reject, d.h);
          EXPECT_TRUE(identical(spread.pvalue, d.p));
          EXPECT_TRUE(identical(spread.cutpoint, d.cut));
          EXPECT_TRUE(identical(spread.statistic, d.statistic));
          EXPECT_TRUE(identical(spread.resolution, d.resolution));
          EXPECT_EQ(spread.left_count, d.left_count);
          // As many distinct values as used ones means no ties, so there is nothing to spread and
          // the two answers must coincide.
          if (details.distinct == details.used) {
            EXPECT_TRUE(same_answer(a, d));
          }
          (a.h ? rejected : kept)++;
        }
      }
    }
  }
  // Guards the test itself: if nearly all the samples fell on one side, the comparisons of h, cut
  // and window would say little about the other.
  EXPECT_GT(rejected, 10);
  EXPECT_GT(kept, 10);
}

// X and the options of any numeric class give the answer of their values as
// doubles.
TEST_F(LevelModules, ClassesAreConverted) {
  const Answer want = answer({row(kWorked)});
  const double t = threshold_of({scalar(16), scalar(0.05)});
  for (const mxClassID c : {mxSINGLE_CLASS, mxINT8_CLASS, mxUINT16_CLASS, mxINT64_CLASS}) {
    SCOPED_TRACE(static_cast<int>(c));
    // The values up to 27 fit even int8 exactly, so the conversion loses nothing. Simulate 0 must
    // behave as if it were not given, since same_answer also compares the source. Alpha stays a
    // double in this test, as 0.05 has no counterpart in an integer class.
    EXPECT_TRUE(same_answer(want, answer({as(c, row(kWorked)), text("MinSize"), as(c, scalar(4)),
                                          text("Simulate"), as(c, scalar(0))})));
    EXPECT_TRUE(identical(t, threshold_of({as(c, scalar(16)), scalar(0.05)})));
  }
}

// NaN anywhere is left out: the answer is that of the other values, bit for
// bit; 'NaN', 'raise' refuses it instead.
TEST_F(LevelModules, NaNIsLeftOutWhereverItSits) {
  std::mt19937_64 rng(8);
  const std::vector<double> clean = mixed_sample(rng, SampleKind::kTwoGroups, 200);
  const Answer want = answer({row(clean)});
  for (int trial = 0; trial < 5; trial++) {
    std::vector<double> dirty = clean;
    // Trial 0 inserts one NaN and trial 4 five. The modulus is size + 1, so the position can be
    // the very end as well as the front.
    for (int k = 0; k <= trial; k++)
      dirty.insert(dirty.begin() + static_cast<long>(rng() % (dirty.size() + 1)), kNaN);
    EXPECT_TRUE(same_answer(want, answer({row(dirty)})));
    EXPECT_TRUE(same_answer(want, answer({column(dirty), text("NaN"), text("omit")})));
    EXPECT_EQ("modesplit_test:nanInX",
              call(test_, 1, {row(dirty), text("NaN"), text("raise")}).identifier);
  }
  // 'raise' on a sample without NaN must not alter the answer.
  EXPECT_TRUE(same_answer(want, answer({row(clean), text("NaN"), text("raise")})));
}

// With 'Ties', 'keep', a sample with many ties gets the warning, and still
// its answer; one without ties gets none, and neither does a spread one.
TEST_F(LevelModules, TiesWarn) {
  std::mt19937_64 rng(12);
  std::normal_distribution<double> normal;
  std::vector<double> rounded(300), exact(300);
  for (size_t k = 0; k < rounded.size(); k++) {
    exact[k] = normal(rng);
    // Rounding three times a normal draw leaves few distinct integers among 300 values: 0.5
    // becomes 1.5 and then 2. exact keeps the same draws unrounded, so the two samples differ in
    // their ties and not in their origin.
    rounded[k] = std::round(3 * exact[k]);
  }
  const CallResult tied = call(test_, 2, {row(rounded), text("Ties"), text("keep")});
  ASSERT_TRUE(tied.ok);
  // Fatal, since the next lines index the first warning.
  ASSERT_EQ(1u, tied.warnings.size());
  EXPECT_EQ("modesplit_test:ties", tied.warnings[0].first);
  EXPECT_NE(std::string::npos, tied.warnings[0].second.find("distinct values among 300"));
  const CallResult spread = call(test_, 2, {row(rounded)});
  ASSERT_TRUE(spread.ok);
  EXPECT_TRUE(spread.warnings.empty());
  const CallResult untied = call(test_, 2, {row(exact), text("Ties"), text("keep")});
  ASSERT_TRUE(untied.ok);
  EXPECT_TRUE(untied.warnings.empty());
}

// Above the sizes its table was checked at (2^24 values), p comes with the
// warning and stats.uncheckedN; at 2^24, with neither. Some 10 s and 1 GB;
// opt-in with --gtest_also_run_disabled_tests.
TEST_F(LevelModules, DISABLED_SizesBeyondTheCheckedOnesWarn) {
  std::vector<double> x(std::size_t{1} << 24);
  for (std::size_t k = 0; k < x.size(); k++)
    x[k] = static_cast<double>(k);
  // The order matters, because x grows in the second pass: first the 16777216 integers from 0,
  // then one value more. 0.5 lies between two of them, so the larger sample has no ties either and
  // the size warning is the single one expected.
  for (bool beyond : {false, true}) {
    if (beyond) x.push_back(0.5);
    const CallResult r = call(test_, 4, {row(x)});
    ASSERT_TRUE(r.ok) << r.message;
    const mxArray* unchecked = mxGetField_700(r.outputs[3].get(), 0, "uncheckedN");
    ASSERT_NE(nullptr, unchecked);
    ASSERT_EQ(mxLOGICAL_CLASS, mxGetClassID(unchecked));
    EXPECT_EQ(beyond, *static_cast<const mxLogical*>(mxGetData(unchecked)) != 0);
    ASSERT_EQ(beyond ? 1u : 0u, r.warnings.size());
    if (beyond) {
      EXPECT_EQ("modesplit_test:size", r.warnings[0].first);
      EXPECT_NE(std::string::npos, r.warnings[0].second.find("16777217 values"));
    }
  }
}

// A simulation's p is the library's for the seed, whatever the number of
// threads, and the cut the statistic's own when rejected.
TEST_F(LevelModules, SimulationIsTheLibrarys) {
  std::mt19937_64 rng(3);
  std::vector<double> x = mixed_sample(rng, SampleKind::kTwoGroups, 60);
  for (double& v : x)
    v *= 0.35;  // closer groups: p between the extremes
  // A minimum size of 2 can be asked for here because a simulation is requested; without one, a
  // size such as 3 is refused with needsSimulate.
  for (const int minsize : {4, 2}) {
    double statistic_cut = 0;
    modesplit::StatisticDetails details = {};
    const double s =
        modesplit::modesplit_statistic(60, &statistic_cut, &details, x.data(), minsize);
    for (const double seed : {0.0, 1.0, 123456789.0}) {
      SCOPED_TRACE(::testing::Message() << "minsize " << minsize << ", seed " << seed);
      // The statistic and the simulation must use the same minimum size, and 200 repeats the
      // module's 'Simulate' value. The final argument is the number of threads, 1 here and 3 for
      // the largest seed below.
      const double p = modesplit::modesplit_pvalue_simulated(60, s, minsize, 200,
                                                             static_cast<std::uint64_t>(seed), 1);
      const Answer a = answer({row(x), text("simulate"), scalar(200), text("Seed"), scalar(seed),
                               text("MinSize"), scalar(minsize)});
      EXPECT_TRUE(identical(p, a.p));
      EXPECT_EQ("simulation", a.source);
      // A simulation has no tabulated threshold, so the field is NaN, which EXPECT_EQ could not
      // match.
      EXPECT_TRUE(std::isnan(a.threshold));
      EXPECT_EQ(p <= 0.05, a.h);
      // When the test does not reject, cut and window are both 0, although the statistic has a cut
      // of its own. The level is 0.05, as no 'Alpha' is passed.
      EXPECT_TRUE(identical(a.h ? statistic_cut : 0.0, a.cut));
      EXPECT_EQ(a.h ? details.window : 0, a.window);
    }
  }
  // The whole range of seeds: a uint64 is read exactly.
  Arg top = as(mxUINT64_CLASS, scalar(0));
  // The largest seed, 2^64 - 1, has no exact double: it would round to 2^64, which is refused as
  // badSeed. So a uint64 array is built with a 0 and its eight bytes are overwritten in place.
  ArrayPtr seed = build(top);
  const std::uint64_t largest = std::numeric_limits<std::uint64_t>::max();
  std::memcpy(mxGetData(seed.get()), &largest, sizeof largest);
  ArrayPtr sample = build(row(x)), name = build(text("Seed")), sim = build(text("Simulate")),
           r = build(scalar(200));
  // Called directly, since call() would build the seed anew from its description. The smart
  // pointers above keep the arrays alive to the end of the test.
  const CallResult got = test_->call(2, {sample.get(), sim.get(), r.get(), name.get(), seed.get()});
  ASSERT_TRUE(got.ok) << got.message;
  double statistic_cut = 0;
  const double s = modesplit::modesplit_statistic(60, &statistic_cut, x.data(), 4);
  EXPECT_TRUE(identical(modesplit::modesplit_pvalue_simulated(60, s, 4, 200, largest, 3),
                        *mxGetPr(got.outputs[1].get())));
}

TEST_F(LevelModules, ThresholdIsTheLibrarys) {
  for (const int n : {0, 7, 8, 9, 16, 100, 1023, 1024, 5000, 1000000, 2000000}) {
    for (const double alpha : {0.5, 0.1, 0.05, 0.01, 1e-3, 1e-6}) {
      SCOPED_TRACE(::testing::Message() << "N " << n << ", alpha " << alpha);
      // The library is called without a null here, and the module is compared both without one and
      // with 'Uniform', so uniform is pinned as the default.
      const double t = modesplit::modesplit_threshold(n, alpha);
      EXPECT_TRUE(identical(t, threshold_of({scalar(n), scalar(alpha)})));
      EXPECT_TRUE(identical(t, threshold_of({scalar(n), scalar(alpha), text("Uniform")})));
      EXPECT_TRUE(
          identical(modesplit::modesplit_threshold(n, alpha, modesplit::Null::kConservative),
                    threshold_of({scalar(n), scalar(alpha), text("conservative")})));
      // The name-value form that modesplit_test takes, in any case.
      EXPECT_TRUE(
          identical(threshold_of({scalar(n), scalar(alpha), text("conservative")}),
                    threshold_of({scalar(n), scalar(alpha), text("Null"), text("Conservative")})));
      EXPECT_TRUE(
          identical(t, threshold_of({scalar(n), scalar(alpha), text("null"), text("uniform")})));
    }
  }
}

}  // namespace
