// The front-end reader and writer against Mda::read and Mda::write: the same
// bytes, the same elements, the refusals by status, and never a line printed.
#include "mda/mda_io.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cmath>
#include <iterator>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "mda/mda.h"
#include "mda/mda_types.h"
#include "support/mda_arrays.h"

namespace {

using modesplit::Mda;
using modesplit::MdaFileReader;
using modesplit::MdaFileWriter;
using modesplit::MdaStatus;
using namespace modesplit::test_support;

// Tests presence by opening for reading, so a file that is there but cannot be opened also counts
// as absent.
bool exists(const std::string& path) {
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (f) std::fclose(f);
  return f != nullptr;
}

// Values that exercise every conversion: fractions, negatives, values past
// each integer range, infinities, NaN and both zeros.
std::vector<double> awkward_values(std::mt19937_64& rng, int count) {
  // Several of these sit right at a type's edge: 256.0 is one past a byte, 32768.0 and -32769.0
  // are one past int16 on either side, and 65535.0 is the last uint16. 3.5e38 is beyond the
  // largest float, while 1e-45 lies in float's subnormal range.
  const double specials[] = {0.0,
                             -0.0,
                             0.1,
                             -1.9,
                             3.99,
                             255.5,
                             256.0,
                             32768.0,
                             -32769.0,
                             65535.0,
                             70000.7,
                             1e10,
                             -1e10,
                             3.5e38,
                             1e-45,
                             std::numeric_limits<double>::infinity(),
                             -std::numeric_limits<double>::infinity(),
                             std::numeric_limits<double>::quiet_NaN()};
  std::uniform_real_distribution<double> wide(-1e5, 1e5);
  std::vector<double> v(static_cast<size_t>(count));
  for (double& x : v) {
    // About one value in three is a special. The rest are spread over -1e5 to 1e5, which overruns
    // the 8-bit and 16-bit types but stays inside int32.
    x = rng() % 3 == 0 ? specials[rng() % std::size(specials)] : wide(rng);
  }
  return v;
}

std::vector<int> random_shape(std::mt19937_64& rng) {
  // One to six dimensions of 1 to 5 each, so a shape has at least 1 element and at most 5^6 =
  // 15625.
  std::vector<int> shape(1 + rng() % 6);
  for (int& s : shape) {
    s = 1 + static_cast<int>(rng() % 5);
  }
  if (rng() % 4 == 0) shape.push_back(1);  // a trailing 1 is not written
  return shape;
}

// Random shapes and types: the writer, fed in blocks of random lengths, gives
// the bytes of Mda::write, and the reader gives the elements of Mda::read.
TEST(MdaIo, WriterAndReaderMatchTheArrayFileOperations) {
  // The seed is fixed, so a failure repeats from run to run. All trials draw from one generator,
  // so adding or removing a draw changes every shape and value after it.
  const unsigned seed = 4242;
  SCOPED_TRACE("seed " + std::to_string(seed));
  std::mt19937_64 rng(seed);
  const std::string ours = temp_path("ours.mda");
  const std::string theirs = temp_path("theirs.mda");
  for (int trial = 0; trial < 40; ++trial) {
    for (const modesplit::MdaTypeInfo& row : modesplit::kMdaTypes) {
      const int type = row.code;
      std::vector<int> shape = random_shape(rng);
      SCOPED_TRACE("trial " + std::to_string(trial) + ", type " + std::to_string(type));
      Mda a;
      a.setDataType(type);
      // allocate gets its own copy of the sizes, because the writer below is given shape itself,
      // including a trailing 1 if there is one.
      std::vector<int> sizes = shape;
      a.allocate(static_cast<int>(sizes.size()), sizes.data());
      const std::vector<double> values = awkward_values(rng, a.totalSize());
      a.setValues(values.data());
      ASSERT_EQ(a.write(theirs.c_str()), 1);

      const std::string printed = output_of([&] {
        MdaFileWriter w(ours.c_str(), type, static_cast<int>(shape.size()), shape.data());
        // A failed ASSERT here leaves only the lambda, not the test, so the comparisons after it
        // still run.
        ASSERT_EQ(w.status(), MdaStatus::kOk);
        EXPECT_EQ(w.count(), a.totalSize());
        long long at = 0;
        while (at < w.count()) {
          // Blocks hold 1 to 7 elements, cut to what is left: with 10 elements, a block of 7
          // followed by a draw of 5 writes 7 and then 3. The total must match count() exactly for
          // close to succeed.
          const long long n = std::min<long long>(1 + rng() % 7, w.count() - at);
          w.writeElements(values.data() + at, n);
          at += n;
        }
        EXPECT_EQ(w.close(), MdaStatus::kOk);
      });
      EXPECT_EQ(printed, "");
      // The file is compared only after close has returned, when everything written has been
      // handed over.
      ASSERT_EQ(read_file(ours), read_file(theirs));

      Mda b;
      ASSERT_EQ(b.read(theirs.c_str()), 1);
      output_of([&] {
        MdaFileReader r(theirs.c_str());
        ASSERT_EQ(r.status(), MdaStatus::kOk);
        EXPECT_EQ(r.dataType(), type);
        EXPECT_EQ(std::vector<int>(r.sizes(), r.sizes() + r.dimCount()), shape_of(b));
        // Filled with -1.0 beforehand, so an element the reader failed to set shows up as a
        // difference wherever the expected value is not -1.0.
        std::vector<double> got(static_cast<size_t>(r.count()), -1.0);
        EXPECT_EQ(r.readElements(got.data()), MdaStatus::kOk);
        // Comparing with == would not do here: NaN differs from itself, and 0.0 equals -0.0.
        EXPECT_TRUE(same_bits(got, elements_of(b)));
      });
    }
  }
  std::remove(ours.c_str());
  std::remove(theirs.c_str());
}

// The bytes are the whole content of the file, and the status is the one expected as soon as the
// reader is constructed.
struct ReadRow {
  const char* what;
  Bytes bytes;
  MdaStatus status;
};

// Writes the type code, the element width, the number of dimensions and then the sizes, as 32-bit
// integers. For type -4 and sizes {2, 3} that is -4, 2, 2, 2, 3, which makes 20 bytes with no
// elements after them.
Bytes typed_header(int type, const std::vector<int>& sizes) {
  ByteWriter w;
  w.i32(type).i32(modesplit::mdaBytesPerElement(type)).i32(static_cast<int>(sizes.size()));
  for (int s : sizes) {
    w.i32(s);
  }
  return w.bytes();
}

// Every refusal of a header, reported by status alone: nothing is printed,
// and the element count of an oversized header is never allocated.
TEST(MdaIo, ReaderRefusalsAreStatusesAndSilent) {
  const Bytes two_by_three = ByteWriter().raw(typed_header(-4, {2, 3})).bytes();
  // The oversized rows catch a product that overflows: 65536 x 65536 is 2^32, which wraps to 0 in
  // 32 bits, and INT_MAX cubed does not fit in 64 bits either. The last row has no elements and is
  // still kOk, since construction judges the header alone.
  const ReadRow rows[] = {
      {"an empty file", {}, MdaStatus::kBadHeader},
      {"51 dimensions", typed_header(-3, std::vector<int>(51, 1)), MdaStatus::kBadHeader},
      {"0 dimensions, untyped", ByteWriter().i32(0).bytes(), MdaStatus::kBadHeader},
      {"the file ends within the sizes", ByteWriter().i32(-4).i32(2).i32(3).i32(2).bytes(),
       MdaStatus::kTruncated},
      {"code -7", ByteWriter().raw(typed_header(-7, {2, 2})).i32(0).i32(0).bytes(),
       MdaStatus::kUnknownType},
      {"65536 x 65536", typed_header(-3, {65536, 65536}), MdaStatus::kTooLarge},
      {"INT_MAX x INT_MAX x INT_MAX", typed_header(-2, {INT_MAX, INT_MAX, INT_MAX}),
       MdaStatus::kTooLarge},
      {"a complete header", two_by_three, MdaStatus::kOk},
  };
  const std::string path = temp_path("h.mda");
  for (const ReadRow& row : rows) {
    SCOPED_TRACE(row.what);
    write_file(path, row.bytes);
    const std::string printed = output_of([&] {
      MdaFileReader r(path.c_str());
      EXPECT_EQ(r.status(), row.status);
      // These files open normally and are refused for their content, so there is no system error
      // to report.
      EXPECT_EQ(r.osError(), 0);
    });
    EXPECT_EQ(printed, "");
  }
  std::remove(path.c_str());

  MdaFileReader missing(temp_path("none.mda").c_str());
  EXPECT_EQ(missing.status(), MdaStatus::kCannotOpen);
  EXPECT_EQ(missing.osError(), ENOENT);
  // The cast picks the stream constructor, as a bare nullptr would fit a path equally well. No
  // system call fails here, so the status is the same as for a missing file but osError stays 0.
  MdaFileReader no_stream(static_cast<std::FILE*>(nullptr));
  EXPECT_EQ(no_stream.status(), MdaStatus::kCannotOpen);
  EXPECT_EQ(no_stream.osError(), 0);
}

// A file cut anywhere within its elements gives kTruncated and exactly the
// elements that Mda::read leaves (those that arrived, then zeros).
TEST(MdaIo, TruncatedElementsMatchTheArrayReader) {
  const std::string path = temp_path("cut.mda");
  std::mt19937_64 rng(99);
  for (const modesplit::MdaTypeInfo& row : modesplit::kMdaTypes) {
    const int type = row.code;
    Mda a;
    a.setDataType(type);
    a.allocate(3, 5, 1, 1, 1, 1);
    const std::vector<double> values = awkward_values(rng, a.totalSize());
    a.setValues(values.data());
    ASSERT_EQ(a.write(path.c_str()), 1);
    const Bytes whole = read_file(path);
    // Five 4-byte fields: type, width, dimension count and two sizes. The trailing 1s given to
    // allocate are not written, so the file holds 3 x 5 = 15 elements.
    const size_t header = 4 * 5;
    // A step of 3 cuts both between elements and inside them. For int16, keeping 23 bytes leaves
    // one whole element and half of the next. The first cut leaves no elements at all, and the
    // full length is excluded because it would not be truncated.
    for (size_t keep = header; keep < whole.size(); keep += 3) {
      SCOPED_TRACE("type " + std::to_string(type) + ", " + std::to_string(keep) + " bytes");
      write_file(path, Bytes(whole.begin(), whole.begin() + static_cast<long>(keep)));
      Mda b;
      output_of([&] { EXPECT_EQ(b.read(path.c_str()), 0); });
      MdaFileReader r(path.c_str());
      // The header is complete at every cut, so the reader opens as kOk and the shortage appears
      // only in readElements.
      ASSERT_EQ(r.status(), MdaStatus::kOk);
      std::vector<double> got(static_cast<size_t>(r.count()), -1.0);
      EXPECT_EQ(r.readElements(got.data()), MdaStatus::kTruncated);
      EXPECT_TRUE(same_bits(got, elements_of(b)));
    }
  }
  std::remove(path.c_str());
}

struct WriteRow {
  const char* what;
  int type;
  std::vector<int> sizes;
  MdaStatus status;
};

// Refused before the file is touched: no file appears.
TEST(MdaIo, WriterRefusalsLeaveNoFile) {
  // The sizes {-1, -1} multiply to 1, so a check on the product alone would accept them; each size
  // has to be tested.
  const WriteRow rows[] = {
      {"code -7", -7, {2, 2}, MdaStatus::kUnknownType},
      {"code 0", 0, {2, 2}, MdaStatus::kUnknownType},
      {"no sizes", -3, {}, MdaStatus::kBadHeader},
      {"51 sizes", -3, std::vector<int>(51, 1), MdaStatus::kBadHeader},
      {"a size of 0", -3, {3, 0}, MdaStatus::kBadHeader},
      {"a negative size", -3, {-1, -1}, MdaStatus::kBadHeader},
      {"2^27 + 1 elements", -2, {134217729}, MdaStatus::kTooLarge},
      {"65536 x 65536", -2, {65536, 65536}, MdaStatus::kTooLarge},
  };
  const std::string path = temp_path("refused.mda");
  for (const WriteRow& row : rows) {
    SCOPED_TRACE(row.what);
    // Clears any file left at this path, so that the check below speaks only for this row's
    // writer.
    std::remove(path.c_str());
    MdaFileWriter w(path.c_str(), row.type, static_cast<int>(row.sizes.size()), row.sizes.data());
    EXPECT_EQ(w.status(), row.status);
    const double one = 1;
    // Writing to a refused writer must be harmless: close still returns the status set at
    // construction, and no file is created by the attempt.
    w.writeElements(&one, 1);
    EXPECT_EQ(w.close(), row.status);
    EXPECT_FALSE(exists(path));
  }
}

TEST(MdaIo, WriterReportsFailuresWithTheSystemError) {
  const int sizes[] = {1000, 100};
  std::vector<double> values(100000, 2.5);
  {
    // /dev/full is a Linux device that opens normally but fails every write with ENOSPC. Output
    // may be buffered, so the failure is checked after close rather than after writeElements.
    MdaFileWriter w("/dev/full", modesplit::MDA_TYPE_FLOAT32, 2, sizes);
    ASSERT_EQ(w.status(), MdaStatus::kOk);
    w.writeElements(values.data(), static_cast<long long>(values.size()));
    EXPECT_EQ(w.close(), MdaStatus::kWriteFailed);
    EXPECT_EQ(w.osError(), ENOSPC);
  }
  {
    // Opening a file for writing does not create its parent directory, hence ENOENT.
    const std::string path = temp_path("no_such_dir") + "/x.mda";
    MdaFileWriter w(path.c_str(), modesplit::MDA_TYPE_FLOAT32, 2, sizes);
    EXPECT_EQ(w.status(), MdaStatus::kCannotOpen);
    EXPECT_EQ(w.osError(), ENOENT);
  }
  // Fewer or more elements than the header promises.
  const std::string path = temp_path("count.mda");
  for (const long long n : {99999LL, 100001LL}) {
    SCOPED_TRACE(n);
    // The first pass shortens the values to 99999, one too few for 1000 x 100, and the second
    // grows them to 100001, one too many.
    values.resize(static_cast<size_t>(n), 1.0);
    MdaFileWriter w(path.c_str(), modesplit::MDA_TYPE_INT16, 2, sizes);
    w.writeElements(values.data(), n);
    EXPECT_EQ(w.close(), MdaStatus::kWriteFailed);
    EXPECT_EQ(w.osError(), 0);
    // At most the 20-byte header and 100000 two-byte elements: the surplus element must not reach
    // the file.
    EXPECT_LE(read_file(path).size(), 4u * 5 + 2u * 100000);
  }
  std::remove(path.c_str());
}

// The file format's own values, written out here apart from the table: a
// changed row, or a row too few or too many, fails.
TEST(MdaIo, NameTables) {
  const struct {
    int code;
    const char* name;
    int width;
  } rows[] = {{-1, "complex", 8}, {-2, "byte", 1},  {-3, "float32", 4},
              {-4, "int16", 2},   {-5, "int32", 4}, {-6, "uint16", 2}};
  // Equal lengths together with the lookups below pin down the table without depending on the
  // order of its rows.
  ASSERT_EQ(std::size(modesplit::kMdaTypes), std::size(rows));
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_STREQ(modesplit::mdaTypeName(row.code), row.name);
    EXPECT_EQ(modesplit::mdaTypeCode(row.name), row.code);
    EXPECT_EQ(modesplit::mdaBytesPerElement(row.code), row.width);
  }
  EXPECT_EQ(modesplit::mdaTypeName(-7), nullptr);
  EXPECT_EQ(modesplit::mdaTypeName(0), nullptr);
  // A name must match exactly, so a different case, a prefix or a trailing space finds nothing.
  // The answer is then 0, which is no type's code.
  EXPECT_EQ(modesplit::mdaTypeCode("double"), 0);
  EXPECT_EQ(modesplit::mdaTypeCode("Float32"), 0);
  EXPECT_EQ(modesplit::mdaTypeCode("float3"), 0);
  EXPECT_EQ(modesplit::mdaTypeCode("float32 "), 0);
  EXPECT_EQ(modesplit::mdaTypeCode(nullptr), 0);
  // A positive code has no row in the table, yet its width is 4.
  EXPECT_EQ(modesplit::mdaBytesPerElement(5), 4);

  // Listed by hand, so a new status goes unchecked until it is added here.
  const std::pair<MdaStatus, const char*> statuses[] = {
      {MdaStatus::kOk, "ok"},
      {MdaStatus::kCannotOpen, "cannotOpen"},
      {MdaStatus::kBadHeader, "badHeader"},
      {MdaStatus::kUnknownType, "unknownType"},
      {MdaStatus::kTooLarge, "tooLarge"},
      {MdaStatus::kTruncated, "truncated"},
      {MdaStatus::kWriteFailed, "writeFailed"},
  };
  for (const auto& [status, name] : statuses) {
    EXPECT_STREQ(modesplit::mdaStatusName(status), name);
    // Only the length of the text is tested, which leaves its wording free to change; the short
    // names above are fixed.
    EXPECT_GT(std::string(modesplit::mdaStatusText(status)).size(), 5u);
  }
}

}  // namespace
