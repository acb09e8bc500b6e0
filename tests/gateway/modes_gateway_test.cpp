// modesplit_modes.mexa64 as a host sees it: loaded from its file by our host
// and called through mexFunction. Its cut points, labels and figures against
// the library's own modesplit_modes and modesplit_mode_labels, bit for bit;
// its errors in the order of its help text, with modesplit_test's ids for
// the same refusals.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "mexhost/host.h"
#include "modesplit/modes.h"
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

// A 1x1 argument, made as a row of one value; most numeric option values below are passed this
// way.
Arg scalar(double v) {
  return row({v});
}

// The size is read before the vector is moved from; read inside the call to shaped, it might be
// taken after the move, since the order in which arguments are evaluated is not fixed.
Arg column(std::vector<double> values) {
  const int n = static_cast<int>(values.size());
  return shaped({n, 1}, std::move(values));
}

// Groups of normal values around 0, 10, 20, ...: `groups` modes.
std::vector<double> groups_of(std::mt19937_64& rng, int groups, int each) {
  // Unit spread around centres 10 apart leaves wide gaps: three groups of 60 are 180 values near
  // 0, 10 and 20. Each call draws from the caller's generator, so changing its arguments changes
  // every sample drawn after it.
  std::normal_distribution<double> normal;
  std::vector<double> x;
  for (int g = 0; g < groups; g++)
    for (int i = 0; i < each; i++)
      x.push_back(10.0 * g + normal(rng));
  // Shuffled so that a value's group does not follow from its position: labels that merely rose
  // along X would not pass.
  std::shuffle(x.begin(), x.end(), rng);
  return x;
}

// What modesplit_modes gave, read back from its three outputs.
struct Answer {
  // Copies, not views: the arrays they are read from go away with the CallResult at the end of
  // answer().
  std::vector<double> cuts, labels, pvalues, statistics, sizes, resolutions;
  // NaN until read. An answer that was never filled in then fails the EXPECT_EQ on n, because NaN
  // equals nothing.
  double n = kNaN, resolution = kNaN;
  std::vector<int> label_dims;
};

// Elements come in storage order, which is the same for a row and a column of equal values, so one
// expected list serves both shapes. An array without elements gives an empty vector.
std::vector<double> values_of(const mxArray* a) {
  EXPECT_EQ(mxDOUBLE_CLASS, mxGetClassID(a));
  const double* data = mxGetPr(a);
  return std::vector<double>(data, data + mxGetNumberOfElements(a));
}

// A 1xK row's values.
std::vector<double> row_values(const mxArray* a) {
  // The first dimension must be 1 while the second is free: no cuts must come as 1x0, and a 0x0
  // array fails here.
  EXPECT_EQ(2, mxGetNumberOfDimensions_700(a));
  EXPECT_EQ(1, mxGetDimensions_700(a)[0]);
  return values_of(a);
}

// The module is loaded once for the whole suite and shared by its tests. They reach it through
// call(), which builds the inputs and returns the raw result, or through answer(), which also
// unpacks the three outputs and checks the layout of the third.
class ModesModule : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    std::string error;
    // release() hands the module over to the raw static pointer, so TearDownTestSuite has to
    // delete it.
    modes_ = Module::open(MODESPLIT_MODES_MEX_PATH, &error).release();
    ASSERT_NE(nullptr, modes_) << error;
  }
  static void TearDownTestSuite() {
    delete modes_;
    modes_ = nullptr;
  }

  static CallResult call(int nlhs, const std::vector<Arg>& args) {
    // Two lists, because the call takes bare pointers: `owned` keeps the arrays alive until the
    // call has returned, `inputs` only borrows them. When `owned` grows, its handles move but the
    // arrays they point to stay put, so earlier pointers remain valid.
    std::vector<ArrayPtr> owned;
    std::vector<const mxArray*> inputs;
    for (const Arg& a : args) {
      owned.push_back(build(a));
      inputs.push_back(owned.back().get());
    }
    return modes_->call(nlhs, inputs);
  }

  // Always asks for all three outputs, so it suits only calls that should succeed; tests of
  // errors, warnings or fewer outputs use call() directly.
  static Answer answer(const std::vector<Arg>& args) {
    const CallResult r = call(3, args);
    EXPECT_TRUE(r.ok) << r.identifier << ": " << r.message;
    Answer a;
    // The expectation above does not stop the function, so a failed call has to leave here, before
    // outputs that it may not have are indexed.
    if (!r.ok || r.outputs.size() != 3) return a;
    a.cuts = row_values(r.outputs[0].get());
    const mxArray* labels = r.outputs[1].get();
    a.labels = values_of(labels);
    const int ndim = mxGetNumberOfDimensions_700(labels);
    a.label_dims.assign(mxGetDimensions_700(labels), mxGetDimensions_700(labels) + ndim);
    const mxArray* info = r.outputs[2].get();
    EXPECT_EQ(mxSTRUCT_CLASS, mxGetClassID(info));
    // The order counts as well as the names: each field is looked up by its number, so a field
    // added to or moved in the module's struct needs the same change here and in the count below.
    const char* names[] = {"pvalues", "statistics", "sizes", "n", "resolution", "resolutions"};
    EXPECT_EQ(6, mxGetNumberOfFields(info));
    for (int f = 0; f < 6; f++)
      EXPECT_STREQ(names[f], mxGetFieldNameByNumber(info, f));
    a.resolutions = row_values(mxGetField_700(info, 0, "resolutions"));
    // `resolution` is a single number and `resolutions` a row. The size is checked again before
    // q[0] is read, since EXPECT_EQ lets the function go on after a mismatch.
    const std::vector<double> q = values_of(mxGetField_700(info, 0, "resolution"));
    EXPECT_EQ(1u, q.size());
    if (q.size() == 1) a.resolution = q[0];
    a.pvalues = row_values(mxGetField_700(info, 0, "pvalues"));
    a.statistics = row_values(mxGetField_700(info, 0, "statistics"));
    a.sizes = row_values(mxGetField_700(info, 0, "sizes"));
    const std::vector<double> n = values_of(mxGetField_700(info, 0, "n"));
    EXPECT_EQ(1u, n.size());
    if (n.size() == 1) a.n = n[0];
    return a;
  }

  // Static because googletest makes a new fixture object for each test, while the module has to
  // last through the suite.
  static Module* modes_;
};
Module* ModesModule::modes_ = nullptr;

::testing::AssertionResult same_values(const std::vector<double>& got,
                                       const std::vector<double>& expected, const char* what) {
  // Sizes are compared first, so the loop can index both vectors by the length of one. Only the
  // first difference is reported, with its position.
  if (got.size() != expected.size())
    return ::testing::AssertionFailure()
           << what << ": " << got.size() << " values, not " << expected.size();
  for (size_t i = 0; i < got.size(); i++)
    if (!identical(got[i], expected[i]))
      return ::testing::AssertionFailure()
             << what << "[" << i << "]: " << got[i] << " vs " << expected[i];
  return ::testing::AssertionSuccess();
}

template <class T>
std::vector<double> as_doubles(const std::vector<T>& v) {
  // Counts and labels are integers in the library and doubles in the module's outputs; an int
  // converts to double exactly, so the comparison stays exact.
  return std::vector<double>(v.begin(), v.end());
}

// The module's answer against the library's on the same values.
void expect_library_answer(const Answer& a, const std::vector<double>& x, double alpha,
                           modesplit::Null null, int max_modes, modesplit::Ties ties,
                           const std::vector<int>& dims) {
  // Runs the library directly on the values that the module was given. A max_modes of 0 stands for
  // a call in which the MaxModes option was left out, so the library's 0 has to match the module's
  // default.
  modesplit::Modes modes;
  const int n = static_cast<int>(x.size());
  modesplit::modesplit_modes(n, &modes, x.data(), alpha, null, 4, max_modes, ties);
  // Labels are derived from the cut points in `modes`, so this has to follow the call that fills
  // it.
  std::vector<int> labels(x.size());
  modesplit::modesplit_mode_labels(n, labels.data(), x.data(), modes);
  EXPECT_TRUE(same_values(a.cuts, modes.cutpoints, "cuts"));
  EXPECT_TRUE(same_values(a.pvalues, modes.pvalues, "pvalues"));
  EXPECT_TRUE(same_values(a.statistics, modes.statistics, "statistics"));
  EXPECT_TRUE(same_values(a.sizes, as_doubles(modes.sizes), "sizes"));
  EXPECT_TRUE(same_values(a.labels, as_doubles(labels), "labels"));
  EXPECT_EQ(modes.used, a.n);
  // Wrapped as one-element lists to go through identical() like the rest; a plain == would take
  // -0.0 for 0.0.
  EXPECT_TRUE(same_values({a.resolution}, {modes.resolution}, "resolution"));
  EXPECT_TRUE(same_values(a.resolutions, modes.resolutions, "resolutions"));
  EXPECT_EQ(dims, a.label_dims);
}

// Rows with two faults fix which one is reported. The output count comes before the shape of X,
// and X before the options. Options are judged from left to right: a bad alpha wins over an
// unknown name after it. needsSimulate waits until all options are read, so a later bad alpha wins
// over it, but it comes before the search for NaN in X.
TEST_F(ModesModule, ErrorsInTheirOrder) {
  const Arg x = row({1, 2, 3, 4, 5, 6, 7, 8, 20, 21, 22, 23, 24, 25, 26, 27});
  // The values of x with a NaN in the gap, for the rows where refusing NaN is asked for.
  const Arg with_nan = row({1, 2, 3, 4, 5, 6, 7, 8, kNaN, 20, 21, 22, 23, 24, 25, 26, 27});
  struct Row {
    const char* name;
    int nlhs;
    std::vector<Arg> args;
    const char* identifier;
  };
  // The name with a NUL is built with an explicit length of 6, since a plain literal would end at
  // the NUL and arrive as a valid "Alpha". 2147483648 is 2^31, one more than the largest 32-bit
  // int, so it must be refused rather than wrapped.
  const Row rows[] = {
      {"no input", 1, {}, "modesplit_modes:inputCount"},
      {"a name without its value", 1, {x, text("Alpha")}, "modesplit_modes:inputCount"},
      {"four outputs", 4, {x}, "modesplit_modes:outputCount"},
      {"four outputs and a matrix", 4, {shaped({2, 2})}, "modesplit_modes:outputCount"},
      {"a matrix", 1, {shaped({2, 3})}, "modesplit_modes:xNotVector"},
      {"1x2x2", 1, {shaped({1, 2, 2})}, "modesplit_modes:xNotVector"},
      {"0x0", 1, {shaped({0, 0})}, "modesplit_modes:xNotVector"},
      {"a matrix with a bad option",
       1,
       {shaped({2, 3}), text("x"), x},
       "modesplit_modes:xNotVector"},
      {"logical X", 1, {as(mxLOGICAL_CLASS, row({1, 0}))}, "modesplit_modes:xNotNumeric"},
      {"char X", 1, {text("abc")}, "modesplit_modes:xNotNumeric"},
      {"sparse X", 1, {sparse(shaped({1, 3}))}, "modesplit_modes:xSparse"},
      {"complex X", 1, {complex(x)}, "modesplit_modes:xComplex"},
      {"unknown option", 1, {x, text("Simulate"), scalar(10)}, "modesplit_modes:unknownOption"},
      {"numeric name", 1, {x, scalar(1), scalar(0.1)}, "modesplit_modes:unknownOption"},
      {"name with a NUL",
       1,
       {x, text(std::string("Alpha\0", 6)), scalar(0.1)},
       "modesplit_modes:unknownOption"},
      {"alpha 1", 1, {x, text("Alpha"), scalar(1)}, "modesplit_modes:badAlpha"},
      {"alpha NaN", 1, {x, text("alpha"), scalar(kNaN)}, "modesplit_modes:badAlpha"},
      {"alpha of two", 1, {x, text("ALPHA"), row({0.1, 0.2})}, "modesplit_modes:badAlpha"},
      {"bad alpha before unknown option",
       1,
       {x, text("Alpha"), scalar(0), text("Level"), scalar(1)},
       "modesplit_modes:badAlpha"},
      {"unknown null", 1, {x, text("Null"), text("normal")}, "modesplit_modes:badNull"},
      {"numeric null", 1, {x, text("Null"), scalar(1)}, "modesplit_modes:badNull"},
      {"minsize 0", 1, {x, text("MinSize"), scalar(0)}, "modesplit_modes:badMinSize"},
      {"minsize 2.5", 1, {x, text("MinSize"), scalar(2.5)}, "modesplit_modes:badMinSize"},
      {"maxmodes 0", 1, {x, text("MaxModes"), scalar(0)}, "modesplit_modes:badMaxModes"},
      {"maxmodes 1.5", 1, {x, text("maxmodes"), scalar(1.5)}, "modesplit_modes:badMaxModes"},
      {"maxmodes Inf", 1, {x, text("MaxModes"), scalar(INFINITY)}, "modesplit_modes:badMaxModes"},
      {"maxmodes 2^31",
       1,
       {x, text("MaxModes"), scalar(2147483648.0)},
       "modesplit_modes:badMaxModes"},
      {"maxmodes text", 1, {x, text("MaxModes"), text("2")}, "modesplit_modes:badMaxModes"},
      {"NaN propagate", 1, {x, text("NaN"), text("propagate")}, "modesplit_modes:badNaN"},
      {"ties jitter", 1, {x, text("Ties"), text("jitter")}, "modesplit_modes:badTies"},
      {"minsize 3 alone", 1, {x, text("MinSize"), scalar(3)}, "modesplit_modes:needsSimulate"},
      {"minsize 3, then a bad alpha",
       1,
       {x, text("MinSize"), scalar(3), text("Alpha"), scalar(2)},
       "modesplit_modes:badAlpha"},
      {"minsize 3 and NaN refused",
       1,
       {with_nan, text("MinSize"), scalar(3), text("NaN"), text("raise")},
       "modesplit_modes:needsSimulate"},
      {"NaN refused", 1, {with_nan, text("NaN"), text("Raise")}, "modesplit_modes:nanInX"},
      {"NaN refused in a column of singles",
       3,
       {as(mxSINGLE_CLASS, column({kNaN})), text("NaN"), text("raise")},
       "modesplit_modes:nanInX"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    const CallResult result = call(r.nlhs, r.args);
    ASSERT_FALSE(result.ok);
    EXPECT_EQ(r.identifier, result.identifier) << result.message;
    const std::string id = r.identifier;
    // Where a choice was refused, the message must also list the valid ones, up to its full stop.
    // A new option or choice therefore needs its text changed here too.
    if (id.find("badNull") != std::string::npos) {
      EXPECT_NE(std::string::npos, result.message.find("'uniform' or 'conservative'."))
          << result.message;
    }
    if (id.find("unknownOption") != std::string::npos) {
      EXPECT_NE(std::string::npos,
                result.message.find("'Alpha', 'Null', 'MinSize', 'MaxModes', 'NaN' or 'Ties'."))
          << result.message;
    }
    if (id.find("badTies") != std::string::npos) {
      EXPECT_NE(std::string::npos, result.message.find("'spread' or 'keep'.")) << result.message;
    }
  }
}

// The outputs asked for, and cuts (in ans) when none is; a sample too small
// to cut, empty or all NaN gives no cut and one part.
TEST_F(ModesModule, OutputsAsAskedForAndSamplesWithoutACut) {
  // Three runs of eight values. The cuts expected below are the midpoints of the two gaps: (8 +
  // 20) / 2 = 14 and (27 + 40) / 2 = 33.5.
  const std::vector<double> three = {1,  2,  3,  4,  5,  6,  7,  8,  20, 21, 22, 23,
                                     24, 25, 26, 27, 40, 41, 42, 43, 44, 45, 46, 47};
  for (int nlhs = 0; nlhs <= 3; nlhs++) {
    const CallResult r = call(nlhs, {row(three)});
    ASSERT_TRUE(r.ok) << r.message;
    // Zero and one requested outputs both give one array, the cuts; two and three give exactly
    // that many.
    ASSERT_EQ(static_cast<size_t>(nlhs > 0 ? nlhs : 1), r.outputs.size());
    EXPECT_TRUE(same_values(row_values(r.outputs[0].get()), {14, 33.5}, "cuts"));
  }
  struct Row {
    const char* name;
    Arg x;
    std::vector<double> labels, sizes;
    double n;
  };
  // A NaN gets label 0 and is left out of sizes and n: {1, NaN, 2} gives labels {1, 0, 1}, size 2
  // and n 2. There is one part even without values, so sizes is {0} and not empty. Seven values
  // stay whole despite the gap from 4 to 50.
  const Row rows[] = {
      {"1x0", shaped({1, 0}), {}, {0}, 0},
      {"0x1", shaped({0, 1}), {}, {0}, 0},
      {"one value", row({3}), {1}, {1}, 1},
      {"seven values", row({1, 2, 3, 4, 50, 60, 70}), {1, 1, 1, 1, 1, 1, 1}, {7}, 7},
      {"all NaN", column({kNaN, kNaN}), {0, 0}, {0}, 0},
      {"NaN among too few", row({1, kNaN, 2}), {1, 0, 1}, {2}, 2},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    const Answer a = answer({r.x});
    EXPECT_TRUE(a.cuts.empty());
    EXPECT_TRUE(a.pvalues.empty());
    EXPECT_TRUE(a.statistics.empty());
    EXPECT_TRUE(same_values(a.labels, r.labels, "labels"));
    EXPECT_TRUE(same_values(a.sizes, r.sizes, "sizes"));
    EXPECT_EQ(r.n, a.n);
    // An empty X keeps its orientation: 1x0 gives 1x0 labels, and 0x1 gives 0x1.
    EXPECT_EQ(r.x.dims, a.label_dims);
  }
}

// Seeded samples of many kinds and of several modes, as rows and columns,
// under both nulls, at several levels and limits: every output is the
// library's, bit for bit, and the labels have X's shape.
TEST_F(ModesModule, AnswersAreTheLibrarys) {
  // One generator feeds all samples in turn, so adding a kind or a size changes the samples after
  // it. Seven kinds at four sizes and three grouped samples make 31, each run under 18 settings,
  // as a row and as a column.
  std::mt19937_64 rng(22);
  std::vector<std::vector<double>> samples;
  for (const SampleKind kind :
       {SampleKind::kNormal, SampleKind::kTwoGroups, SampleKind::kFewIntegers,
        SampleKind::kSpecialsAmongNormal, SampleKind::kInterleavedGroups, SampleKind::kSignedZeros,
        SampleKind::kTinyAndHuge})
    for (const int n : {0, 8, 40, 700})
      samples.push_back(mixed_sample(rng, kind, n));
  for (const int groups : {2, 3, 5})
    samples.push_back(groups_of(rng, groups, 150));
  // Counted so that the test cannot pass on samples that are never cut, where most of the compared
  // lists would be empty.
  int with_cuts = 0, many_cuts = 0;
  for (size_t k = 0; k < samples.size(); k++) {
    const std::vector<double>& x = samples[k];
    const int n = static_cast<int>(x.size());
    for (const double alpha : {0.3, 0.05, 1e-4}) {
      for (const bool conservative : {false, true}) {
        for (const int max_modes : {0, 1, 2}) {
          // Alternates the ties rule instead of doubling the runs. Sample 0 is spread, kept,
          // spread for limits 0, 1, 2, and sample 1 is kept, spread, kept, so every sample meets
          // both rules.
          const bool keep = (k + static_cast<size_t>(max_modes)) % 2 == 1;
          SCOPED_TRACE(::testing::Message()
                       << "sample " << k << ", alpha " << alpha << ", conservative " << conservative
                       << ", max modes " << max_modes << ", keep " << keep);
          const modesplit::Null null =
              conservative ? modesplit::Null::kConservative : modesplit::Null::kUniform;
          const modesplit::Ties ties = keep ? modesplit::Ties::kKeep : modesplit::Ties::kSpread;
          std::vector<Arg> args = {row(x), text("Alpha"), scalar(alpha), text("Null"),
                                   text(conservative ? "Conservative" : "uniform")};
          // The module refuses a MaxModes of 0, so no limit is expressed by leaving the option
          // out.
          if (max_modes > 0) {
            args.push_back(text("MaxModes"));
            args.push_back(scalar(max_modes));
          }
          // Spread is never named, which also checks that it is the module's default.
          if (keep) {
            args.push_back(text("Ties"));
            args.push_back(text("Keep"));
          }
          const Answer a = answer(args);
          expect_library_answer(a, x, alpha, null, max_modes, ties, {1, n});
          // Only X is replaced; the options stay. The figures must be the same and the labels must
          // now be n by 1.
          args[0] = column(x);
          expect_library_answer(answer(args), x, alpha, null, max_modes, ties, {n, 1});
          if (!a.cuts.empty()) with_cuts++;
          if (a.cuts.size() >= 2) many_cuts++;
        }
      }
    }
  }
  EXPECT_GT(with_cuts, 20);
  EXPECT_GT(many_cuts, 5);
}

// X of any numeric class gives the answer of its values as doubles; the
// options of any numeric class, and in any case, the answer of their values.
TEST_F(ModesModule, ClassesAndCasesGiveTheSameAnswer) {
  std::mt19937_64 rng(23);
  // Three groups, because int16 ends at 32767: scaled by 1000 the centres are 0, 10000 and 20000,
  // with a spread of 1000. A fifth group, at 40000, would not fit.
  std::vector<double> x = groups_of(rng, 3, 60);
  for (double& v : x)
    v = std::round(v * 1000);  // whole numbers, exact in every class below
  // 0.25 is a power of two and so the same number in single precision; a level such as 0.05 would
  // change when passed as a single below.
  const Answer expected = answer({row(x), text("Alpha"), scalar(0.25)});
  // Without cuts, the comparisons below would show little.
  ASSERT_GE(expected.cuts.size(), 2u);
  for (const mxClassID class_id : {mxSINGLE_CLASS, mxINT16_CLASS, mxINT32_CLASS, mxINT64_CLASS}) {
    SCOPED_TRACE(static_cast<int>(class_id));
    // `expected` was computed without MaxModes, NaN or MinSize, so the values given here must
    // leave the answer as it is.
    const Answer a = answer({as(class_id, row(x)), text("ALPHA"), as(mxSINGLE_CLASS, scalar(0.25)),
                             text("maxModes"), as(mxUINT8_CLASS, scalar(10)), text("nan"),
                             text("OMIT"), text("minsize"), as(mxINT8_CLASS, scalar(4))});
    EXPECT_TRUE(same_values(a.cuts, expected.cuts, "cuts"));
    EXPECT_TRUE(same_values(a.labels, expected.labels, "labels"));
    EXPECT_TRUE(same_values(a.sizes, expected.sizes, "sizes"));
  }
  // The last of a name counts.
  const Answer last = answer({row(x), text("Alpha"), scalar(0.01), text("Alpha"), scalar(0.25)});
  EXPECT_TRUE(same_values(last.cuts, expected.cuts, "cuts"));
}

// Rounded values: kept as they are, a unimodal sample falls into many parts,
// and every such split is warned of; spread, it is one part, unwarned.
TEST_F(ModesModule, SplitsOfTiedPartsAreWarnedOfUnderKeep) {
  std::mt19937_64 rng(24);
  std::normal_distribution<double> normal;
  // Rounding to halves, as in 0.8 to 1.6 to 2 to 1.0, puts 2000 draws on a few distinct values, so
  // nearly all are tied.
  std::vector<double> x(2000);
  for (double& v : x)
    v = std::round(normal(rng) * 2) / 2;
  const CallResult kept = call(1, {row(x), text("Ties"), text("keep")});
  ASSERT_TRUE(kept.ok) << kept.message;
  ASSERT_GT(mxGetNumberOfElements(kept.outputs[0].get()), 2u);
  // One warning for the whole call, although more than two cuts were made.
  ASSERT_EQ(1u, kept.warnings.size());
  EXPECT_EQ("modesplit_modes:ties", kept.warnings[0].first);
  // No Ties option here: the default has to be the rule that spreads.
  const CallResult spread = call(1, {row(x)});
  ASSERT_TRUE(spread.ok) << spread.message;
  EXPECT_EQ(0u, mxGetNumberOfElements(spread.outputs[0].get()));
  EXPECT_TRUE(spread.warnings.empty());
}

}  // namespace
