// How mexrun reads its inputs and prints its outputs.
#include "mexhost/mexrun_io.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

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
using modesplit::mexhost::InputError;
using modesplit::mexhost::kMaxNumberLength;
using modesplit::test_support::bits;
using modesplit::test_support::from_bits;

// The array that `argument` gives; a failure, with the reason, when it gives
// none.
ArrayPtr read_argument(const std::string& argument) {
  // The error is filled by input_from_argument only for the failure text below; tests that check
  // the wording of a refusal call that function themselves.
  InputError error;
  ArrayPtr a = input_from_argument(argument, &error);
  // EXPECT rather than ASSERT, because gtest's ASSERT macros return without a value and so do not
  // compile in a function that returns one. The null array is therefore handed back, and each
  // caller has to test it before it looks inside.
  EXPECT_NE(nullptr, a) << argument << ": " << error.message;
  return a;
}

// Copies the sizes into a vector, so that a shape is compared as a whole, count of dimensions
// included, and printed when it differs.
std::vector<int> dims_of(const mxArray* a) {
  const int* d = mxGetDimensions_700(a);
  return std::vector<int>(d, d + mxGetNumberOfDimensions_700(a));
}

// Element i of a real array, whatever its class, as a double.
double element(const mxArray* a, size_t i) {
  // The data pointer is untyped, so the class decides how wide each element is and whether it is
  // signed. A wrong cast here would read from the wrong offset for every i above 0.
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
      // Beyond 2^53 this cast may round, so it suits only values that a double holds, such as
      // -2^63. Tests of other 64-bit integers compare the stored bytes instead.
      return static_cast<double>(static_cast<const int64_t*>(data)[i]);
    case mxUINT64_CLASS:
      return static_cast<double>(static_cast<const uint64_t*>(data)[i]);
    case mxLOGICAL_CLASS:
      return static_cast<const mxLogical*>(data)[i];
    default:
      // A class without a case gives NaN, which matches no expected number, so the comparison in
      // the caller fails rather than passing by chance.
      return std::nan("");
  }
}

// Parses each argument and checks class, shape and elements against the row. An argument without a
// class prefix gives doubles, blanks or commas part the columns and semicolons part the rows.
TEST(MexrunInput, LiteralsAndClasses) {
  constexpr double kInf = std::numeric_limits<double>::infinity();
  struct Row {
    const char* argument;
    mxClassID class_id;
    std::vector<int> dims;
    std::vector<double> values;  // column-major
  };
  // Values are listed in storage order, down each column: "[1 2; 3 4; 5 6]" is 3x2 and is stored
  // as 1, 3, 5, 2, 4, 6. In the single row rounded once, the text lies just above 1 + 2^-24, the
  // midpoint between 1 and the next single, 1 + 2^-23. A double would land on the midpoint itself,
  // and the tie would then go to the even neighbour, 1.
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
      // Too small for a double: rounded to the nearest, a subnormal or 0, as
      // strtod rounds; only an overflow is refused.
      {"4.9406564584124654e-324 1e-400 -1e-400", mxDOUBLE_CLASS, {1, 3}, {0x1p-1074, 0.0, -0.0}},
      {"1.7976931348623157e308 inf", mxDOUBLE_CLASS, {1, 2}, {1.7976931348623157e308, kInf}},
      // Rounded once, to single: through double it would be a tie, and 1.
      {"single:1.00000005960464477550", mxSINGLE_CLASS, {1, 1}, {1.0 + 0x1p-23}},
      {"single:3.4028235e38 -inf", mxSINGLE_CLASS, {1, 2}, {3.4028234663852886e38, -kInf}},
      {"single:0.1 2", mxSINGLE_CLASS, {1, 2}, {static_cast<double>(0.1f), 2}},
      {"int8:-128 127", mxINT8_CLASS, {1, 2}, {-128, 127}},
      // Decimal notation with an integral value, read exactly.
      {"int8:1e2 -0 +7 2.50e1 1000e-1 0.0", mxINT8_CLASS, {1, 6}, {100, 0, 7, 25, 100, 0}},
      {"uint8:-0 -0.0e5", mxUINT8_CLASS, {1, 2}, {0, 0}},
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
    const ArrayPtr a = read_argument(r.argument);
    // read_argument has already recorded the failure, so the remaining rows can still run.
    if (a == nullptr) continue;
    EXPECT_EQ(r.class_id, mxGetClassID(a.get()));
    EXPECT_FALSE(mxIsComplex(a.get()));
    EXPECT_EQ(r.dims, dims_of(a.get()));
    // ASSERT, since the loop below indexes the array by the expected count and would read past the
    // end of a shorter one.
    ASSERT_EQ(r.values.size(), mxGetNumberOfElements(a.get()));
    for (size_t i = 0; i < r.values.size(); i++) {
      // NaN is checked only for being NaN, as its sign and payload are not part of the
      // expectation. Everything else is compared by bits, because == would take -0.0 for 0.0 and
      // miss a lost sign.
      if (std::isnan(r.values[i]))
        EXPECT_TRUE(std::isnan(element(a.get(), i)));
      else
        EXPECT_EQ(bits(r.values[i]), bits(element(a.get(), i))) << "element " << i;
    }
  }
}

// Refusals of literals, with the whole message compared. Several bad words stand after "1 "
// because a lone word that is no number is taken for a file name and would give a different error.
TEST(MexrunInput, RefusedArguments) {
  // One character above the limit, so this is the shortest number that is refused for its length.
  const std::string too_long(kMaxNumberLength + 1, '1');
  struct Row {
    std::string argument;
    std::string reason;  // the whole error
  };
  const Row rows[] = {
      {"1 x 3", "not a number: 'x'"},
      {"1 2;3", "rows of different lengths"},
      {"[1 2", "unbalanced '['"},
      {"int8:128", "'128' does not fit class int8 (integers from -128 to 127)"},
      {"uint8:-1", "'-1' does not fit class uint8 (integers from 0 to 255)"},
      {"int32:1.5", "'1.5' does not fit class int32 (integers from -2147483648 to 2147483647)"},
      {"int32:1e10", "'1e10' does not fit class int32 (integers from -2147483648 to 2147483647)"},
      // Integral only after a rounding to double: not an integer.
      {"int8:0.99999999999999999999",
       "'0.99999999999999999999' does not fit class int8 (integers from -128 to 127)"},
      // Hexadecimal is for the floating classes.
      {"int8:0x10", "'0x10' does not fit class int8 (integers from -128 to 127)"},
      {"int64:9223372036854775808",
       "'9223372036854775808' does not fit class int64 (integers from -9223372036854775808 to "
       "9223372036854775807)"},
      {"int64:-9223372036854775809",
       "'-9223372036854775809' does not fit class int64 (integers from -9223372036854775808 to "
       "9223372036854775807)"},
      {"uint64:18446744073709551616",
       "'18446744073709551616' does not fit class uint64 (integers from 0 to "
       "18446744073709551615)"},
      {"uint64:1e20", "'1e20' does not fit class uint64 (integers from 0 to 18446744073709551615)"},
      {"int16:nan", "'nan' does not fit class int16 (integers from -32768 to 32767)"},
      {"int16:1e999", "'1e999' does not fit class int16 (integers from -32768 to 32767)"},
      {"logical:2", "'2' does not fit class logical (0 or 1)"},
      {"1e999",
       "'1e999' does not fit class double (finite values up to 1.7976931348623157e+308 in "
       "magnitude, or inf)"},
      {"1 -1e999",
       "'-1e999' does not fit class double (finite values up to "
       "1.7976931348623157e+308 in magnitude, or inf)"},
      {"single:1e39",
       "'1e39' does not fit class single (finite values up to 3.40282347e+38 in magnitude, or "
       "inf)"},
      // Bad tokens are shown cut short, with their control bytes escaped.
      {"1 \x01\x1b[2Jx\x7f\xc3\xa9", "not a number: '\\x01\\x1b[2Jx\\x7f\\xc3\\xa9'"},
      {"1 " + std::string(100, 'x'), "not a number: '" + std::string(40, 'x') + "...'"},
      {"1 " + too_long, "a number longer than 4096 characters: '" + std::string(40, '1') + "...'"},
      {"char:abc", "'char' is not a class an input can have (numeric classes and logical)"},
      {"float:1", "'float' is not a class an input can have (numeric classes and logical)"},
  };
  for (const Row& r : rows) {
    // The trace shows the argument escaped, since one row holds a terminal control sequence that
    // would otherwise go raw into the test log.
    SCOPED_TRACE(modesplit::mexhost::escaped(r.argument, 80));
    InputError error;
    EXPECT_EQ(nullptr, input_from_argument(r.argument, &error));
    EXPECT_EQ(r.reason, error.message);
    // A refused literal must leave this flag false; the tests on files expect it true, and that is
    // how a caller tells the two kinds of error apart.
    EXPECT_FALSE(error.names_file);
  }
}

// The 64-bit classes hold integers that no double holds: each must arrive
// with all of its bits, and print back digit for digit.
TEST(MexrunInput, SixtyFourBitIntegersAreExact) {
  // The expected bits are unsigned for both classes, so negative values appear in two's
  // complement: -1 is 64 ones, and the lowest int64 is the top bit alone.
  struct Row {
    const char* argument;
    mxClassID class_id;
    uint64_t bits;  // of the element, as stored
    const char* printed;
  };
  // 9007199254740993 is 2^53 + 1, the first positive integer that a double cannot hold; a parser
  // that went through double would give 9007199254740992. The rows with a point or an exponent
  // need the same exactness: 1844674407370955161.5e1 is 2^64 - 1 once the point has moved, with no
  // digit to round.
  const Row rows[] = {
      {"int64:9007199254740993", mxINT64_CLASS, 9007199254740993u, "9007199254740993"},
      {"int64:9223372036854775807", mxINT64_CLASS, 0x7fffffffffffffffu, "9223372036854775807"},
      {"int64:-9223372036854775808", mxINT64_CLASS, 0x8000000000000000u, "-9223372036854775808"},
      {"int64:-9223372036854775807", mxINT64_CLASS, 0x8000000000000001u, "-9223372036854775807"},
      {"int64:-1", mxINT64_CLASS, 0xffffffffffffffffu, "-1"},
      {"int64:9.223372036854775807e18", mxINT64_CLASS, 0x7fffffffffffffffu, "9223372036854775807"},
      {"uint64:18446744073709551615", mxUINT64_CLASS, 0xffffffffffffffffu, "18446744073709551615"},
      {"uint64:18446744073709551615.000", mxUINT64_CLASS, 0xffffffffffffffffu,
       "18446744073709551615"},
      {"uint64:1844674407370955161.5e1", mxUINT64_CLASS, 0xffffffffffffffffu,
       "18446744073709551615"},
      {"uint64:00000000000000000000000000012345678901234567890", mxUINT64_CLASS,
       12345678901234567890u, "12345678901234567890"},
      {"uint64:9007199254740993", mxUINT64_CLASS, 9007199254740993u, "9007199254740993"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.argument);
    const ArrayPtr a = read_argument(r.argument);
    if (a == nullptr) continue;
    EXPECT_EQ(r.class_id, mxGetClassID(a.get()));
    // The copy below reads eight bytes, so there must be an element there before it runs.
    ASSERT_EQ(1u, mxGetNumberOfElements(a.get()));
    // Copying the bytes serves int64 and uint64 alike and avoids the conversion to double in
    // element().
    uint64_t stored;
    std::memcpy(&stored, mxGetData(a.get()), sizeof stored);
    EXPECT_EQ(r.bits, stored);
    EXPECT_EQ(std::string(r.printed) + "\n", format_array(a.get(), false));
  }
}

// Puts `text` in the scratch folder and gives its path; the caller removes the file. The stream is
// a temporary, so it is flushed and closed at the end of its statement, before anybody reads the
// path. Binary mode and a std::string keep carriage returns and NUL bytes as given.
std::string written(const std::string& name, const std::string& text) {
  const std::string path = modesplit::test_support::scratch_dir() + name;
  std::ofstream(path, std::ios::binary) << text;
  return path;
}

// Line breaks in a file only part numbers, so the shape is 1xN however the lines are cut. An empty
// or blank file gives 1x0, unlike the empty literal, which gives 0x0.
TEST(MexrunInput, FilesAreRowsOfAllTheirNumbers) {
  struct Row {
    const char* name;
    const char* text;
    std::vector<double> values;
  };
  const Row rows[] = {
      {"lines.txt", "1 2\n3\t4\n\n5\n", {1, 2, 3, 4, 5}},
      {"crlf.txt", "1\r\n2\r\n", {1, 2}},
      {"empty.txt", "", {}},
      {"blank.txt", " \n\t\n", {}},
      {"no_newline.txt", "6 7", {6, 7}},
      // A file's text is never a literal: ';' is no row break there.
      {"one.txt", "  7  ", {7}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    const std::string path = written(r.name, r.text);
    // The bare path and the one with "double:" before it must give the same array, as double is
    // the default class. The file is removed only after both reads.
    for (const std::string& argument : {path, "double:" + path}) {
      const ArrayPtr a = read_argument(argument);
      if (a == nullptr) continue;
      EXPECT_EQ(std::vector<int>({1, static_cast<int>(r.values.size())}), dims_of(a.get()));
      for (size_t i = 0; i < r.values.size(); i++)
        EXPECT_EQ(r.values[i], element(a.get(), i));
    }
    std::remove(path.c_str());
  }
}

// Each refusal names the file and the line of the offending text.
TEST(MexrunInput, FileRefusalsNameFileAndLine) {
  struct Row {
    const char* name;
    // A std::string, as two rows contain a NUL byte. They are built with an explicit length, since
    // a plain literal would end at the NUL: "1 2\n3\0 4\n" is 9 bytes, of which only 5 would be
    // left.
    std::string text;
    const char* prefix;  // the class, before the path
    std::string reason;  // the error after "PATH:"
  };
  const Row rows[] = {
      {"bad.txt", "1 2; 3\n", "", "1: not a number: '2;'"},
      {"later.txt", "1\n2\n\n 3 abc\n", "", "4: not a number: 'abc'"},
      {"crlf_bad.txt", "1\r\n2\r\nx\r\n", "", "3: not a number: 'x'"},
      {"nul.txt", std::string("1 2\n3\0 4\n", 9), "", "2: a NUL byte: not a text of numbers"},
      {"nul_alone.txt", std::string("\0", 1), "", "1: a NUL byte: not a text of numbers"},
      {"controls.txt", "1 \x1b[31m\n", "", "1: not a number: '\\x1b[31m'"},
      {"long.txt", "1\n" + std::string(kMaxNumberLength + 1, '2'), "",
       "2: a number longer than 4096 characters: '" + std::string(40, '2') + "...'"},
      {"overflow.txt", "1 1e999", "",
       "1: '1e999' does not fit class double (finite values up to 1.7976931348623157e+308 in "
       "magnitude, or inf)"},
      {"int8.txt", "1\n300\n",
       "int8:", "2: '300' does not fit class int8 (integers from -128 to 127)"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    const std::string path = written(r.name, r.text);
    InputError error;
    EXPECT_EQ(nullptr, input_from_argument(r.prefix + path, &error));
    // The message starts with the path alone: the class prefix of the argument is not part of it.
    EXPECT_EQ(path + ":" + r.reason, error.message);
    EXPECT_TRUE(error.names_file);
    std::remove(path.c_str());
  }
}

// The message has to carry the system's own reason, and the path without its class prefix. The
// file created first is there for the last row, where a regular file is used as if it were a
// folder.
TEST(MexrunInput, FilesThatCannotBeOpenedSayWhy) {
  const std::string& dir = modesplit::test_support::scratch_dir();
  const std::string file = written("plain.txt", "1 2\n");
  struct Row {
    std::string argument;
    std::string message;
  };
  // The two bare names are looked up in the working directory, so these rows rely on no file
  // called x.txt or 1.5.2 being there.
  const Row rows[] = {
      {dir + "missing.txt", "cannot open '" + dir + "missing.txt': No such file or directory"},
      {"int64:" + dir + "missing.txt",
       "cannot open '" + dir + "missing.txt': No such file or directory"},
      // A word that is no number names a file more likely than a value.
      {"x.txt", "cannot open 'x.txt': No such file or directory"},
      {"1.5.2", "cannot open '1.5.2': No such file or directory"},
      {dir, "cannot open '" + dir + "': Is a directory"},
      {"single:" + dir, "cannot open '" + dir + "': Is a directory"},
      {file + "/x", "cannot open '" + file + "/x': Not a directory"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.argument);
    InputError error;
    EXPECT_EQ(nullptr, input_from_argument(r.argument, &error));
    EXPECT_EQ(r.message, error.message);
    EXPECT_TRUE(error.names_file);
  }
  std::remove(file.c_str());
}

TEST(MexrunInput, UnreadableFileSaysWhy) {
  const std::string path = written("unreadable.txt", "1 2\n");
  chmod(path.c_str(), 0);
  // Root can read a file whatever its mode, so the test asks whether the chmod had any effect
  // instead of assuming it.
  const bool still_readable = access(path.c_str(), R_OK) == 0;
  InputError error;
  const ArrayPtr a = input_from_argument(path, &error);
  // Removed before the skip and the checks, because GTEST_SKIP returns from the test and would
  // leave the file behind.
  std::remove(path.c_str());
  if (still_readable) GTEST_SKIP() << "this user reads files whatever their permissions (root)";
  EXPECT_EQ(nullptr, a);
  EXPECT_EQ("cannot open '" + path + "': Permission denied", error.message);
}

// A pipe has no size and cannot be read twice: a file is read in one pass.
TEST(MexrunInput, PipesAreReadToTheirEnd) {
  int ends[2];
  ASSERT_EQ(0, pipe(ends));
  const std::string text = "1 2\n3 4.5";
  // The test is both writer and reader on one thread. That works because these few bytes fit in
  // the pipe's buffer, so the write returns before anything has been read.
  ASSERT_EQ(static_cast<ssize_t>(text.size()), write(ends[1], text.data(), text.size()));
  // The write end must be closed before the read starts: while it is open the reader sees no end
  // of file and would wait for ever.
  close(ends[1]);
  // On Linux this path opens the pipe's read end by name, so the reader goes through its ordinary
  // file path. The text has no final newline, so the end of the pipe is what ends the number 4.5.
  const ArrayPtr a = read_argument("/proc/self/fd/" + std::to_string(ends[0]));
  close(ends[0]);
  ASSERT_NE(nullptr, a);
  EXPECT_EQ(std::vector<int>({1, 4}), dims_of(a.get()));
  EXPECT_EQ(4.5, element(a.get(), 3));
}

// Write-then-read over files of many blocks, with numbers cut by every block
// boundary: each value comes back with its bits, in its place.
TEST(MexrunInput, FilesReadBackWhatWasWritten) {
  // A fixed seed makes a failure repeatable. The standard fixes the output of mt19937_64, and the
  // choices below use % on it rather than a library distribution, whose results may differ between
  // implementations.
  const unsigned seed = 1313;
  SCOPED_TRACE("seed " + std::to_string(seed));
  std::mt19937_64 rng(seed);
  const char* const blanks[] = {" ", "\n", "\t", "  ", "\r\n", " \n\n"};
  constexpr int kValues = 40000;  // about 900 KB of text: 14 blocks of 64 KiB

  std::string text;
  std::vector<uint64_t> doubles;
  for (int i = 0; i < kValues; i++) {
    uint64_t b = rng();
    double v;
    std::memcpy(&v, &b, sizeof v);
    // Random bits with all exponent bits set, about 1 in 2048, are an infinity or a NaN. They are
    // replaced by the index, since the text of a NaN would not bring its payload back.
    if (std::isnan(v) || std::isinf(v)) v = static_cast<double>(i);
    char number[48];
    // Both forms give back the same double: %a is exact, and 17 significant digits are enough for
    // any double. Either takes at most 24 characters here, well within the buffer.
    std::snprintf(number, sizeof number, i % 3 == 0 ? "%a" : "%.17g", v);
    text += number;
    text += blanks[rng() % 6];
    doubles.push_back(bits(v));
  }
  std::string int_text;
  std::vector<uint64_t> integers;
  for (int i = 0; i < kValues; i++) {
    // The random shift, from 0 to 63 places, spreads the magnitudes, so that short and long
    // numbers both occur. Without it nearly all would have 18 or 19 digits; a shift of 63 leaves
    // only 0 or -1.
    const int64_t v = static_cast<int64_t>(rng()) >> (rng() % 64);
    int_text += std::to_string(v) + blanks[rng() % 6];
    integers.push_back(static_cast<uint64_t>(v));
  }

  // The text and the expected values are held by reference to avoid copying them; both outlive the
  // loop that uses the cases.
  struct Case {
    const char* name;
    const char* prefix;
    const std::string& text;
    const std::vector<uint64_t>& expected;
  };
  for (const Case& c :
       {Case{"doubles.txt", "", text, doubles}, Case{"int64.txt", "int64:", int_text, integers}}) {
    SCOPED_TRACE(c.name);
    const std::string path = written(c.name, c.text);
    const ArrayPtr a = read_argument(c.prefix + path);
    // Removed before the assertions, any of which may leave the test.
    std::remove(path.c_str());
    ASSERT_NE(nullptr, a);
    ASSERT_EQ(std::vector<int>({1, kValues}), dims_of(a.get()));
    // Both classes have 8-byte elements, so one raw copy serves for the two cases and keeps every
    // bit, including the sign of a zero.
    std::vector<uint64_t> got(kValues);
    std::memcpy(got.data(), mxGetData(a.get()), kValues * sizeof(uint64_t));
    // ASSERT stops at the first difference. A single lost or split number shifts all that follow,
    // and would otherwise be reported thousands of times.
    for (int i = 0; i < kValues; i++)
      ASSERT_EQ(c.expected[static_cast<size_t>(i)], got[static_cast<size_t>(i)]) << "value " << i;
  }
}

// A single value is printed bare; any other shape gets a line with its class and sizes, then one
// line for each row. With hex set, a double is shown as the 16 digits of its bits, so -0 is
// 8000000000000000.
TEST(MexrunOutput, Formats) {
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
    const ArrayPtr a = read_argument(r.argument);
    ASSERT_NE(nullptr, a);
    EXPECT_EQ(r.printed, format_array(a.get(), r.hex));
  }

  // Storage runs through the columns of the first page, then those of the second, so elements 0
  // and 1 make the first printed line and 2 and 3 the next. The imaginary part is negated as an
  // int, so element 0 gets plain 0, not -0, and prints as 0+0i.
  const int dims[3] = {1, 2, 2};
  ArrayPtr pages(mxCreateNumericArray_700(3, dims, mxDOUBLE_CLASS, mxCOMPLEX));
  for (int i = 0; i < 4; i++) {
    mxGetPr(pages.get())[i] = i;
    mxGetPi(pages.get())[i] = -i;
  }
  EXPECT_EQ("double 1x2x2\n0+0i 1-1i\n2-2i 3-3i\n", format_array(pages.get(), false));
  // Only the heading is expected for a sparse array: its stored values are not printed.
  ArrayPtr sparse(mxCreateSparse_700(3, 4, 2, mxREAL));
  EXPECT_EQ("sparse double 3x4\n", format_array(sparse.get(), false));

  // A struct's fields one a line, a value of several lines indented, text
  // in quotes, an empty field as [].
  const char* names[] = {"p", "rows", "source", "none"};
  // Four fields are created and three are set below, so that "none" stays empty and shows how a
  // missing value prints.
  ArrayPtr record(mxCreateStructMatrix_700(1, 1, 4, names));
  mxSetFieldByNumber_700(record.get(), 0, 0, mxCreateDoubleScalar(0.5));
  // Arguments are the element, then the field, both from 0. release() gives up the pointer because
  // the struct owns the array from here on; an ArrayPtr that kept it would destroy it a second
  // time.
  mxSetFieldByNumber_700(record.get(), 0, 1, read_argument("1;2").release());
  mxSetFieldByNumber_700(record.get(), 0, 2, mxCreateString("table"));
  EXPECT_EQ("struct 1x1\np: 0.5\nrows: double 2x1\n  1\n  2\nsource: 'table'\nnone: []\n",
            format_array(record.get(), false));
  // The same name list is passed with a count of 1, so only "p" is used. With more than one
  // element each line starts with the element's number, counted from 1, and element 1, which was
  // not set, prints [].
  ArrayPtr pair(mxCreateStructMatrix_700(1, 2, 1, names));
  mxSetFieldByNumber_700(pair.get(), 1, 0, mxCreateLogicalScalar(1));
  EXPECT_EQ("struct 1x2\n(1) p: []\n(2) p: 1\n", format_array(pair.get(), false));
}

// Random bit patterns go from text to array to text, so subnormals and extreme exponents are
// covered as well as ordinary values. Infinities are not skipped, as they have a text form that
// reads back.
TEST(MexrunIo, PrintedDoublesReadBackToTheSameBits) {
  const unsigned seed = 20240611;
  std::mt19937_64 rng(seed);
  for (int i = 0; i < 2000; i++) {
    const uint64_t b = rng();
    const double v = from_bits(b);
    if (std::isnan(v)) continue;  // NaN payloads are not kept by the decimal form
    SCOPED_TRACE("seed " + std::to_string(seed) + " value " + std::to_string(i));
    // The input text is decimal in both rounds; the flag changes only how the array is printed.
    for (const bool hex : {false, true}) {
      char text[40];
      std::snprintf(text, sizeof text, "%.17g", v);
      const ArrayPtr a = read_argument(text);
      ASSERT_NE(nullptr, a);
      std::string printed = format_array(a.get(), hex);
      // A 1x1 array prints as its value and a newline, with no heading, so what is left is the
      // number alone.
      printed.pop_back();  // the newline
      if (hex) {
        // The hexadecimal form is the bit pattern itself, so it is parsed as an integer and
        // compared directly; the decimal form has to go through the reader again.
        EXPECT_EQ(b, std::stoull(printed, nullptr, 16));
      } else {
        const ArrayPtr again = read_argument(printed);
        ASSERT_NE(nullptr, again);
        EXPECT_EQ(b, bits(*mxGetPr(again.get())));
      }
    }
  }
}

}  // namespace
