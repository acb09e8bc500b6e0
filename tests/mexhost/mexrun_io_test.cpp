// How mexrun reads its inputs and prints its outputs.
#include "mexhost/mexrun_io.h"

#include <gtest/gtest.h>

#include "support/bit_exact.h"
#include "support/process.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace {

using modesplit::mexhost::ArrayPtr;
using modesplit::mexhost::format_array;
using modesplit::mexhost::input_from_argument;
using modesplit::test_support::bits;
using modesplit::test_support::from_bits;

std::vector<int> dims_of(const mxArray* a) {
  const int* d = mxGetDimensions_700(a);
  return std::vector<int>(d, d + mxGetNumberOfDimensions_700(a));
}

// Element i of a real array, whatever its class, as a double.
double element(const mxArray* a, size_t i) {
  const void* data = mxGetData(a);
  switch (mxGetClassID(a)) {
    case mxDOUBLE_CLASS:
      return static_cast<const double*>(data)[i];
    case mxSINGLE_CLASS:
      return static_cast<const float*>(data)[i];
    case mxINT8_CLASS:
      return static_cast<const int8_t*>(data)[i];
    case mxUINT8_CLASS:
      return static_cast<const uint8_t*>(data)[i];
    case mxINT16_CLASS:
      return static_cast<const int16_t*>(data)[i];
    case mxUINT16_CLASS:
      return static_cast<const uint16_t*>(data)[i];
    case mxINT32_CLASS:
      return static_cast<const int32_t*>(data)[i];
    case mxUINT32_CLASS:
      return static_cast<const uint32_t*>(data)[i];
    case mxINT64_CLASS:
      return static_cast<double>(static_cast<const int64_t*>(data)[i]);
    case mxUINT64_CLASS:
      return static_cast<double>(static_cast<const uint64_t*>(data)[i]);
    case mxLOGICAL_CLASS:
      return static_cast<const mxLogical*>(data)[i];
    default:
      return std::nan("");
  }
}

TEST(MexrunInput, LiteralsAndClasses) {
  constexpr double kInf = std::numeric_limits<double>::infinity();
  struct Row {
    const char* argument;
    mxClassID class_id;
    std::vector<int> dims;
    std::vector<double> values;  // column-major
  };
  const Row rows[] = {
      {"1.5", mxDOUBLE_CLASS, {1, 1}, {1.5}},
      {"1 2 3", mxDOUBLE_CLASS, {1, 3}, {1, 2, 3}},
      {"[1,2, 3]", mxDOUBLE_CLASS, {1, 3}, {1, 2, 3}},
      {"1;2;3", mxDOUBLE_CLASS, {3, 1}, {1, 2, 3}},
      {"[1 2; 3 4; 5 6]", mxDOUBLE_CLASS, {3, 2}, {1, 3, 5, 2, 4, 6}},
      {"1 2;", mxDOUBLE_CLASS, {1, 2}, {1, 2}},
      {"[]", mxDOUBLE_CLASS, {0, 0}, {}},
      {"", mxDOUBLE_CLASS, {0, 0}, {}},
      {"[;]", mxDOUBLE_CLASS, {0, 0}, {}},
      {"-inf nan -0 0x1.8p+0", mxDOUBLE_CLASS, {1, 4}, {-kInf, std::nan(""), -0.0, 1.5}},
      {"0.1", mxDOUBLE_CLASS, {1, 1}, {0.1}},
      {"single:0.1 2", mxSINGLE_CLASS, {1, 2}, {static_cast<double>(0.1f), 2}},
      {"int8:-128 127", mxINT8_CLASS, {1, 2}, {-128, 127}},
      {"uint8:0;255", mxUINT8_CLASS, {2, 1}, {0, 255}},
      {"int16:-32768", mxINT16_CLASS, {1, 1}, {-32768}},
      {"uint16:65535", mxUINT16_CLASS, {1, 1}, {65535}},
      {"int32:-2147483648 2147483647", mxINT32_CLASS, {1, 2}, {-2147483648.0, 2147483647}},
      {"uint32:4294967295", mxUINT32_CLASS, {1, 1}, {4294967295.0}},
      {"int64:-9223372036854775808", mxINT64_CLASS, {1, 1}, {-9223372036854775808.0}},
      {"uint64:[]", mxUINT64_CLASS, {0, 0}, {}},
      {"logical:1 0 1", mxLOGICAL_CLASS, {1, 3}, {1, 0, 1}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.argument);
    std::string error;
    const ArrayPtr a = input_from_argument(r.argument, &error);
    ASSERT_NE(nullptr, a) << error;
    EXPECT_EQ(r.class_id, mxGetClassID(a.get()));
    EXPECT_FALSE(mxIsComplex(a.get()));
    EXPECT_EQ(r.dims, dims_of(a.get()));
    ASSERT_EQ(r.values.size(), mxGetNumberOfElements(a.get()));
    for (size_t i = 0; i < r.values.size(); i++) {
      if (std::isnan(r.values[i]))
        EXPECT_TRUE(std::isnan(element(a.get(), i)));
      else
        EXPECT_EQ(bits(r.values[i]), bits(element(a.get(), i))) << "element " << i;
    }
  }
}

TEST(MexrunInput, RefusedArguments) {
  struct Row {
    const char* argument;
    const char* reason;  // within the error
  };
  const Row rows[] = {
      {"1 x 3", "not a number: 'x'"},
      {"1.5.2", "not a number: '1.5.2'"},
      {"1 2;3", "rows of different lengths"},
      {"[1 2", "unbalanced '['"},
      {"int8:128", "does not fit class int8"},
      {"uint8:-1", "does not fit class uint8"},
      {"int32:1.5", "does not fit class int32"},
      {"uint64:18446744073709551616", "does not fit class uint64"},
      {"int16:nan", "does not fit class int16"},
      {"logical:2", "does not fit class logical"},
      {"char:abc", "'char' in 'char:abc' is not a class an input can have"},
      {"float:1", "'float' in 'float:1' is not a class an input can have"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.argument);
    std::string error;
    EXPECT_EQ(nullptr, input_from_argument(r.argument, &error));
    EXPECT_NE(std::string::npos, error.find(r.reason)) << error;
  }
}

TEST(MexrunInput, FilesAreRowsOfAllTheirNumbers) {
  const std::string& dir = modesplit::test_support::scratch_dir();
  struct Row {
    const char* name;
    const char* text;
    std::vector<double> values;
  };
  const Row rows[] = {
      {"lines.txt", "1 2\n3\t4\n\n5\n", {1, 2, 3, 4, 5}},
      {"empty.txt", "", {}},
      // A file's text is never a literal: ';' is no row break there.
      {"one.txt", "  7  ", {7}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    const std::string path = dir + r.name;
    std::ofstream(path) << r.text;
    for (const std::string& argument : {path, "double:" + path}) {
      std::string error;
      const ArrayPtr a = input_from_argument(argument, &error);
      ASSERT_NE(nullptr, a) << error;
      EXPECT_EQ(std::vector<int>({1, static_cast<int>(r.values.size())}), dims_of(a.get()));
      for (size_t i = 0; i < r.values.size(); i++)
        EXPECT_EQ(r.values[i], element(a.get(), i));
    }
    std::remove(path.c_str());
  }
  const std::string bad = dir + "bad.txt";
  std::ofstream(bad) << "1 2; 3\n";
  std::string error;
  EXPECT_EQ(nullptr, input_from_argument(bad, &error));
  EXPECT_EQ(bad + ": not a number: '2;'", error);
  std::remove(bad.c_str());
  // A directory is no file: it is read as a literal, and refused.
  EXPECT_EQ(nullptr, input_from_argument(dir, &error));
  EXPECT_NE(std::string::npos, error.find("not a number")) << error;
}

TEST(MexrunOutput, Formats) {
  std::string error;
  struct Row {
    const char* argument;
    bool hex;
    const char* printed;
  };
  const Row rows[] = {
      {"14", false, "14\n"},
      {"0.1", false, "0.10000000000000001\n"},
      {"0.1", true, "3fb999999999999a\n"},
      {"-0", true, "8000000000000000\n"},
      {"nan", false, "nan\n"},
      {"1 2;3 4", false, "double 2x2\n1 2\n3 4\n"},
      {"[]", false, "double 0x0\n"},
      {"int8:-5 6", false, "int8 1x2\n-5 6\n"},
      {"single:0.1", false, "0.100000001\n"},
      {"logical:1;0", false, "logical 2x1\n1\n0\n"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.argument);
    const ArrayPtr a = input_from_argument(r.argument, &error);
    ASSERT_NE(nullptr, a) << error;
    EXPECT_EQ(r.printed, format_array(a.get(), r.hex));
  }

  const int dims[3] = {1, 2, 2};
  ArrayPtr pages(mxCreateNumericArray_700(3, dims, mxDOUBLE_CLASS, mxCOMPLEX));
  for (int i = 0; i < 4; i++) {
    mxGetPr(pages.get())[i] = i;
    mxGetPi(pages.get())[i] = -i;
  }
  EXPECT_EQ("double 1x2x2\n0+0i 1-1i\n2-2i 3-3i\n", format_array(pages.get(), false));
  ArrayPtr sparse(mxCreateSparse_700(3, 4, 2, mxREAL));
  EXPECT_EQ("sparse double 3x4\n", format_array(sparse.get(), false));
}

TEST(MexrunIo, PrintedDoublesReadBackToTheSameBits) {
  const unsigned seed = 20240611;
  std::mt19937_64 rng(seed);
  for (int i = 0; i < 2000; i++) {
    const uint64_t b = rng();
    const double v = from_bits(b);
    if (std::isnan(v)) continue;  // NaN payloads are not kept by the decimal form
    SCOPED_TRACE("seed " + std::to_string(seed) + " value " + std::to_string(i));
    for (const bool hex : {false, true}) {
      std::string error;
      char text[40];
      std::snprintf(text, sizeof text, "%.17g", v);
      const ArrayPtr a = input_from_argument(text, &error);
      ASSERT_NE(nullptr, a) << error;
      std::string printed = format_array(a.get(), hex);
      printed.pop_back();  // the newline
      if (hex) {
        EXPECT_EQ(b, std::stoull(printed, nullptr, 16));
      } else {
        const ArrayPtr again = input_from_argument(printed, &error);
        ASSERT_NE(nullptr, again) << error;
        EXPECT_EQ(b, bits(*mxGetPr(again.get())));
      }
    }
  }
}

}  // namespace
