// The file format: exact bytes, round trips for every encoding, the untyped
// header, every refusal and the state it leaves, short and failing streams.
#include <sys/stat.h>

#include <algorithm>
#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "mda/mda.h"
#include "mda/mda_private.h"
#include "mda/mda_types.h"
#include "support/mda_arrays.h"

namespace {

using modesplit::Mda;
using modesplit::MDA_TYPE_BYTE;
using modesplit::MDA_TYPE_COMPLEX;
using modesplit::MDA_TYPE_FLOAT32;
using modesplit::MDA_TYPE_INT16;
using modesplit::MDA_TYPE_INT32;
using modesplit::MDA_TYPE_UINT16;
using modesplit::MdaPrivate;
using modesplit::test_support::Bytes;
using modesplit::test_support::ByteWriter;
using modesplit::test_support::elements_of;
using modesplit::test_support::make_array;
using modesplit::test_support::make_counting;
using modesplit::test_support::output_of;
using modesplit::test_support::read_file;
using modesplit::test_support::same_bits;
using modesplit::test_support::shape_of;
using modesplit::test_support::temp_path;
using modesplit::test_support::write_file;

const double kNaN = std::numeric_limits<double>::quiet_NaN();
const double kInf = std::numeric_limits<double>::infinity();

std::string data_file(const char* name) {
  // The macro must expand to a string literal, because it is joined to the slash by literal
  // concatenation.
  return std::string(MDA_TEST_DATA_DIR "/") + name;
}

Bytes golden_int16() {
  // The header is the type code, the bytes per element, the number of dimensions and the sizes,
  // five 32-bit values or 20 bytes. Six 16-bit elements follow, 32 bytes in total. Tests that cut
  // this array rely on these offsets.
  return ByteWriter()
      .i32(-4)
      .i32(2)
      .i32(2)
      .i32(2)
      .i32(3)
      .i16(1)
      .i16(-2)
      .i16(300)
      .i16(4)
      .i16(-5)
      .i16(6)
      .bytes();
}

// Bytes per element: 4 for codes outside the table.
int width_of(int type) {
  // Codes run downwards from -1, so -type - 1 is the index: -4 (int16) picks entry 3, which is 2
  // bytes. A new code needs an entry here and a wider range check below.
  static const int kBytes[] = {8, 1, 4, 2, 4, 2};
  return type <= -1 && type >= -6 ? kBytes[-type - 1] : 4;
}

Bytes header(int type, std::vector<int> sizes) {
  // The header takes 12 bytes plus 4 for each size, which makes 20 for the usual two sizes. The
  // sizes are written as given, so callers pass the normalised shape, with at least two entries.
  ByteWriter w;
  w.i32(type).i32(width_of(type));
  w.i32(static_cast<int>(sizes.size()));
  for (int s : sizes) {
    w.i32(s);
  }
  return w.bytes();
}

Bytes concat(Bytes a, const Bytes& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

struct Written {
  int result;
  std::string message;
  Bytes bytes;
};

Written write_to_file(const Mda& a, const std::string& path) {
  Written w;
  // The result is stored from inside the lambda because output_of() returns the printed text.
  w.message = output_of([&] { w.result = a.write(path.c_str()); });
  w.bytes = read_file(path);
  // The file is gone when this returns. A test that wants to read it back has to write the
  // returned bytes out again first.
  std::remove(path.c_str());
  return w;
}

// --- An independent encoder: the conversions written out from their
// definitions, one value at a time through the one-value operations. ---

int truncate_reference(double d) {
  // NaN has to be caught first: it compares false with both limits below and would reach the cast
  // to int, which is undefined for it.
  if (std::isnan(d)) return INT_MIN;
  const double t = std::trunc(d);
  // The limits are tested after truncation, so 2147483647.99 still gives 2147483647 and
  // -2147483648.99 gives INT_MIN, while 2147483648.0 is out of range and also gives INT_MIN.
  if (t < -2147483648.0 || t > 2147483647.0) return INT_MIN;
  return static_cast<int>(t);
}

unsigned low_bits(double d, unsigned mask) {
  // Narrow encodings keep the low bits of the truncated int instead of clamping. 70000.7 becomes
  // 70000, whose low 16 bits are 4464 and low 8 bits 112. INT_MIN has zeros there, so NaN and
  // out-of-range values end up as 0.
  return static_cast<unsigned>(truncate_reference(d)) & mask;
}

int signed_low_16(double d) {
  const int v = static_cast<int>(low_bits(d, 0xFFFF));
  // The upper half of the 16-bit range stands for negative numbers: 32768 turns into -32768, and
  // -32769, whose low bits are 32767, comes out as 32767.
  return v >= 32768 ? v - 65536 : v;
}

void reference_element(FILE* f, int type, double d) {
  switch (type) {
    case MDA_TYPE_COMPLEX:
      MdaPrivate::write_float(f, static_cast<float>(d));
      // An array holds real values, so the imaginary half of a complex element is written as 0.
      MdaPrivate::write_float(f, 0.0f);
      break;
    case MDA_TYPE_BYTE:
      MdaPrivate::write_unsigned_char(f, static_cast<unsigned char>(low_bits(d, 0xFF)));
      break;
    case MDA_TYPE_FLOAT32:
      MdaPrivate::write_float(f, static_cast<float>(d));
      break;
    case MDA_TYPE_INT16:
      MdaPrivate::write_short(f, static_cast<short>(signed_low_16(d)));
      break;
    case MDA_TYPE_INT32:
      MdaPrivate::write_int(f, truncate_reference(d));
      break;
    case MDA_TYPE_UINT16:
      MdaPrivate::write_unsigned_short(f, static_cast<unsigned short>(low_bits(d, 0xFFFF)));
      break;
  }
}

// The double that reading the element written for d gives back.
double reference_round_trip(int type, double d) {
  switch (type) {
    case MDA_TYPE_COMPLEX:
    case MDA_TYPE_FLOAT32:
      return static_cast<float>(d);
    case MDA_TYPE_BYTE:
      return low_bits(d, 0xFF);
    case MDA_TYPE_INT16:
      return signed_low_16(d);
    case MDA_TYPE_INT32:
      return truncate_reference(d);
    // The default stands for uint16, so this function is meaningful just for codes that are in the
    // table.
    default:
      return low_bits(d, 0xFFFF);
  }
}

Bytes reference_file(const Mda& a) {
  char* buffer = nullptr;
  size_t length = 0;
  // open_memstream sets the buffer and the length when the stream is flushed or closed. The bytes
  // may therefore be copied only after fclose, and the buffer then belongs to this function, which
  // frees it.
  FILE* f = open_memstream(&buffer, &length);
  Bytes h = header(a.dataType(), shape_of(a));
  std::fwrite(h.data(), 1, h.size(), f);
  for (int i = 0; i < a.totalSize(); ++i) {
    reference_element(f, a.dataType(), a.value1(i));
  }
  std::fclose(f);
  Bytes bytes(buffer, buffer + length);
  std::free(buffer);
  return bytes;
}

// --- A reference reader: the header and every element one value at a time. ---

struct ReferenceRead {
  bool header_accepted = false;
  int type = 0;
  std::vector<int> shape;
  std::vector<double> elements;
};

ReferenceRead reference_read(Bytes bytes) {
  ReferenceRead r;
  FILE* f = fmemopen(bytes.data(), bytes.size(), "rb");
  // A negative first value is a type code, followed by the bytes per element and the number of
  // dimensions. Otherwise the value is already the number of dimensions and the elements are
  // complex: a file starting 2, 2, 1 is an untyped 2 x 1 array.
  int n = MdaPrivate::read_int(f);
  r.type = MDA_TYPE_COMPLEX;
  if (n < 0) {
    r.type = n;
    // The bytes per element are read to move the stream on and then dropped, since the code alone
    // decides the layout.
    MdaPrivate::read_int(f);
    n = MdaPrivate::read_int(f);
  }
  if (n >= 1 && n <= 50 && r.type >= -6) {
    long long count = 1;
    for (int k = 0; k < n; ++k) {
      // A size of 0 or less counts as 1, which also covers a size that the stream no longer
      // contains.
      r.shape.push_back(std::max(1, MdaPrivate::read_int(f)));
      count *= r.shape.back();
      if (count > modesplit::MDA_MAX_ELEMENTS) count = LLONG_MAX / 4;
    }
    // The shape is brought into the form that shape_of() reports: trailing ones go, but two sizes
    // remain, and a single size gets a 1 added below.
    while (r.shape.size() > 2 && r.shape.back() == 1) {
      r.shape.pop_back();
    }
    if (r.shape.size() < 2) r.shape.push_back(1);
    r.header_accepted = count <= modesplit::MDA_MAX_ELEMENTS;
    // The loop does not stop at the end of the stream, so a short file still yields the full count
    // of elements, which can be compared one by one with what the block reader leaves.
    for (long long i = 0; r.header_accepted && i < count; ++i) {
      switch (r.type) {
        case MDA_TYPE_COMPLEX:
          r.elements.push_back(MdaPrivate::read_float(f));
          // The imaginary part has to be consumed even though it is dropped, or the next real part
          // would be read from the wrong place.
          MdaPrivate::read_float(f);
          break;
        case MDA_TYPE_BYTE:
          r.elements.push_back(MdaPrivate::read_unsigned_char(f));
          break;
        case MDA_TYPE_FLOAT32:
          r.elements.push_back(MdaPrivate::read_float(f));
          break;
        case MDA_TYPE_INT16:
          r.elements.push_back(MdaPrivate::read_short(f));
          break;
        case MDA_TYPE_INT32:
          r.elements.push_back(MdaPrivate::read_int(f));
          break;
        case MDA_TYPE_UINT16:
          r.elements.push_back(MdaPrivate::read_unsigned_short(f));
          break;
      }
    }
  }
  std::fclose(f);
  return r;
}

struct StreamRead {
  int result;
  long position;  // where the stream stood afterwards
  std::string message;
};

StreamRead do_read_bytes(Mda& a, Bytes bytes) {
  StreamRead r;
  // The bytes are taken by value because fmemopen needs a writable pointer. Calling do_read() on
  // this stream, instead of read() on a path, is what makes the final stream position observable.
  FILE* f = fmemopen(bytes.data(), bytes.size(), "rb");
  r.message = output_of([&] { r.result = MdaPrivate::of(a).do_read(f); });
  // The position must be taken before the stream is closed.
  r.position = std::ftell(f);
  std::fclose(f);
  return r;
}

// --- Exact bytes -----------------------------------------------------------------

TEST(MdaFileBytes, GoldenInt16Array) {
  const Mda a = make_array(MDA_TYPE_INT16, {2, 3}, {1, -2, 300, 4, -5, 6});
  const Written w = write_to_file(a, temp_path("golden.mda"));
  EXPECT_EQ(w.result, 1);
  EXPECT_EQ(w.message, "");
  EXPECT_EQ(w.bytes, golden_int16());
  // The stored file and the freshly written one are held against the same expected bytes, so a
  // change of format cannot pass by altering the writer and the reader together.
  EXPECT_EQ(read_file(data_file("int16_2x3.mda")), golden_int16());

  Mda b;
  EXPECT_EQ(b.read(data_file("int16_2x3.mda").c_str()), 1);
  EXPECT_EQ(b.dataType(), MDA_TYPE_INT16);
  EXPECT_EQ(shape_of(b), (std::vector<int>{2, 3}));
  EXPECT_TRUE(same_bits(elements_of(b), {1, -2, 300, 4, -5, 6}));
  // Index (0, 1) is position 0 + 2 x 1 = 2, which holds 300. With the last index varying fastest
  // it would have been -2.
  EXPECT_EQ(b.value(0, 1, 0, 0), 300);
  EXPECT_EQ(b.value(1, 2, 0, 0), 6);
}

struct EncodeCase {
  const char* name;
  int type;
  std::vector<int> shape;
  std::vector<double> values;
  Bytes expected;
};

TEST(MdaFileBytes, EncodingTable) {
  // Sizes 4 and 2, six places apart, give 8 elements. The header must list all seven sizes, more
  // than the six that the calls with separate arguments can express.
  std::vector<int> seventh(7, 1);
  seventh[0] = 4;
  seventh[6] = 2;
  // The first row spells out its header byte by byte, so it holds even if header() were wrong. The
  // other rows build theirs with that helper.
  const EncodeCase cases[] = {
      {"float32 0.1", MDA_TYPE_FLOAT32, {1}, {0.1}, {0xFD, 0xFF, 0xFF, 0xFF, 4,    0,   0, 0, 2,
                                                     0,    0,    0,    1,    0,    0,   0, 1, 0,
                                                     0,    0,    0xCD, 0xCC, 0xCC, 0x3D}},
      {"complex 1.5",
       MDA_TYPE_COMPLEX,
       {1},
       {1.5},
       concat(header(-1, {1, 1}), {0x00, 0x00, 0xC0, 0x3F, 0, 0, 0, 0})},
      {"a single size gives N = 2",
       MDA_TYPE_BYTE,
       {5},
       {1, 2, 3, 4, 5},
       concat(header(-2, {5, 1}), {1, 2, 3, 4, 5})},
      {"inner ones are written",
       MDA_TYPE_BYTE,
       {2, 1, 3, 1},
       {0, 1, 2, 3, 4, 5},
       concat(header(-2, {2, 1, 3}), {0, 1, 2, 3, 4, 5})},
      {"a size at dimension 7", MDA_TYPE_BYTE, seventh, std::vector<double>(8, 9.0),
       concat(header(-2, {4, 1, 1, 1, 1, 1, 2}), Bytes(8, 9))},
      {"uint16 in storage order",
       MDA_TYPE_UINT16,
       {1, 2},
       {65535, 1},
       concat(header(-6, {1, 2}), {0xFF, 0xFF, 1, 0})},
  };
  for (const EncodeCase& c : cases) {
    SCOPED_TRACE(c.name);
    const Written w = write_to_file(make_array(c.type, c.shape, c.values), temp_path("e.mda"));
    EXPECT_EQ(w.result, 1);
    EXPECT_EQ(w.bytes, c.expected);
  }
}

struct ConvertCase {
  int type;
  double value;
  Bytes element;
};

// One element written from a double, at the edges of each conversion.
TEST(MdaFileBytes, ConversionTable) {
  const double kFltMax = FLT_MAX;
  // Integer rows truncate first and then keep the low bits. Float rows follow rounding to nearest,
  // ties to even. Floats next to FLT_MAX are 2^104 apart, so adding 2^102 rounds back to FLT_MAX,
  // while 2^103 is exactly half a step and goes to infinity. Likewise 1 + 2^-24 falls back to 1,
  // but 1 + 3 x 2^-24 rises to 1 + 2^-22.
  const ConvertCase cases[] = {
      {MDA_TYPE_INT16, 70000.7, {0x70, 0x11}},
      {MDA_TYPE_UINT16, 70000.7, {0x70, 0x11}},
      {MDA_TYPE_BYTE, 70000.7, {112}},
      {MDA_TYPE_INT16, -1.9, {0xFF, 0xFF}},
      {MDA_TYPE_UINT16, -1.9, {0xFF, 0xFF}},
      {MDA_TYPE_BYTE, -1.9, {255}},
      {MDA_TYPE_BYTE, 256.0, {0}},
      {MDA_TYPE_INT16, 32768.0, {0x00, 0x80}},
      {MDA_TYPE_INT16, -32769.0, {0xFF, 0x7F}},
      {MDA_TYPE_INT16, 3.99, {3, 0}},
      {MDA_TYPE_UINT16, 3.99, {3, 0}},
      {MDA_TYPE_BYTE, 3.99, {3}},
      {MDA_TYPE_INT32, 3.99, {3, 0, 0, 0}},
      {MDA_TYPE_INT32, -3.99, {0xFD, 0xFF, 0xFF, 0xFF}},
      {MDA_TYPE_INT32, 1e10, {0, 0, 0, 0x80}},
      {MDA_TYPE_INT32, kNaN, {0, 0, 0, 0x80}},
      {MDA_TYPE_INT32, -kInf, {0, 0, 0, 0x80}},
      {MDA_TYPE_INT32, 2147483647.99, {0xFF, 0xFF, 0xFF, 0x7F}},
      {MDA_TYPE_INT32, 2147483648.0, {0, 0, 0, 0x80}},
      {MDA_TYPE_INT32, -2147483648.99, {0, 0, 0, 0x80}},
      {MDA_TYPE_INT32, -2147483649.0, {0, 0, 0, 0x80}},
      {MDA_TYPE_INT16, 1e10, {0, 0}},
      {MDA_TYPE_UINT16, kNaN, {0, 0}},
      {MDA_TYPE_BYTE, kNaN, {0}},
      {MDA_TYPE_BYTE, kInf, {0}},
      {MDA_TYPE_INT16, -0.0, {0, 0}},
      {MDA_TYPE_FLOAT32, 1e300, {0, 0, 0x80, 0x7F}},
      {MDA_TYPE_FLOAT32, -1e300, {0, 0, 0x80, 0xFF}},
      {MDA_TYPE_FLOAT32, kFltMax, {0xFF, 0xFF, 0x7F, 0x7F}},
      {MDA_TYPE_FLOAT32, kFltMax + std::ldexp(1.0, 102), {0xFF, 0xFF, 0x7F, 0x7F}},
      {MDA_TYPE_FLOAT32, kFltMax + std::ldexp(1.0, 103), {0, 0, 0x80, 0x7F}},  // a tie, to even
      {MDA_TYPE_FLOAT32, 1.0 + std::ldexp(1.0, -24), {0, 0, 0x80, 0x3F}},      // a tie, to even
      {MDA_TYPE_FLOAT32, 1.0 + 3 * std::ldexp(1.0, -24), {2, 0, 0x80, 0x3F}},
      {MDA_TYPE_FLOAT32, 1e-45, {1, 0, 0, 0}},
      {MDA_TYPE_FLOAT32, std::ldexp(1.0, -150), {0, 0, 0, 0}},  // half the least subnormal
      {MDA_TYPE_FLOAT32, -0.0, {0, 0, 0, 0x80}},
      {MDA_TYPE_FLOAT32, kNaN, {0, 0, 0xC0, 0x7F}},
      {MDA_TYPE_COMPLEX, -0.0, {0, 0, 0, 0x80, 0, 0, 0, 0}},
      {MDA_TYPE_COMPLEX, -kInf, {0, 0, 0x80, 0xFF, 0, 0, 0, 0}},
  };
  for (const ConvertCase& c : cases) {
    SCOPED_TRACE("type " + std::to_string(c.type) + ", value " + std::to_string(c.value));
    const Written w = write_to_file(make_array(c.type, {1}, {c.value}), temp_path("c.mda"));
    EXPECT_EQ(w.bytes, concat(header(c.type, {1, 1}), c.element));
  }
}

TEST(MdaFileBytes, UntypedHeaderReadsAsComplex) {
  const std::string path = temp_path("untyped.mda");
  // The elements are the pairs (3, 7) and (4, 8). Reading keeps 3 and 4.
  write_file(path, ByteWriter().i32(2).i32(2).i32(1).f32(3).f32(7).f32(4).f32(8).bytes());
  EXPECT_EQ(read_file(path), read_file(data_file("complex_untyped.mda")));
  Mda a;
  EXPECT_EQ(a.read(path.c_str()), 1);
  EXPECT_EQ(a.dataType(), MDA_TYPE_COMPLEX);
  EXPECT_EQ(shape_of(a), (std::vector<int>{2, 1}));
  EXPECT_TRUE(same_bits(elements_of(a), {3, 4}));
  // Writing does not restore the untyped form: the result has the code and the element width in
  // front, and zeros where the imaginary parts 7 and 8 were.
  EXPECT_EQ(write_to_file(a, path).bytes,
            ByteWriter().i32(-1).i32(8).i32(2).i32(2).i32(1).f32(3).f32(0).f32(4).f32(0).bytes());
}

TEST(MdaFileBytes, OneDimensionIsWrittenBackAsTwo) {
  ByteWriter untyped;
  untyped.i32(1).i32(7);
  for (int i = 0; i < 7; ++i) {
    // The imaginary parts are -1, a value missing from the expected elements, so a reader that
    // took them for real parts would be caught.
    untyped.f32(static_cast<float>(i)).f32(-1);
  }
  ByteWriter typed;
  typed.i32(-6).i32(2).i32(1).i32(7);
  for (int i = 0; i < 7; ++i) {
    typed.u16(static_cast<uint16_t>(i));
  }
  for (const Bytes& file : {untyped.bytes(), typed.bytes()}) {
    const std::string path = temp_path("n1.mda");
    write_file(path, file);
    Mda a;
    EXPECT_EQ(a.read(path.c_str()), 1);
    EXPECT_EQ(shape_of(a), (std::vector<int>{7, 1}));
    EXPECT_TRUE(same_bits(elements_of(a), {0, 1, 2, 3, 4, 5, 6}));
    const Bytes back = write_to_file(a, path).bytes;
    // Both files declare one dimension, but the array reports {7, 1}, so the header written back
    // has two sizes. Its 20 bytes are compared and the elements after them are left to other
    // tests.
    EXPECT_EQ(Bytes(back.begin(), back.begin() + 20), header(a.dataType(), {7, 1}));
  }
}

// --- Round trips -------------------------------------------------------------------

// Doubles that stress a conversion: the edges of every integer range, halves,
// infinities, NaN, float rounding ties and overflow, and random values.
std::vector<double> stress_values(int type, std::mt19937& rng, int count) {
  std::vector<double> edges = {
      0.0,           -0.0,          0.5,          -0.5,         1.0,
      -1.0,          127.5,         255.0,        256.0,        -129.0,
      32767.0,       32768.0,       -32768.0,     -32769.0,     65535.0,
      65536.0,       65536.9,       2147483647.0, 2147483648.0, -2147483648.0,
      -2147483649.0, -2147483648.9, 1e10,         -1e10,        kInf,
      -kInf,         kNaN,          1e300,        -1e300,       FLT_MAX,
      -FLT_MAX,      FLT_MIN,       1e-45,        1e-46,        1.0 + std::ldexp(1.0, -24),
      DBL_MAX,       DBL_MIN};
  // The values that the encoding holds exactly, for the integer encodings.
  long long low = INT_MIN, high = INT_MAX;
  if (type == MDA_TYPE_BYTE) low = 0, high = 255;
  if (type == MDA_TYPE_INT16) low = -32768, high = 32767;
  if (type == MDA_TYPE_UINT16) low = 0, high = 65535;
  std::uniform_int_distribution<long long> exact(low, high);
  std::uniform_int_distribution<int> pick(0, 3);
  std::uniform_int_distribution<uint32_t> bits;
  std::uniform_real_distribution<double> wide(-5e9, 5e9);
  std::vector<double> values;
  for (int i = 0; i < count; ++i) {
    switch (pick(rng)) {
      case 0:
        // A quarter of the draws come from the edge list on average, so special values turn up in
        // many positions and next to ordinary ones.
        values.push_back(edges[bits(rng) % edges.size()]);
        break;
      case 1: {  // a random float bit pattern: every float value, NaNs included
        const uint32_t b = bits(rng);
        float f;
        // The bits are copied with memcpy because reading a uint32_t through a float pointer would
        // break the aliasing rules.
        std::memcpy(&f, &b, sizeof f);
        values.push_back(f);
        break;
      }
      case 2:
        values.push_back(wide(rng));
        break;
      default:
        values.push_back(static_cast<double>(exact(rng)));
    }
  }
  return values;
}

// Random shapes of up to 5 dimensions in every encoding: the file holds the
// bytes of the independent encoder, and reading it gives back each value as
// its encoding stores it (the value itself when the encoding can hold it).
TEST(MdaFileRoundTrip, EveryEncodingOverRandomShapes) {
  const unsigned seed = 77001;
  SCOPED_TRACE("seed " + std::to_string(seed));
  std::mt19937 rng(seed);
  std::uniform_int_distribution<int> rank(1, 5), size_of(1, 6);
  const std::string path = temp_path("rt.mda");
  for (int trial = 0; trial < 60; ++trial) {
    // The rows come from the library's own table, so a type added there is exercised at once.
    // width_of(), reference_element() and reference_round_trip() must learn it too, or the
    // expectations will be wrong.
    for (const modesplit::MdaTypeInfo& row : modesplit::kMdaTypes) {
      const int type = row.code;
      SCOPED_TRACE("trial " + std::to_string(trial) + ", type " + std::to_string(type));
      std::vector<int> shape(static_cast<size_t>(rank(rng)));
      for (int& s : shape) {
        s = size_of(rng);
      }
      Mda a;
      // The type is set before the shape because setDataType() resets the array to one element.
      a.setDataType(type);
      a.allocate(static_cast<int>(shape.size()), shape.data());
      const std::vector<double> values = stress_values(type, rng, a.totalSize());
      a.setValues(values.data());

      const Written w = write_to_file(a, path);
      ASSERT_EQ(w.result, 1);
      // The whole file is compared before it is read back. Without this check, matching errors in
      // the writer and the reader could cancel out in the round trip.
      ASSERT_EQ(w.bytes, reference_file(a));

      // write_to_file() has removed the file, so the bytes are put back under the same path for
      // the reader.
      write_file(path, w.bytes);
      Mda b;
      ASSERT_EQ(b.read(path.c_str()), 1);
      EXPECT_EQ(b.dataType(), type);
      EXPECT_EQ(shape_of(b), shape_of(a));
      std::vector<double> want;
      for (double v : values) {
        // The expected value is the input as reduced by its encoding, not the input itself: a byte
        // array given 256.0 must read back 0.
        want.push_back(reference_round_trip(type, v));
      }
      EXPECT_TRUE(same_bits(elements_of(b), want));
      std::remove(path.c_str());
    }
  }
}

TEST(MdaFileRoundTrip, IntegerExtremesReadBackExactly) {
  const std::string path = temp_path("x.mda");
  // Both ends of each integer range show that signedness is kept: 65535 written as uint16 must not
  // return as -1, and -32768 written as int16 must not return as 32768.
  const std::pair<int, std::vector<double>> rows[] = {
      {MDA_TYPE_INT16, {-32768, 32767}},
      {MDA_TYPE_UINT16, {0, 65535}},
      {MDA_TYPE_BYTE, {0, 255}},
      {MDA_TYPE_INT32, {-2147483648.0, 2147483647.0}},
  };
  for (const auto& [type, values] : rows) {
    SCOPED_TRACE(type);
    const Written w = write_to_file(make_array(type, {2}, values), path);
    write_file(path, w.bytes);
    Mda b;
    ASSERT_EQ(b.read(path.c_str()), 1);
    EXPECT_TRUE(same_bits(elements_of(b), values));
    std::remove(path.c_str());
  }
}

// The block reader against the value-at-a-time reader, on files cut at every
// length (and around every block edge of a file of several blocks): the same
// elements, a partial last element included, and 0 for every short file.
TEST(MdaFileRoundTrip, ShortFilesMatchTheValueAtATimeReader) {
  const unsigned seed = 4242;
  SCOPED_TRACE("seed " + std::to_string(seed));
  std::mt19937 rng(seed);
  const std::string path = temp_path("full.mda");
  for (const modesplit::MdaTypeInfo& row : modesplit::kMdaTypes) {
    const int type = row.code;
    // A file of five elements, cut at every length, and one of a little over
    // two blocks, cut around each block edge. The block code is one template
    // for all encodings, so the wide ones, whose files have fewer elements,
    // stand for the rest there.
    std::vector<int> counts = {5};
    if (width_of(type) >= 4) {
      // Two blocks plus three elements leave a short third block, so the reader has to cross two
      // block edges and then handle a partly filled block. With 4-byte elements the remainder is
      // 12 bytes.
      counts.push_back(static_cast<int>(2 * modesplit::detail::kBlockBytes) / width_of(type) + 3);
    }
    for (const int count : counts) {
      SCOPED_TRACE("type " + std::to_string(type) + ", " + std::to_string(count) + " elements");
      Mda a;
      a.setDataType(type);
      a.allocate(count, 1, 1, 1, 1, 1);
      const std::vector<double> values = stress_values(type, rng, count);
      a.setValues(values.data());
      const Bytes full = write_to_file(a, path).bytes;
      // The arrays here have the shape {count, 1}: three values and two sizes of 4 bytes each.
      const size_t header_bytes = 20;

      std::vector<size_t> cuts;
      if (count < 100) {
        // The last cut keeps the whole file, which serves as the one case that must succeed.
        for (size_t cut = 0; cut <= full.size(); ++cut) {
          cuts.push_back(cut);
        }
      } else {
        for (size_t edge = header_bytes; edge < full.size();
             edge += modesplit::detail::kBlockBytes) {
          for (size_t d = 0; d < 3; ++d) {
            // The offsets are -1, 0 and +1 around the edge. The first edge is at 20, so the
            // unsigned subtraction cannot wrap, and min() keeps a cut from passing the end of the
            // file.
            cuts.push_back(std::min(full.size(), edge + d - 1));
          }
        }
        cuts.push_back(full.size() - 1);
        cuts.push_back(full.size());
      }
      // One array for every cut: from the first complete header on it has the
      // count of the file, so its buffer is reused and must not leak stale
      // values into the elements that a short file lacks.
      Mda b;
      for (size_t cut : cuts) {
        SCOPED_TRACE("cut after " + std::to_string(cut) + " of " + std::to_string(full.size()));
        const Bytes part(full.begin(), full.begin() + static_cast<long>(cut));
        const ReferenceRead want = reference_read(part);
        // The array is filled with a marker before every read. A missing element that was not
        // cleared would show 12345 instead of what the reference reader gives.
        std::fill(b.dataPtr(), b.dataPtr() + b.totalSize(), 12345.0);
        const StreamRead got = do_read_bytes(b, part);
        EXPECT_EQ(got.result, cut == full.size() ? 1 : 0);
        // The stream must end up exactly at the cut, so the bytes of a partial element or an
        // incomplete header are consumed too.
        EXPECT_EQ(got.position, static_cast<long>(cut));
        // A refused header is compared by result and position alone. The message and the state it
        // leaves are covered by the refusal table further down.
        if (!want.header_accepted) continue;
        EXPECT_EQ(got.message, "");
        EXPECT_EQ(b.dataType(), want.type);
        EXPECT_EQ(shape_of(b), want.shape);
        EXPECT_TRUE(same_bits(elements_of(b), want.elements));
      }
    }
  }
}

TEST(MdaFileRoundTrip, NothingIsReadPastTheLastElement) {
  Mda a;
  const Bytes trailing = concat(golden_int16(), {9, 9, 9, 9, 9});
  const StreamRead r = do_read_bytes(a, trailing);
  EXPECT_EQ(r.result, 1);
  // 20 header bytes and 12 element bytes make 32. A reader that always asked for a full block
  // would take the five trailing bytes as well and stop at 37.
  EXPECT_EQ(r.position, 32);
  EXPECT_TRUE(same_bits(elements_of(a), {1, -2, 300, 4, -5, 6}));
}

// --- Refusals and short files --------------------------------------------------------

struct ReadCase {
  const char* name;
  Bytes bytes;
  std::string message;  // "%s" stands for the path
  int result;
  int type;
  std::vector<int> shape;
  std::vector<double> elements;
};

std::vector<int> fifty_sizes() {
  std::vector<int> sizes(50, 1);
  sizes[49] = 2;
  return sizes;
}

TEST(MdaFileRead, RefusalAndShortFileTable) {
  const Bytes golden = golden_int16();
  // A prefix of the 32-byte file: 20 bytes end right after the sizes, 28 after the fourth element,
  // and 29 in the middle of the fifth.
  const auto cut = [&](size_t n) { return Bytes(golden.begin(), golden.begin() + n); };
  const std::string too_large = "Unable to allocate mda. Size is too large: ";
  const std::string truncated = "Truncated mda file: %s\n";
  // The rows differ in the state they leave. A bad number of dimensions keeps the old type and
  // gives one zero. An unknown code is stored with its shape, and the elements are 0. Sizes over
  // the limit give a 1 x 1 array of the file's type, into which the one element is still read,
  // although the result is 0. In a cut file missing sizes count as 1 and missing bytes as 0: of
  // -5, stored as 251 and 255, the first byte alone reads as 251.
  const ReadCase cases[] = {
      {"N = 51, typed",
       header(-3, std::vector<int>(51, 1)),
       "number of dimensions exceeds maximum: 51\n",
       0,
       MDA_TYPE_INT16,
       {1, 1},
       {0}},
      {"N = 51, untyped",
       ByteWriter().i32(51).bytes(),
       "number of dimensions exceeds maximum: 51\n",
       0,
       MDA_TYPE_INT16,
       {1, 1},
       {0}},
      {"an empty file", {}, "unexpected number of dimensions: 0\n", 0, MDA_TYPE_INT16, {1, 1}, {0}},
      {"N = -2, typed",
       ByteWriter().i32(-3).i32(4).i32(-2).bytes(),
       "unexpected number of dimensions: -2\n",
       0,
       MDA_TYPE_INT16,
       {1, 1},
       {0}},
      {"the file ends after the code",
       ByteWriter().i32(-3).bytes(),
       "unexpected number of dimensions: 0\n",
       0,
       MDA_TYPE_INT16,
       {1, 1},
       {0}},
      {"the file ends within N",
       ByteWriter().i32(-3).i32(4).u8(7).bytes(),
       truncated,
       0,
       MDA_TYPE_FLOAT32,
       {1, 1},
       {0}},
      {"N = 50",
       concat(header(-3, fifty_sizes()), ByteWriter().f32(1.5f).f32(2.5f).bytes()),
       "",
       1,
       MDA_TYPE_FLOAT32,
       fifty_sizes(),
       {1.5, 2.5}},
      {"code -7",
       header(-7, {2, 3}),
       "Unrecognized data type -7\n",
       0,
       -7,
       {2, 3},
       std::vector<double>(6, 0.0)},
      {"sizes over the limit",
       concat(header(-4, {65536, 65536}), ByteWriter().i16(5).bytes()),
       too_large + "2147483647.\n",
       0,
       MDA_TYPE_INT16,
       {1, 1},
       {5}},
      {"one past the limit, untyped",
       ByteWriter().i32(1).i32(134217729).f32(2.5f).f32(1).bytes(),
       too_large + "134217729.\n",
       0,
       MDA_TYPE_COMPLEX,
       {1, 1},
       {2.5}},
      {"over the limit, and nothing after the header",
       header(-4, {134217729}),
       too_large + "134217729.\n",
       0,
       MDA_TYPE_INT16,
       {1, 1},
       {0}},
      {"int32 sizes 3 and 0",
       concat(header(-5, {3, 0}), ByteWriter().i32(1).i32(-2).i32(INT_MAX).bytes()),
       "",
       1,
       MDA_TYPE_INT32,
       {3, 1},
       {1, -2, INT_MAX}},
      {"bytes per element not consulted",
       ByteWriter().i32(-4).i32(99).i32(1).i32(2).i16(-1).i16(7).bytes(),
       "",
       1,
       MDA_TYPE_INT16,
       {2, 1},
       {-1, 7}},
      {"bytes after the last element are ignored",
       concat(golden, {1, 2, 3}),
       "",
       1,
       MDA_TYPE_INT16,
       {2, 3},
       {1, -2, 300, 4, -5, 6}},
      {"cut after 28 bytes", cut(28), truncated, 0, MDA_TYPE_INT16, {2, 3}, {1, -2, 300, 4, 0, 0}},
      {"cut within an element",
       cut(29),
       truncated,
       0,
       MDA_TYPE_INT16,
       {2, 3},
       {1, -2, 300, 4, 251, 0}},
      {"cut after the last size",
       cut(20),
       truncated,
       0,
       MDA_TYPE_INT16,
       {2, 3},
       {0, 0, 0, 0, 0, 0}},
      {"cut before a size", cut(16), truncated, 0, MDA_TYPE_INT16, {2, 1}, {0, 0}},
      {"cut within a size", cut(13), truncated, 0, MDA_TYPE_INT16, {2, 1}, {0, 0}},
      {"cut within the last imaginary part",
       ByteWriter().i32(1).i32(2).f32(3).f32(7).f32(4).u8(0).bytes(),
       truncated,
       0,
       MDA_TYPE_COMPLEX,
       {2, 1},
       {3, 4}},
  };
  const std::string path = temp_path("r.mda");
  for (const ReadCase& c : cases) {
    SCOPED_TRACE(c.name);
    write_file(path, c.bytes);
    // The array starts as int16, 3 x 4, holding 1 to 12. Old elements that survived a failed read
    // would therefore be seen, and a type of int16 in a row without a valid header is the type
    // from before.
    Mda a = make_counting(MDA_TYPE_INT16, {3, 4}, 1.0);
    // The start value is neither of the two results, so it shows whether read() was reached at
    // all.
    int result = -1;
    const std::string printed = output_of([&] { result = a.read(path.c_str()); });
    std::string message = c.message;
    // The path is known only when the test runs, so it replaces the placeholder here. Messages
    // without one stay as they are.
    if (message.find("%s") != std::string::npos) message.replace(message.find("%s"), 2, path);
    EXPECT_EQ(printed, message);
    EXPECT_EQ(result, c.result);
    EXPECT_EQ(a.dataType(), c.type);
    EXPECT_EQ(shape_of(a), c.shape);
    EXPECT_TRUE(same_bits(elements_of(a), c.elements));
    std::remove(path.c_str());
  }
}

// A buffer of the same count is reused; what the file does not fill is 0.
TEST(MdaFileRead, IntoAnArrayOfTheSameCount) {
  const Bytes golden = golden_int16();
  // All three files describe six elements, the count the array already has, and it holds 100 to
  // 105 beforehand. The rows cover a cut within an element, an unknown code that reads no
  // elements, and a byte file with two of its six values.
  const std::pair<Bytes, std::vector<double>> rows[] = {
      {Bytes(golden.begin(), golden.begin() + 29), {1, -2, 300, 4, 251, 0}},
      {header(-7, {3, 2}), std::vector<double>(6, 0.0)},
      {concat(header(-2, {6}), {1, 2}), {1, 2, 0, 0, 0, 0}},
  };
  const std::string path = temp_path("same.mda");
  for (const auto& [bytes, elements] : rows) {
    write_file(path, bytes);
    Mda a = make_counting(MDA_TYPE_FLOAT32, {3, 2}, 100.0);
    output_of([&] { a.read(path.c_str()); });
    EXPECT_TRUE(same_bits(elements_of(a), elements));
  }
  std::remove(path.c_str());
}

TEST(MdaFileRead, MissingFileIsSilent) {
  Mda a = make_counting(MDA_TYPE_BYTE, {3, 4}, 1.0);
  int result = -1;
  // The directory is not created, so opening the file fails.
  const std::string path = temp_path("missing_dir") + "/a.mda";
  EXPECT_EQ(output_of([&] { result = a.read(path.c_str()); }), "");
  EXPECT_EQ(result, 0);
  EXPECT_EQ(a.dataType(), MDA_TYPE_BYTE);
  // Even a file that cannot be opened costs the array its contents: it is left as a single zero,
  // with its type unchanged. Callers cannot count on the old data after a failed read.
  EXPECT_EQ(shape_of(a), (std::vector<int>{1, 1}));
  EXPECT_TRUE(same_bits(elements_of(a), {0}));
}

// --- Failing writes ----------------------------------------------------------------

TEST(MdaFileWrite, FullDeviceIsAFailure) {
  struct stat st;
  // The device accepts an open but fails writes for lack of space. Systems without it skip the
  // test.
  if (stat("/dev/full", &st) != 0) GTEST_SKIP() << "no /dev/full here";
  // One element stays in the stream's buffer until the file is closed; many
  // elements fail while they are written.
  for (const int count : {1, 100000}) {
    SCOPED_TRACE(std::to_string(count) + " elements");
    Mda a;
    a.allocate(count, 1, 1, 1, 1, 1);
    a.setValue1(3.5, 0);
    int result = -1;
    EXPECT_EQ(output_of([&] { result = a.write("/dev/full"); }),
              "Unable to write mda file: /dev/full\n");
    EXPECT_EQ(result, 0);
    // A failed write must leave the array as it was, so that the caller can try another path.
    EXPECT_EQ(a.value1(0), 3.5);
  }
}

TEST(MdaFileWrite, UnopenablePath) {
  const Mda a;
  const std::string path = temp_path("missing_dir") + "/a.mda";
  int result = -1;
  EXPECT_EQ(output_of([&] { result = a.write(path.c_str()); }),
            "Unable to write mda file: " + path + "\n");
  EXPECT_EQ(result, 0);
}

TEST(MdaFileWrite, CodeOutsideTheTableWritesTheHeaderAlone) {
  Mda a;
  a.setDataType(5);
  a.allocate(2, 1, 3, 1, 1, 1);
  const Written w = write_to_file(a, temp_path("t5.mda"));
  EXPECT_EQ(w.result, 0);
  EXPECT_EQ(w.message, "Problem in do_write... unexpected data type: 5\n");
  // An unknown code still gets a complete header, with 4 as its element width and the three sizes
  // 2, 1 and 3. The failure comes when the elements are due, so a 24-byte file stays behind
  // although the result is 0.
  EXPECT_EQ(w.bytes, ByteWriter().i32(5).i32(4).i32(3).i32(2).i32(1).i32(3).bytes());
  EXPECT_EQ(a.dataType(), 5);
}

TEST(MdaFileWrite, DoWriteReportsAFailingStream) {
  const Mda a = make_counting(MDA_TYPE_FLOAT32, {4, 4});
  // The array needs 20 header bytes and 64 element bytes, so the stream runs full inside the third
  // element.
  unsigned char small[30];
  FILE* f = fmemopen(small, sizeof small, "wb");
  // Without a buffer the shortage reaches do_write() itself. With one, all 84 bytes could wait in
  // memory and the failure would first appear in fclose, whose result is not checked here. setvbuf
  // has to come before any other use of the stream.
  std::setvbuf(f, nullptr, _IONBF, 0);
  EXPECT_EQ(MdaPrivate::of(a).do_write(f), 0);
  std::fclose(f);
}

}  // namespace
