// Our MEX host: its arrays, its call scopes, and calls through the loader
// into the probe module, which ends a call in each way a module can.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <type_traits>
#include <vector>

#include "mexhost/host.h"
#include "mexhost/mx_classes.h"
#include "support/process.h"

namespace {

using modesplit::mexhost::ArrayPtr;
using modesplit::mexhost::CallResult;
using modesplit::mexhost::CallScope;
using modesplit::mexhost::Module;

ArrayPtr numeric(std::vector<int> dims, mxClassID class_id = mxDOUBLE_CLASS,
                 mxComplexity complexity = mxREAL) {
  return ArrayPtr(
      mxCreateNumericArray_700(static_cast<int>(dims.size()), dims.data(), class_id, complexity));
}

ArrayPtr scalar(double value) {
  ArrayPtr a = numeric({1, 1});
  *mxGetPr(a.get()) = value;
  return a;
}

std::vector<int> dims_of(const mxArray* a) {
  const int* d = mxGetDimensions_700(a);
  return std::vector<int>(d, d + mxGetNumberOfDimensions_700(a));
}

TEST(HostArray, ShapesAreNormalised) {
  struct Row {
    std::vector<int> given;
    std::vector<int> shape;  // empty: the array is refused
  };
  const Row rows[] = {
      {{}, {1, 1}},           {{5}, {5, 1}},          {{2, 3}, {2, 3}},
      {{2, 3, 1, 1}, {2, 3}}, {{1, 3, 2}, {1, 3, 2}}, {{1, 1, 1}, {1, 1}},
      {{2, 0}, {2, 0}},       {{0, 0, 3}, {0, 0, 3}}, {{2, -1}, {}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(::testing::PrintToString(r.given));
    ArrayPtr a = numeric(r.given);
    if (r.shape.empty()) {
      EXPECT_EQ(nullptr, a);
      continue;
    }
    ASSERT_NE(nullptr, a);
    EXPECT_EQ(r.shape, dims_of(a.get()));
    size_t count = 1;
    for (const int d : r.shape)
      count *= static_cast<size_t>(d);
    EXPECT_EQ(count, mxGetNumberOfElements(a.get()));
    // An array without elements has no data at all: any read of it faults.
    EXPECT_EQ(count == 0, mxGetData(a.get()) == nullptr);
  }
}

TEST(HostArray, ClassesHoldZeroedDataOfTheirWidth) {
  struct Row {
    mxClassID id;
    size_t bytes;
  };
  const Row rows[] = {
      {mxDOUBLE_CLASS, 8}, {mxSINGLE_CLASS, 4}, {mxINT8_CLASS, 1},  {mxUINT8_CLASS, 1},
      {mxINT16_CLASS, 2},  {mxUINT16_CLASS, 2}, {mxINT32_CLASS, 4}, {mxUINT32_CLASS, 4},
      {mxINT64_CLASS, 8},  {mxUINT64_CLASS, 8},
  };
  for (const Row& r : rows) {
    for (const mxComplexity complexity : {mxREAL, mxCOMPLEX}) {
      SCOPED_TRACE(std::to_string(r.id) + (complexity == mxCOMPLEX ? " complex" : " real"));
      ArrayPtr a = numeric({2, 3}, r.id, complexity);
      ASSERT_NE(nullptr, a);
      EXPECT_EQ(r.id, mxGetClassID(a.get()));
      EXPECT_EQ(complexity == mxCOMPLEX, mxIsComplex(a.get()));
      EXPECT_FALSE(mxIsSparse(a.get()));
      EXPECT_EQ(complexity == mxCOMPLEX, mxGetImagData(a.get()) != nullptr);
      // Every byte of the 6 elements is there and zero (the sanitizer build
      // also proves there is not one more).
      const unsigned char* real = static_cast<const unsigned char*>(mxGetData(a.get()));
      for (size_t i = 0; i < 6 * r.bytes; i++)
        ASSERT_EQ(0, real[i]);
      if (complexity == mxCOMPLEX) {
        const unsigned char* imag = static_cast<const unsigned char*>(mxGetImagData(a.get()));
        for (size_t i = 0; i < 6 * r.bytes; i++)
          ASSERT_EQ(0, imag[i]);
      }
    }
  }
  // Only numeric classes come from mxCreateNumericArray_700.
  EXPECT_EQ(nullptr, numeric({1, 1}, mxCHAR_CLASS));
  EXPECT_EQ(nullptr, numeric({1, 1}, mxCELL_CLASS));
}

// The one table of classes, against what each class is known to be: the
// host, the gateways and mexrun all take their element types from it.
TEST(ClassTable, EachClassHasItsNameTypeAndWidth) {
  struct Row {
    mxClassID id;
    const char* name;
    size_t bytes;
    bool is_signed;
    bool is_integer;
    bool numeric;
  };
  const Row rows[] = {
      {mxDOUBLE_CLASS, "double", 8, true, false, true},
      {mxSINGLE_CLASS, "single", 4, true, false, true},
      {mxINT8_CLASS, "int8", 1, true, true, true},
      {mxUINT8_CLASS, "uint8", 1, false, true, true},
      {mxINT16_CLASS, "int16", 2, true, true, true},
      {mxUINT16_CLASS, "uint16", 2, false, true, true},
      {mxINT32_CLASS, "int32", 4, true, true, true},
      {mxUINT32_CLASS, "uint32", 4, false, true, true},
      {mxINT64_CLASS, "int64", 8, true, true, true},
      {mxUINT64_CLASS, "uint64", 8, false, true, true},
      {mxLOGICAL_CLASS, "logical", 1, false, true, false},
      {mxCHAR_CLASS, "char", 2, false, true, false},
  };
  int seen = 0;
  modesplit::mexhost::for_each_class([&](const auto&) { seen++; });
  EXPECT_EQ(static_cast<int>(std::size(rows)), seen);
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    EXPECT_STREQ(r.name, modesplit::mexhost::class_name(r.id));
    EXPECT_EQ(r.bytes, modesplit::mexhost::element_bytes(r.id));
    EXPECT_EQ(r.numeric, modesplit::mexhost::is_numeric_class(r.id));
    const bool found = modesplit::mexhost::visit_class(r.id, [&](const auto& row) {
      using T = modesplit::mexhost::element_type<decltype(row)>;
      EXPECT_EQ(r.is_signed, std::is_signed<T>::value);
      EXPECT_EQ(r.is_integer, std::is_integral<T>::value);
    });
    EXPECT_TRUE(found);
  }
  for (const mxClassID other :
       {mxUNKNOWN_CLASS, mxCELL_CLASS, mxSTRUCT_CLASS, mxVOID_CLASS, mxFUNCTION_CLASS}) {
    SCOPED_TRACE(other);
    EXPECT_EQ(nullptr, modesplit::mexhost::class_name(other));
    EXPECT_EQ(0u, modesplit::mexhost::element_bytes(other));
    EXPECT_FALSE(modesplit::mexhost::is_numeric_class(other));
  }
}

TEST(HostArray, LogicalCharAndSparseArrays) {
  const int dims[2] = {1, 4};
  ArrayPtr logical(mxCreateLogicalArray_700(2, dims));
  ArrayPtr text(mxCreateCharArray_700(2, dims));
  EXPECT_EQ(mxLOGICAL_CLASS, mxGetClassID(logical.get()));
  EXPECT_EQ(mxCHAR_CLASS, mxGetClassID(text.get()));
  EXPECT_EQ(0, static_cast<const mxLogical*>(mxGetData(logical.get()))[3]);
  EXPECT_EQ(0, static_cast<const mxChar*>(mxGetData(text.get()))[3]);

  // A sparse array holds room for its stored values, at least one, not for
  // all of its elements.
  ArrayPtr sparse(mxCreateSparse_700(1000, 1000, 0, mxCOMPLEX));
  EXPECT_TRUE(mxIsSparse(sparse.get()));
  EXPECT_TRUE(mxIsComplex(sparse.get()));
  EXPECT_EQ(mxDOUBLE_CLASS, mxGetClassID(sparse.get()));
  EXPECT_EQ(std::vector<int>({1000, 1000}), dims_of(sparse.get()));
  EXPECT_EQ(0.0, mxGetPr(sparse.get())[0]);
  EXPECT_EQ(0.0, mxGetPi(sparse.get())[0]);
}

TEST(HostArray, TextIsUtf8OutsideAndUtf16Inside) {
  struct Row {
    const char* name;
    std::string given;          // to mxCreateString
    std::vector<mxChar> units;  // the char row it makes
    std::string back;           // from mxArrayToString
  };
  const std::string replacement = "\xEF\xBF\xBD";
  const Row rows[] = {
      {"empty", "", {}, ""},
      {"ascii", "a/b.mda", {'a', '/', 'b', '.', 'm', 'd', 'a'}, "a/b.mda"},
      {"two bytes", "\xC3\xA9", {0xE9}, "\xC3\xA9"},
      {"three bytes", "\xE2\x82\xAC", {0x20AC}, "\xE2\x82\xAC"},
      {"four bytes: a surrogate pair", "\xF0\x9D\x84\x9E", {0xD834, 0xDD1E}, "\xF0\x9D\x84\x9E"},
      {"stray continuation byte", "a\x80z", {'a', 0xFFFD, 'z'}, "a" + replacement + "z"},
      {"sequence cut short", "\xE2\x82", {0xFFFD}, replacement},
      {"overlong", "\xC0\xAF", {0xFFFD, 0xFFFD}, replacement + replacement},
      {"encoded surrogate", "\xED\xA0\x80", {0xFFFD}, replacement},
      {"beyond U+10FFFF", "\xF4\x90\x80\x80", {0xFFFD}, replacement},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    ArrayPtr a(mxCreateString(r.given.c_str()));
    ASSERT_NE(nullptr, a);
    EXPECT_EQ(mxCHAR_CLASS, mxGetClassID(a.get()));
    EXPECT_EQ(std::vector<int>({1, static_cast<int>(r.units.size())}), dims_of(a.get()));
    const mxChar* data = static_cast<const mxChar*>(mxGetData(a.get()));
    EXPECT_EQ(r.units, std::vector<mxChar>(data, data + r.units.size()));
    char* text = mxArrayToString(a.get());
    ASSERT_NE(nullptr, text);
    EXPECT_EQ(r.back, std::string(text));
    mxFree(text);
  }
  EXPECT_EQ(nullptr, mxCreateString(nullptr));

  // Column by column, and a surrogate without its partner is replaced.
  const int dims[2] = {2, 2};
  ArrayPtr block(mxCreateCharArray_700(2, dims));
  mxChar* units = static_cast<mxChar*>(mxGetData(block.get()));
  units[0] = 'a', units[1] = 0xDC00, units[2] = 0xD800, units[3] = 'd';
  char* text = mxArrayToString(block.get());
  EXPECT_EQ("a" + replacement + replacement + "d", std::string(text));
  mxFree(text);
  EXPECT_EQ(nullptr, mxArrayToString(scalar(1).get()));
  mxFree(nullptr);
}

TEST(CallScope, OwnsWhatIsCreatedWhileCurrent) {
  ArrayPtr outside = scalar(1);
  mxArray* kept = nullptr;
  ArrayPtr taken;
  {
    CallScope outer;
    kept = scalar(2).release();
    {
      CallScope inner;
      mxArray* temporary = scalar(3).release();
      EXPECT_EQ(nullptr, inner.release(kept));  // belongs to the outer scope
      EXPECT_EQ(nullptr, inner.release(outside.get()));
      ArrayPtr(temporary).reset();  // destroying an owned array forgets it
    }
    taken = outer.release(kept);
    EXPECT_EQ(nullptr, outer.release(kept));  // already handed out
    scalar(4).release();  // left to the scope: the sanitizer build sees a leak otherwise
  }
  ASSERT_NE(nullptr, taken);
  EXPECT_EQ(2.0, *mxGetPr(taken.get()));
}

// A struct owns the values set into it, and during a call takes only the
// call's own free arrays; the sanitizer build sees a leak or a double free
// when an array is owned twice or by nothing.
TEST(CallScope, StructsOwnTheirValues) {
  const char* names[] = {"a", "b"};
  ArrayPtr input = scalar(1);  // made outside the call, as an input is
  ArrayPtr taken;
  {
    CallScope call;
    mxArray* s = mxCreateStructMatrix_700(1, 2, 2, names);
    ASSERT_NE(nullptr, s);
    EXPECT_EQ(mxSTRUCT_CLASS, mxGetClassID(s));
    EXPECT_EQ(2, mxGetNumberOfFields(s));
    EXPECT_STREQ("b", mxGetFieldNameByNumber(s, 1));
    EXPECT_EQ(nullptr, mxGetFieldNameByNumber(s, 2));
    mxArray* value = mxCreateDoubleScalar(2.5);
    mxSetFieldByNumber_700(s, 1, 0, value);
    EXPECT_EQ(value, mxGetField_700(s, 1, "a"));
    EXPECT_EQ(nullptr, call.release(value));       // the struct's now, not the call's
    mxSetFieldByNumber_700(s, 0, 1, input.get());  // an input is not taken
    EXPECT_EQ(nullptr, mxGetFieldByNumber_700(s, 0, 1));
    mxSetFieldByNumber_700(s, 0, 0, value);  // nor a value another field holds
    EXPECT_EQ(nullptr, mxGetFieldByNumber_700(s, 0, 0));
    mxSetFieldByNumber_700(s, 1, 0, mxCreateLogicalScalar(1));  // 2.5 goes back to the call
    EXPECT_EQ(mxLOGICAL_CLASS, mxGetClassID(mxGetField_700(s, 1, "a")));
    mxSetFieldByNumber_700(s, 2, 0, mxCreateDoubleScalar(3));  // out of range: left to the call
    EXPECT_EQ(nullptr, mxGetField_700(s, 0, "c"));
    taken = call.release(s);
  }
  ASSERT_NE(nullptr, taken);
  EXPECT_EQ(1, *static_cast<mxLogical*>(mxGetData(mxGetField_700(taken.get(), 1, "a"))));
  EXPECT_EQ(0, mxGetNumberOfFields(input.get()));
  EXPECT_EQ(nullptr, mxCreateStructMatrix_700(-1, 1, 2, names));
}

// The sanitizer build proves both halves: a block the scope did not release
// leaks, and one released twice is a double free.
TEST(CallScope, ReleasesTheHostMemoryLeftToIt) {
  ArrayPtr name(mxCreateString("scope"));
  char* outside = mxArrayToString(name.get());
  {
    CallScope scope;
    EXPECT_STREQ("scope", mxArrayToString(name.get()));  // left to the scope
    mxFree(mxArrayToString(name.get()));                 // released first: the scope forgets it
    {
      CallScope inner;
      char* freed_by_inner_call = mxArrayToString(name.get());
      static_cast<void>(freed_by_inner_call);
    }
  }
  EXPECT_STREQ("scope", outside);  // memory from outside a call is the caller's
  mxFree(outside);
}

class ProbeModule : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    std::string error;
    module_ = Module::open(MEXHOST_PROBE_PATH, &error).release();
    ASSERT_NE(nullptr, module_) << error;
  }
  static void TearDownTestSuite() {
    delete module_;
    module_ = nullptr;
  }
  static CallResult call(int nlhs, int action, const std::vector<const mxArray*>& more = {}) {
    ArrayPtr a = scalar(action);
    std::vector<const mxArray*> inputs = {a.get()};
    inputs.insert(inputs.end(), more.begin(), more.end());
    return module_->call(nlhs, inputs);
  }
  static Module* module_;
};
Module* ProbeModule::module_ = nullptr;

TEST_F(ProbeModule, OutputSlots) {
  struct Row {
    int nlhs;
    std::vector<double> outputs;
  };
  // nlhs 0 still has slot 0, and what the module puts there comes back.
  const Row rows[] = {{0, {10}}, {1, {110}}, {3, {310, 311, 312}}};
  for (const Row& r : rows) {
    SCOPED_TRACE("nlhs " + std::to_string(r.nlhs));
    const CallResult result = call(r.nlhs, 0);
    ASSERT_TRUE(result.ok) << result.message;
    ASSERT_EQ(r.outputs.size(), result.outputs.size());
    for (size_t k = 0; k < r.outputs.size(); k++)
      EXPECT_EQ(r.outputs[k], *mxGetPr(result.outputs[k].get()));
  }
  EXPECT_EQ("probe", module_->name());
}

TEST_F(ProbeModule, WaysACallFails) {
  struct Row {
    const char* name;
    int nlhs;
    int action;
    const char* identifier;
    const char* message;
  };
  const Row rows[] = {
      {"plain error", 1, 1, "", "probe: plain error"},
      {"formatted error", 1, 2, "probe:formatted", "42 and text"},
      {"error after creating", 1, 3, "", "probe: error after creating"},
      {"output left empty", 1, 4, "", "probe: output 1 was not assigned"},
      {"exception escapes", 1, 5, "", "probe: an exception escaped mexFunction"},
      {"input returned", 1, 6, "", "probe: output 1 is not an array created by the call"},
      {"text, then an error", 1, 8, "probe:text", "probe \xE2\x82\xAC"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    const CallResult result = call(r.nlhs, r.action);
    EXPECT_FALSE(result.ok);
    EXPECT_TRUE(result.outputs.empty());
    EXPECT_EQ(r.identifier, result.identifier);
    EXPECT_EQ(r.message, result.message);
  }
  // With no output asked for, an empty slot 0 is no error.
  const CallResult none = call(0, 4);
  EXPECT_TRUE(none.ok);
  ASSERT_EQ(1u, none.outputs.size());
  EXPECT_EQ(nullptr, none.outputs[0]);
}

TEST_F(ProbeModule, ErrorsUnwindThroughTheModulesFrames) {
  // The destructor pending in the module's frame runs once for each error
  // call: the error reached the host by unwinding, not by a jump.
  ArrayPtr counter = scalar(0);
  for (const int action : {1, 2}) {
    SCOPED_TRACE(action);
    const CallResult result = call(1, action, {counter.get()});
    EXPECT_FALSE(result.ok);
  }
  EXPECT_EQ(2.0, *mxGetPr(counter.get()));
  // And the host is fine for the next call on the same thread.
  const CallResult after = call(1, 7);
  ASSERT_TRUE(after.ok) << after.message;
  EXPECT_EQ(7.0, *mxGetPr(after.outputs[0].get()));
}

TEST(Loader, RefusesWhatIsNotAModule) {
  const std::string text_file = modesplit::test_support::scratch_dir() + "not_a_module.mexa64";
  std::ofstream(text_file) << "1 2 3\n";
  struct Row {
    std::string path;
    const char* reason;  // expected within the error
  };
  const Row rows[] = {
      {"no/such/module.mexa64", "no/such/module.mexa64"},
      {text_file, text_file.c_str()},
      {MEXHOST_MX_PATH, "exports no mexFunction"},
      // A bare name is the file of that name here, never a library searched for.
      {"libc.so.6", "cannot open shared object file"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.path);
    std::string error;
    EXPECT_EQ(nullptr, Module::open(r.path, &error));
    EXPECT_NE(std::string::npos, error.find(r.reason)) << error;
  }
  std::remove(text_file.c_str());
}

TEST(Loader, ModulesLoadAgainAfterUnloading) {
  for (int round = 0; round < 3; round++) {
    SCOPED_TRACE(round);
    std::string error;
    const std::unique_ptr<Module> module = Module::open(MEXHOST_PROBE_PATH, &error);
    ASSERT_NE(nullptr, module) << error;
    ArrayPtr action = scalar(0);
    const CallResult result = module->call(1, {action.get()});
    ASSERT_TRUE(result.ok);
    EXPECT_EQ(110.0, *mxGetPr(result.outputs[0].get()));
  }
}

}  // namespace
