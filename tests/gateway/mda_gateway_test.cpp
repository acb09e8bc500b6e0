// mdaread.mexa64 and mdawrite.mexa64 as a host sees them: loaded from their
// files by our host and called through mexFunction. Every file they write or
// read is compared with what the library's Mda::write and Mda::read make of
// the same array or file.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "mda/mda.h"
#include "mda/mda_io.h"
#include "mda/mda_types.h"
#include "mexhost/host.h"
#include "support/address_space.h"
#include "support/bit_exact.h"
#include "support/mda_arrays.h"
#include "support/sanitizers.h"

namespace {

using modesplit::Mda;
using modesplit::mdaTypeCode;
using modesplit::mdaTypeName;
using modesplit::mexhost::ArrayPtr;
using modesplit::mexhost::CallResult;
using modesplit::mexhost::Module;
using modesplit::test_support::Bytes;
using modesplit::test_support::ByteWriter;
using modesplit::test_support::elements_of;
using modesplit::test_support::fresh_folder;
using modesplit::test_support::kInf;
using modesplit::test_support::kNaN;
using modesplit::test_support::names_in;
using modesplit::test_support::output_of;
using modesplit::test_support::read_file;
using modesplit::test_support::same_bits;
using modesplit::test_support::shape_of;
using modesplit::test_support::temp_path;
using modesplit::test_support::write_file;

// --- Host arrays -------------------------------------------------------------

template <typename T>
void store(void* data, const std::vector<double>& values) {
  // Writes one element per value and checks no bound, so the array must have at least
  // values.size() elements. With no values the array stays as it was created.
  for (size_t i = 0; i < values.size(); i++)
    static_cast<T*>(data)[i] = static_cast<T>(values[i]);
}

// A real array of `class_id` and `dims` holding `values` (column-major,
// zeros where short), each converted to the class as a C++ cast does.
ArrayPtr numeric(std::vector<int> dims, const std::vector<double>& values,
                 mxClassID class_id = mxDOUBLE_CLASS, mxComplexity complexity = mxREAL) {
  const int n = static_cast<int>(dims.size());
  // The creator for logical arrays takes no complexity, so that argument counts only for the
  // numeric classes. For a complex array just the real part is filled below.
  ArrayPtr a(class_id == mxLOGICAL_CLASS
                 ? mxCreateLogicalArray_700(n, dims.data())
                 : mxCreateNumericArray_700(n, dims.data(), class_id, complexity));
  void* data = mxGetData(a.get());
  switch (class_id) {
    case mxDOUBLE_CLASS:
      store<double>(data, values);
      break;
    case mxSINGLE_CLASS:
      store<float>(data, values);
      break;
    case mxINT8_CLASS:
      store<int8_t>(data, values);
      break;
    case mxUINT8_CLASS:
      store<uint8_t>(data, values);
      break;
    case mxINT16_CLASS:
      store<int16_t>(data, values);
      break;
    case mxUINT16_CLASS:
      store<uint16_t>(data, values);
      break;
    case mxINT32_CLASS:
      store<int32_t>(data, values);
      break;
    case mxUINT32_CLASS:
      store<uint32_t>(data, values);
      break;
    case mxINT64_CLASS:
      store<int64_t>(data, values);
      break;
    case mxUINT64_CLASS:
      store<uint64_t>(data, values);
      break;
    case mxLOGICAL_CLASS:
      store<mxLogical>(data, values);
      break;
    default:
      break;
  }
  return a;
}

// The text ends at the first null character, as C strings do. An empty string gives a char array
// without elements, which is not the same input as leaving the argument out.
ArrayPtr text(const std::string& s) {
  return ArrayPtr(mxCreateString(s.c_str()));
}

// A 1xN char row of the bytes of `s`, NUL bytes included, as a host makes
// it of [f char(0) 'x'].
ArrayPtr char_row(const std::string& s) {
  const std::vector<int> dims = {1, static_cast<int>(s.size())};
  ArrayPtr a(mxCreateCharArray_700(2, dims.data()));
  mxChar* units = static_cast<mxChar*>(mxGetData(a.get()));
  for (size_t i = 0; i < s.size(); i++)
    units[i] = static_cast<unsigned char>(s[i]);
  return a;
}

// Copies the sizes, so the result stays usable after the array is gone.
std::vector<int> dims_of(const mxArray* a) {
  const int* d = mxGetDimensions_700(a);
  return std::vector<int>(d, d + mxGetNumberOfDimensions_700(a));
}

// Valid only for a full array of class double, since the elements are read through mxGetPr
// whatever the class is.
std::vector<double> doubles_of(const mxArray* a) {
  const double* p = mxGetPr(a);
  return std::vector<double>(p, p + mxGetNumberOfElements(a));
}

std::string string_of(const mxArray* a) {
  char* s = mxArrayToString(a);
  // The characters are copied before mxFree gives the buffer back. An array that yields no text
  // becomes a marker that no data type is called, so the comparison fails with a readable message.
  std::string out = s != nullptr ? s : "(not text)";
  mxFree(s);
  return out;
}

// The shape MATLAB shows for these sizes: trailing 1s dropped, at least two.
std::vector<int> shown(std::vector<int> sizes) {
  // For example {7} becomes {7, 1} and {3, 2, 1, 1, 1, 1} becomes {3, 2}, while {2, 1, 1, 3}
  // stays, because only 1s at the end are dropped.
  while (sizes.size() < 2)
    sizes.push_back(1);
  while (sizes.size() > 2 && sizes.back() == 1)
    sizes.pop_back();
  return sizes;
}

// An empty list counts as one element, and a size of 0 makes the whole count 0.
size_t count_of(const std::vector<int>& dims) {
  size_t n = 1;
  for (const int d : dims)
    n *= static_cast<size_t>(d);
  return n;
}

// --- The modules ---------------------------------------------------------------

class MdaModules : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    std::string error;
    // Both modules stay loaded for the whole suite, owned by these raw static pointers. If the
    // first fails to open, the assertion returns at once and the second pointer stays null, which
    // the deletes below accept.
    reader_ = Module::open(MDAREAD_MEX_PATH, &error).release();
    ASSERT_NE(nullptr, reader_) << error;
    writer_ = Module::open(MDAWRITE_MEX_PATH, &error).release();
    ASSERT_NE(nullptr, writer_) << error;
  }
  static void TearDownTestSuite() {
    delete reader_;
    delete writer_;
    reader_ = writer_ = nullptr;
  }

  // Two outputs by default: the array, then the name of the file's data type.
  static CallResult read(const std::string& path, int nlhs = 2) {
    const ArrayPtr p = text(path);
    return reader_->call(nlhs, {p.get()});
  }
  // A null dtype leaves the third argument out, so the module picks the type by the array's class.
  // An empty string would be passed on as a third argument, which the module refuses as an unknown
  // type.
  static CallResult write(const mxArray* a, const std::string& path, const char* dtype = nullptr) {
    const ArrayPtr p = text(path);
    const ArrayPtr t = text(dtype != nullptr ? dtype : "");
    std::vector<const mxArray*> inputs = {a, p.get()};
    if (dtype != nullptr) inputs.push_back(t.get());
    return writer_->call(0, inputs);
  }

  static Module* reader_;
  static Module* writer_;
};
Module* MdaModules::reader_ = nullptr;
Module* MdaModules::writer_ = nullptr;

// What the library writes for an array of `type` and `sizes` holding
// `values`: its file's bytes, and what Mda::read then gives.
struct LibraryFile {
  // What the writing module must produce, byte for byte; read_back is what the reading module must
  // produce from the same file.
  Bytes bytes;
  Mda read_back;
};
// The values must number the product of the sizes. The file at path is overwritten by each call,
// and it stays there afterwards so that a test can hand it to the reading module.
LibraryFile library_file(int type, std::vector<int> sizes, const std::vector<double>& values,
                         const std::string& path) {
  Mda a;
  a.setDataType(type);
  a.allocate(static_cast<int>(sizes.size()), sizes.data());
  a.setValues(values.data());
  EXPECT_EQ(1, a.write(path.c_str()));
  LibraryFile out;
  out.bytes = read_file(path);
  // Read from the file and not taken from the array above, so it holds what is left of the values
  // after the encoding, which for the narrow types is not what went in.
  EXPECT_EQ(1, out.read_back.read(path.c_str()));
  return out;
}

// Values that every encoding treats differently: fractions, both signs,
// values beyond 8, 16 and 32 bits and beyond float's range, NaN, the
// infinities and -0.
const std::vector<double> kAwkward = {
    0.1,  -1.9, 70000.7, 3.99, -32769.0, 65535.0,      256.0,      -0.0,   1e10,  -2147483649.0,
    kNaN, kInf, -kInf,   1e40, -5.5,     2147483647.0, 16777217.0, -128.0, 255.5, 1e-50};

std::vector<double> awkward_values(size_t n) {
  std::vector<double> v(n);
  // From the second pass through the list on, the element's index is added: element 20 is 0.1 + 20
  // = 20.1 and element 22 is 70000.7 + 22 = 70022.7. Repeats of a finite value thus mostly differ,
  // and elements written in the wrong place are noticed. NaN and the infinities stay what they
  // are.
  for (size_t i = 0; i < n; i++)
    v[i] = kAwkward[i % kAwkward.size()] + (i >= kAwkward.size() ? static_cast<double>(i) : 0.0);
  return v;
}

// Tests the two modules apart from each other: the writer's file is compared with the library's
// file, and the reader is given the library's file, not the writer's. An error that both modules
// shared could otherwise cancel out.
TEST_F(MdaModules, WritesTheLibrarysBytesAndReadsThemBack) {
  std::vector<int> many(50, 1);
  // Only the first and the last of the 50 sizes differ from 1, giving 4 elements. If the last size
  // were lost on the way, the count would drop to 2.
  many[0] = 2;
  many[49] = 2;  // dimension 50 matters
  std::vector<int> trailing = {3, 2, 1, 1, 1, 1};
  const std::vector<std::vector<int>> shapes = {{1, 1},   {1, 9}, {9, 1}, {2, 3, 4}, {2, 1, 1, 3},
                                                trailing, many,   {7},    {70000}};
  const std::string lib_path = temp_path("library.mda");
  const std::string path = temp_path("module.mda");
  for (const modesplit::MdaTypeInfo& row : modesplit::kMdaTypes) {
    const int type = row.code;
    for (const std::vector<int>& shape : shapes) {
      SCOPED_TRACE(std::string(mdaTypeName(type)) + " " + ::testing::PrintToString(shape));
      const std::vector<double> values = awkward_values(count_of(shape));
      const LibraryFile expected = library_file(type, shape, values, lib_path);

      const ArrayPtr a = numeric(shape, values);
      // The array is always of class double, so the type has to be named; without it each round
      // would write the class's default.
      const CallResult written = write(a.get(), path, mdaTypeName(type));
      ASSERT_TRUE(written.ok) << written.identifier << ": " << written.message;
      // No output was asked for, so both an empty list and an empty slot 0 are accepted.
      EXPECT_TRUE(written.outputs.empty() || written.outputs[0] == nullptr);
      EXPECT_EQ(expected.bytes, read_file(path));

      // The file Mda::write made, read by the module.
      const CallResult back = read(lib_path);
      ASSERT_TRUE(back.ok) << back.identifier << ": " << back.message;
      ASSERT_EQ(2u, back.outputs.size());
      const mxArray* got = back.outputs[0].get();
      EXPECT_EQ(mxDOUBLE_CLASS, mxGetClassID(got));
      EXPECT_FALSE(mxIsComplex(got));
      EXPECT_EQ(shown(shape), dims_of(got));
      // The shape is checked twice: against the sizes asked for, and against those that the
      // library itself finds in the file.
      EXPECT_EQ(shown(shape_of(expected.read_back)), dims_of(got));
      // Compares bits because the values include NaN, which is unequal to itself under ==.
      EXPECT_TRUE(same_bits(doubles_of(got), elements_of(expected.read_back)));
      EXPECT_EQ(mdaTypeName(type), string_of(back.outputs[1].get()));
    }
  }
}

// The expected type is spelled out in each row even where dtype is null, so the rows without a
// dtype also pin each class's default: float32 for double and single, byte for uint8 and logical,
// and the type of the same name for int16, int32 and uint16.
TEST_F(MdaModules, EachClassIsWrittenFromItsValuesAsDoubles) {
  // Every row's values are held exactly by its class, so the library's file
  // of those doubles is the file the module must write.
  struct Row {
    mxClassID class_id;
    const char* dtype;  // null: the class's default
    int type;           // the data type the file must have
    std::vector<double> values;
  };
  // The extremes are chosen to be exact as doubles. For uint64 that is 2^64 - 2048, the largest
  // double below 2^64, as doubles are 2048 apart there; 2^64 - 1 would have been rounded up out of
  // the class's range.
  const Row rows[] = {
      {mxDOUBLE_CLASS, nullptr, modesplit::MDA_TYPE_FLOAT32, {0.1, -1.9, kNaN, 1e40}},
      {mxSINGLE_CLASS, nullptr, modesplit::MDA_TYPE_FLOAT32, {0.1f, -1.5f, kInf, -0.0}},
      {mxINT16_CLASS, nullptr, modesplit::MDA_TYPE_INT16, {-32768, 32767, 0, -1}},
      {mxINT32_CLASS, nullptr, modesplit::MDA_TYPE_INT32, {INT_MIN, INT_MAX, 7, -7}},
      {mxUINT16_CLASS, nullptr, modesplit::MDA_TYPE_UINT16, {0, 65535, 300, 1}},
      {mxUINT8_CLASS, nullptr, modesplit::MDA_TYPE_BYTE, {0, 255, 128, 1}},
      {mxLOGICAL_CLASS, nullptr, modesplit::MDA_TYPE_BYTE, {0, 1, 1, 0}},
      // Any class with any DTYPE: each value, as a double, in that encoding.
      {mxINT8_CLASS, "int16", modesplit::MDA_TYPE_INT16, {-128, 127, 0, -1}},
      {mxUINT32_CLASS, "int32", modesplit::MDA_TYPE_INT32, {4294967295.0, 2147483648.0, 5, 0}},
      {mxINT64_CLASS, "float32", modesplit::MDA_TYPE_FLOAT32, {0x1p62, -0x1p62, 16777217, 0}},
      {mxUINT64_CLASS, "uint16", modesplit::MDA_TYPE_UINT16, {0x1p64 - 2048, 65536, 3, 0}},
      {mxINT16_CLASS, "byte", modesplit::MDA_TYPE_BYTE, {-1, 256, 300, -300}},
      {mxLOGICAL_CLASS, "complex", modesplit::MDA_TYPE_COMPLEX, {1, 0, 0, 1}},
      {mxDOUBLE_CLASS, "int32", modesplit::MDA_TYPE_INT32, {1e10, kNaN, -2.5, 2.5}},
      {mxSINGLE_CLASS, "uint16", modesplit::MDA_TYPE_UINT16, {-1.5f, 70000.75f, 65535.0f, 1.0f}},
  };
  const std::string lib_path = temp_path("library.mda");
  const std::string path = temp_path("module.mda");
  for (const Row& r : rows) {
    SCOPED_TRACE("class " + std::to_string(r.class_id) + " dtype " +
                 (r.dtype != nullptr ? r.dtype : "(default)"));
    // Each row must have exactly four values to fill this 2x2 shape.
    const LibraryFile expected = library_file(r.type, {2, 2}, r.values, lib_path);
    const ArrayPtr a = numeric({2, 2}, r.values, r.class_id);
    const CallResult written = write(a.get(), path, r.dtype);
    ASSERT_TRUE(written.ok) << written.identifier << ": " << written.message;
    EXPECT_EQ(expected.bytes, read_file(path));
  }
  // Long enough that the conversion runs in several blocks, the last one
  // partial.
  const std::vector<int> shape = {3, 4099};
  const std::vector<double> values = awkward_values(count_of(shape));
  for (const mxClassID c : {mxSINGLE_CLASS, mxINT16_CLASS, mxUINT8_CLASS}) {
    SCOPED_TRACE("long, class " + std::to_string(c));
    const ArrayPtr a = numeric(shape, values, c);
    // The elements as the array really holds them, widened back to double. The integer classes are
    // read from the array itself, so the library encodes the same numbers that the module will
    // find there.
    std::vector<double> held(values.size());
    for (size_t i = 0; i < values.size(); i++) {
      held[i] = c == mxSINGLE_CLASS  ? static_cast<float>(values[i])
                : c == mxINT16_CLASS ? static_cast<const int16_t*>(mxGetData(a.get()))[i]
                                     : static_cast<const uint8_t*>(mxGetData(a.get()))[i];
    }
    const LibraryFile expected = library_file(modesplit::MDA_TYPE_INT32, shape, held, lib_path);
    // int32 is the class of none of these arrays, so the module cannot simply copy the elements.
    const CallResult written = write(a.get(), path, "int32");
    ASSERT_TRUE(written.ok) << written.identifier << ": " << written.message;
    EXPECT_EQ(expected.bytes, read_file(path));
  }
}

// The header forms and sizes that only files from elsewhere have: the
// untyped header, N = 1, a size of 0, N = 50.
TEST_F(MdaModules, ReadsWhatTheLibraryReads) {
  std::vector<int> sizes50(50, 1);
  sizes50[49] = 3;
  ByteWriter fifty;
  // The three words before the sizes are the type code, the 2 bytes of an int16 element and the
  // number of dimensions. The sizes multiply to 3, which matches the three elements written below.
  fifty.i32(modesplit::MDA_TYPE_INT16).i32(2).i32(50);
  for (const int s : sizes50)
    fifty.i32(s);
  fifty.i16(-7).i16(8).i16(32767);
  const std::string fifty_path = temp_path("fifty.mda");
  write_file(fifty_path, fifty.bytes());

  struct Row {
    std::string path;
    std::vector<int> dims;
    const char* dtype;
  };
  const std::string data = MDA_TEST_DATA_DIR;
  // The dims are what the host shows, so a file with a single dimension of 7 is expected as 7x1.
  // The shape of the file made above has its 3 in the last place and keeps all 50 dimensions.
  const Row rows[] = {
      {data + "/complex_untyped.mda", {2, 1}, "complex"},
      {data + "/uint16_n1.mda", {7, 1}, "uint16"},
      {data + "/int32_sizes_3_0.mda", {3, 1}, "int32"},
      {data + "/int16_2x3.mda", {2, 3}, "int16"},
      {data + "/byte_2x2x2.mda", {2, 2, 2}, "byte"},
      {data + "/float32_scalar.mda", {1, 1}, "float32"},
      {fifty_path, shown(sizes50), "int16"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.path);
    Mda library;
    // The library reads the same file as the reference. If it cannot, there is nothing to compare
    // with, so the test stops here.
    ASSERT_EQ(1, library.read(r.path.c_str()));
    const CallResult back = read(r.path);
    ASSERT_TRUE(back.ok) << back.identifier << ": " << back.message;
    EXPECT_EQ(r.dims, dims_of(back.outputs[0].get()));
    EXPECT_TRUE(same_bits(doubles_of(back.outputs[0].get()), elements_of(library)));
    EXPECT_EQ(r.dtype, string_of(back.outputs[1].get()));
  }
  // Asked for no output, or one, the array still comes back in slot 0.
  for (const int nlhs : {0, 1}) {
    const CallResult one = read(data + "/int16_2x3.mda", nlhs);
    ASSERT_TRUE(one.ok);
    ASSERT_EQ(1u, one.outputs.size());
    // In column-major order the columns are (1, -2), (300, 4) and (-5, 6). These numbers are
    // written out, so this check does not lean on the library's reader.
    EXPECT_EQ(std::vector<double>({1, -2, 300, 4, -5, 6}), doubles_of(one.outputs[0].get()));
  }
}

// A header whose sizes multiply past the limit, written with no elements.
std::string too_large_file(const std::vector<int>& sizes, const std::string& name) {
  ByteWriter w;
  // With one size the file is four 32-bit words, 16 bytes in all, however many elements it
  // announces. A reader that goes by the header must decide on the size before it can notice that
  // the elements are absent.
  w.i32(modesplit::MDA_TYPE_FLOAT32).i32(4).i32(static_cast<int>(sizes.size()));
  for (const int s : sizes)
    w.i32(s);
  const std::string path = temp_path(name);
  write_file(path, w.bytes());
  return path;
}

TEST_F(MdaModules, ReadRefusals) {
  const std::string data = MDA_TEST_DATA_DIR;
  const std::string missing = temp_path("no such file.mda");
  const std::string header_cut = temp_path("header_cut.mda");
  write_file(header_cut, ByteWriter().i32(-3).i32(4).i32(3).i32(2).bytes());
  const ArrayPtr path = text(data + "/int16_2x3.mda");
  const ArrayPtr number = numeric({1, 1}, {1});
  const ArrayPtr two_rows = ArrayPtr(mxCreateCharArray_700(2, std::vector<int>({2, 3}).data()));
  const ArrayPtr empty_text = ArrayPtr(mxCreateCharArray_700(2, std::vector<int>({0, 0}).data()));
  const ArrayPtr three_by_zero =
      ArrayPtr(mxCreateCharArray_700(2, std::vector<int>({3, 0}).data()));
  // The part before char(0) names a good file, which must not be read.
  const ArrayPtr with_nul = char_row(data + "/int16_2x3.mda" + std::string(1, '\0') + "x");
  const std::string folder = fresh_folder("read_refusals");
  // A FIFO that holds a whole file, from a writer that keeps it open: taken
  // for a file, it would be read rather than block.
  const std::string fifo = folder + "fifo.mda";
  EXPECT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  const int fifo_writer = open(fifo.c_str(), O_RDWR | O_NONBLOCK);
  const Bytes good = read_file(data + "/int16_2x3.mda");
  EXPECT_EQ(::write(fifo_writer, good.data(), good.size()), static_cast<ssize_t>(good.size()));

  struct Row {
    const char* name;
    int nlhs;
    std::vector<const mxArray*> inputs;
    std::string path;  // "": none; otherwise the path, called with it alone
    const char* identifier;
    std::string within;  // a part of the message
  };
  const Row rows[] = {
      {"no input", 1, {}, "", "mdaread:inputCount", "one input"},
      {"two inputs", 1, {path.get(), path.get()}, "", "mdaread:inputCount", "one input"},
      {"three outputs", 3, {path.get()}, "", "mdaread:outputCount", "at most two"},
      {"numeric path", 1, {number.get()}, "", "mdaread:pathNotText", "PATH"},
      {"two-row path", 1, {two_rows.get()}, "", "mdaread:pathNotText", "PATH"},
      {"3x0 path", 1, {three_by_zero.get()}, "", "mdaread:pathNotText", "PATH"},
      // '' is 0x0: an empty path, which no file has.
      {"0x0 path", 1, {empty_text.get()}, "", "mdaread:cannotOpen", "File ''"},
      {"missing", 1, {}, missing, "mdaread:cannotOpen", "No such file or directory"},
      {"char(0) in the path", 1, {with_nul.get()}, "", "mdaread:nulInPath", "char(0)"},
      {"a directory", 1, {}, data, "mdaread:notRegularFile", "is not a regular file (a directory)"},
      {"a FIFO", 1, {}, fifo, "mdaread:notRegularFile", "is not a regular file (a FIFO)"},
      {"a device", 1, {}, "/dev/zero", "mdaread:notRegularFile", "(a character device)"},
      {"header alone",
       1,
       {},
       too_large_file({2, 3}, "header_alone.mda"),
       "mdaread:truncated",
       "ends before"},
      {"empty file", 1, {}, data + "/empty.mda", "mdaread:badHeader", "dimension count"},
      {"51 dimensions", 1, {}, data + "/dims_51.mda", "mdaread:badHeader", "dimension count"},
      {"type -7", 1, {}, data + "/unknown_type.mda", "mdaread:unknownType", "data type"},
      {"cut in the elements",
       1,
       {},
       data + "/int16_2x3_cut28.mda",
       "mdaread:truncated",
       "ends before"},
      {"cut in the header", 1, {}, header_cut, "mdaread:truncated", "ends before"},
      // None of these is allocated: 2^27 + 1 doubles, and products that wrap
      // an int to 0 and to a small number.
      {"2^27 + 1", 1, {}, too_large_file({(1 << 27) + 1}, "big1.mda"), "mdaread:tooLarge", "2^27"},
      {"2^16 x 2^16",
       1,
       {},
       too_large_file({65536, 65536}, "big2.mda"),
       "mdaread:tooLarge",
       "2^27"},
      {"2^32 + 2",
       1,
       {},
       too_large_file({2, 65536, 32768, 1, 2}, "big3.mda"),
       "mdaread:tooLarge",
       "2^27"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    CallResult result;
    const std::string printed = output_of([&] {
      if (r.path.empty()) {
        result = reader_->call(r.nlhs, r.inputs);
      } else {
        result = read(r.path, r.nlhs);
      }
    });
    EXPECT_EQ("", printed);
    EXPECT_FALSE(result.ok);
    EXPECT_TRUE(result.outputs.empty());
    EXPECT_EQ(r.identifier, result.identifier);
    EXPECT_NE(std::string::npos, result.message.find(r.within)) << result.message;
    if (!r.path.empty()) {
      EXPECT_NE(std::string::npos, result.message.find("'" + r.path + "'")) << result.message;
    }
  }
  close(fifo_writer);
}

TEST_F(MdaModules, WriteRefusals) {
  const std::string path = temp_path("refused.mda");
  std::remove(path.c_str());
  const ArrayPtr a = numeric({2, 2}, {1, 2, 3, 4});
  const ArrayPtr p = text(path);
  const ArrayPtr t = text("int16");
  const ArrayPtr number = numeric({1, 1}, {1});
  const ArrayPtr two_rows = ArrayPtr(mxCreateCharArray_700(2, std::vector<int>({2, 3}).data()));
  const ArrayPtr chars = text("abc");
  const ArrayPtr sparse(mxCreateSparse_700(3, 3, 2, mxREAL));
  const ArrayPtr complex = numeric({2, 2}, {1, 2, 3, 4}, mxDOUBLE_CLASS, mxCOMPLEX);
  const ArrayPtr complex_int = numeric({1, 2}, {1, 2}, mxINT16_CLASS, mxCOMPLEX);
  std::vector<int> dims51(51, 1);
  dims51[50] = 2;
  const ArrayPtr fifty_one = numeric(dims51, {});
  const ArrayPtr zero_by_three = numeric({0, 3}, {});
  const ArrayPtr with_zero = numeric({2, 0, 4}, {});
  // 2^27 + 1 one-byte elements; the host's pages stay untouched, and the
  // module refuses before it reads any.
  const ArrayPtr too_large = numeric({(1 << 27) + 1, 1}, {}, mxLOGICAL_CLASS);
  const ArrayPtr int8 = numeric({1, 1}, {1}, mxINT8_CLASS);
  const ArrayPtr uint32 = numeric({1, 1}, {1}, mxUINT32_CLASS);
  const ArrayPtr int64 = numeric({1, 1}, {1}, mxINT64_CLASS);
  const ArrayPtr uint64 = numeric({1, 1}, {1}, mxUINT64_CLASS);
  const ArrayPtr float64 = text("float64");
  const ArrayPtr upper = text("FLOAT32");
  const ArrayPtr none = text("");
  // What comes before char(0) is the path of the row's check and a good name.
  const ArrayPtr path_with_nul = char_row(path + std::string(1, '\0') + ".txt");
  const ArrayPtr type_with_nul = char_row("int16" + std::string(1, '\0') + "junk");

  struct Row {
    const char* name;
    int nlhs;
    std::vector<const mxArray*> inputs;
    const char* identifier;
  };
  const Row rows[] = {
      {"one input", 0, {a.get()}, "mdawrite:inputCount"},
      {"four inputs", 0, {a.get(), p.get(), t.get(), t.get()}, "mdawrite:inputCount"},
      {"an output", 1, {a.get(), p.get()}, "mdawrite:outputCount"},
      {"char A", 0, {chars.get(), p.get()}, "mdawrite:notNumeric"},
      {"sparse A", 0, {sparse.get(), p.get()}, "mdawrite:sparse"},
      {"complex A", 0, {complex.get(), p.get()}, "mdawrite:complex"},
      {"complex int16 A", 0, {complex_int.get(), p.get(), t.get()}, "mdawrite:complex"},
      {"51 dimensions", 0, {fifty_one.get(), p.get()}, "mdawrite:tooManyDimensions"},
      {"0x3", 0, {zero_by_three.get(), p.get()}, "mdawrite:empty"},
      {"2x0x4", 0, {with_zero.get(), p.get()}, "mdawrite:empty"},
      {"2^27 + 1 elements", 0, {too_large.get(), p.get()}, "mdawrite:tooLarge"},
      {"numeric path", 0, {a.get(), number.get()}, "mdawrite:pathNotText"},
      {"two-row path", 0, {a.get(), two_rows.get()}, "mdawrite:pathNotText"},
      {"char(0) in the path", 0, {a.get(), path_with_nul.get()}, "mdawrite:nulInPath"},
      {"char(0) in dtype", 0, {a.get(), p.get(), type_with_nul.get()}, "mdawrite:unknownType"},
      {"numeric dtype", 0, {a.get(), p.get(), number.get()}, "mdawrite:dtypeNotText"},
      {"float64", 0, {a.get(), p.get(), float64.get()}, "mdawrite:unknownType"},
      {"FLOAT32", 0, {a.get(), p.get(), upper.get()}, "mdawrite:unknownType"},
      {"empty dtype", 0, {a.get(), p.get(), none.get()}, "mdawrite:unknownType"},
      {"int8 without dtype", 0, {int8.get(), p.get()}, "mdawrite:noDefaultType"},
      {"uint32 without dtype", 0, {uint32.get(), p.get()}, "mdawrite:noDefaultType"},
      {"int64 without dtype", 0, {int64.get(), p.get()}, "mdawrite:noDefaultType"},
      {"uint64 without dtype", 0, {uint64.get(), p.get()}, "mdawrite:noDefaultType"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    CallResult result;
    EXPECT_EQ("", output_of([&] { result = writer_->call(r.nlhs, r.inputs); }));
    EXPECT_FALSE(result.ok);
    EXPECT_EQ(r.identifier, result.identifier) << result.message;
    EXPECT_FALSE(result.message.empty());
    EXPECT_NE(0, access(path.c_str(), F_OK)) << "refused after the file was created";
  }
}

TEST_F(MdaModules, FailedWritesNameThePath) {
  // 90000 elements at the 4 bytes of float32, the default for double, are 360000 bytes, enough to
  // overflow the stream's buffer so that the error appears while elements are being written.
  const ArrayPtr a = numeric({300, 300}, awkward_values(90000));
  struct Row {
    std::string path;
    const char* within;  // the system's reason
  };
  const Row rows[] = {
      // The first block of elements fills the stream's buffer and fails.
      {"/dev/full", "No space left on device"},
      {temp_path("missing") + "/folder.mda", "No such file or directory"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.path);
    CallResult result;
    EXPECT_EQ("", output_of([&] { result = write(a.get(), r.path); }));
    EXPECT_FALSE(result.ok);
    EXPECT_EQ("mdawrite:writeFailed", result.identifier);
    EXPECT_NE(std::string::npos, result.message.find("'" + r.path + "'")) << result.message;
    EXPECT_NE(std::string::npos, result.message.find(r.within)) << result.message;
  }
  // A short array fails only when the stream is flushed on closing.
  const ArrayPtr small = numeric({1, 1}, {1});
  // So little data stays in the buffer until the close, so this fails only if the module also
  // looks at the result of closing. Without that check a lost file would be reported as written.
  const CallResult result = write(small.get(), "/dev/full");
  EXPECT_EQ("mdawrite:writeFailed", result.identifier);
  EXPECT_NE(std::string::npos, result.message.find("No space left on device")) << result.message;
}

// A write that fails part-way (here because the file may not grow past 64
// KiB, in a child process) leaves the old file as it was and nothing else;
// a write that succeeds replaces the file a link names, with its permission
// bits. Returns the exit status for EXPECT_EXIT.
int fails_past_a_file_size_cap(Module* writer, const std::string& folder, const Bytes& old) {
  signal(SIGXFSZ, SIG_IGN);
  const struct rlimit cap = {64 << 10, 64 << 10};
  if (setrlimit(RLIMIT_FSIZE, &cap) != 0) return 10;
  const ArrayPtr a = numeric({300, 300}, awkward_values(90000));
  const ArrayPtr p(mxCreateString((folder + "link.mda").c_str()));
  const CallResult result = writer->call(0, {a.get(), p.get()});
  if (result.ok || result.identifier != "mdawrite:writeFailed" ||
      result.message.find("File too large") == std::string::npos) {
    std::fprintf(stderr, "got '%s: %s'\n", result.identifier.c_str(), result.message.c_str());
    return 11;
  }
  if (read_file(folder + "a.mda") != old) return 12;
  if (names_in(folder) != std::vector<std::string>{"a.mda", "link.mda"}) return 13;
  return 0;
}

TEST_F(MdaModules, WritesReplaceTheFileWhole) {
  const std::string folder = fresh_folder("replace");
  const Bytes old =
      ByteWriter().i32(modesplit::MDA_TYPE_BYTE).i32(1).i32(2).i32(1).i32(1).u8(9).bytes();
  write_file(folder + "a.mda", old);
  ASSERT_EQ(chmod((folder + "a.mda").c_str(), 0640), 0);
  ASSERT_EQ(symlink("a.mda", (folder + "link.mda").c_str()), 0);
  EXPECT_EXIT(std::exit(fails_past_a_file_size_cap(writer_, folder, old)),
              ::testing::ExitedWithCode(0), "");

  const ArrayPtr a = numeric({2, 3}, {1, 2, 3, 4, 5, 6});
  const CallResult written = write(a.get(), folder + "link.mda", "int16");
  ASSERT_TRUE(written.ok) << written.identifier << ": " << written.message;
  const LibraryFile expected =
      library_file(modesplit::MDA_TYPE_INT16, {2, 3}, {1, 2, 3, 4, 5, 6}, temp_path("library.mda"));
  EXPECT_EQ(expected.bytes, read_file(folder + "a.mda"));
  struct stat st;
  ASSERT_EQ(lstat((folder + "link.mda").c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
  ASSERT_EQ(stat((folder + "a.mda").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  EXPECT_EQ(names_in(folder), (std::vector<std::string>{"a.mda", "link.mda"}));
}

using modesplit::test_support::kSanitized;

// In a child whose address space is capped well below the 1 GiB that 2^27
// doubles take, the read of `path` must be refused with `identifier`, not
// fail for want of memory. Returns the exit status for EXPECT_EXIT.
int refused_under_a_cap(Module* reader, const std::string& path, const std::string& identifier) {
  constexpr size_t kHeadroom = size_t{256} << 20;
  if (const int failed = modesplit::test_support::cap_address_space(kHeadroom)) return failed;
  const ArrayPtr p(mxCreateString(path.c_str()));
  const CallResult result = reader->call(1, {p.get()});
  if (result.ok) return 12;
  if (result.identifier != identifier) {
    std::fprintf(stderr, "got '%s: %s'\n", result.identifier.c_str(), result.message.c_str());
    return 13;
  }
  return 0;
}

TEST_F(MdaModules, TooLargeHeaderIsRefusedBeforeAnyAllocation) {
  if (kSanitized) GTEST_SKIP() << "the sanitizers reserve more address space than the cap";
  // Elements present up to the limit would not help: the refusal must come
  // from the header alone. A file of 20 bytes whose header asks for exactly
  // 2^27 elements is refused from its size. A complete file of as many shows
  // the cap is real: it needs the 1 GiB and fails for want of memory.
  const std::string too_large = too_large_file({(1 << 27) + 1}, "capped.mda");
  EXPECT_EXIT(std::exit(refused_under_a_cap(reader_, too_large, "mdaread:tooLarge")),
              ::testing::ExitedWithCode(0), "");
  const std::string at_limit = too_large_file({1 << 27}, "at_limit.mda");
  EXPECT_EXIT(std::exit(refused_under_a_cap(reader_, at_limit, "mdaread:truncated")),
              ::testing::ExitedWithCode(0), "");
  // 2^27 bytes of zeros made by extending the file: no room taken on the disk.
  const std::string complete = temp_path("complete.mda");
  write_file(complete,
             ByteWriter().i32(modesplit::MDA_TYPE_BYTE).i32(1).i32(1).i32(1 << 27).bytes());
  ASSERT_EQ(truncate(complete.c_str(), 16 + (off_t{1} << 27)), 0);
  EXPECT_EXIT(std::exit(refused_under_a_cap(reader_, complete, "mdaread:truncated")),
              ::testing::ExitedWithCode(13), "Out of memory");
  std::remove(complete.c_str());
}

}  // namespace
