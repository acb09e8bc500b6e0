// The front-end reader and writer against Mda::read and Mda::write: the same
// bytes, the same elements, the refusals by status, and never a line printed.
#include "mda/mda_io.h"

#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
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
// and the element count of an oversized header is never allocated. A file
// shorter than its header says is refused from its size, before any caller
// allocates for its elements.
TEST(MdaIo, ReaderRefusalsAreStatusesAndSilent) {
  const Bytes two_by_three = ByteWriter().raw(typed_header(-4, {2, 3})).bytes();
  const Bytes with_elements = ByteWriter().raw(two_by_three).raw(Bytes(12, 7)).bytes();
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
      {"a complete file", with_elements, MdaStatus::kOk},
      {"a byte more", ByteWriter().raw(with_elements).u8(1).bytes(), MdaStatus::kOk},
      {"a byte short", Bytes(with_elements.begin(), with_elements.end() - 1),
       MdaStatus::kTruncated},
      {"the header alone", two_by_three, MdaStatus::kTruncated},
      // 20 bytes that ask for 2^27 elements: 1 GiB of doubles.
      {"2^27 bytes asked for in 20", typed_header(-2, {1 << 27, 1}), MdaStatus::kTruncated},
  };
  const std::string path = temp_path("h.mda");
  for (const ReadRow& row : rows) {
    SCOPED_TRACE(row.what);
    write_file(path, row.bytes);
    const std::string printed = output_of([&] {
      MdaFileReader r(path.c_str());
      EXPECT_EQ(r.status(), row.status);
      EXPECT_EQ(r.osError(), 0);
    });
    EXPECT_EQ(printed, "");
  }
  std::remove(path.c_str());

  MdaFileReader missing(temp_path("none.mda").c_str());
  EXPECT_EQ(missing.status(), MdaStatus::kCannotOpen);
  EXPECT_EQ(missing.osError(), ENOENT);
  EXPECT_EQ(missing.fileKind(), nullptr);
  MdaFileReader no_stream(static_cast<std::FILE*>(nullptr));
  EXPECT_EQ(no_stream.status(), MdaStatus::kCannotOpen);
  EXPECT_EQ(no_stream.osError(), 0);
}

// A FIFO, a directory, a device: refused before anything is read from them,
// and without waiting. The FIFO has a writer that has written a whole file
// into it, so that a reader which took it for a file would read that file
// rather than block.
TEST(MdaIo, ReaderRefusesWhatIsNotARegularFile) {
  const std::string fifo = temp_path("fifo.mda");
  const std::string folder = temp_path("folder.mda");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
  const int writer = open(fifo.c_str(), O_RDWR | O_NONBLOCK);
  ASSERT_GE(writer, 0);
  const Bytes file = ByteWriter().raw(typed_header(-2, {2, 1})).u8(5).u8(6).bytes();
  ASSERT_EQ(write(writer, file.data(), file.size()), static_cast<ssize_t>(file.size()));
  const struct {
    std::string path;
    const char* kind;
  } rows[] = {{fifo, "a FIFO"}, {folder, "a directory"}, {"/dev/null", "a character device"}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.path);
    MdaFileReader r(row.path.c_str());
    EXPECT_EQ(r.status(), MdaStatus::kNotRegularFile);
    ASSERT_NE(r.fileKind(), nullptr);
    EXPECT_STREQ(r.fileKind(), row.kind);
    EXPECT_EQ(r.osError(), 0);
    double out = -1;
    EXPECT_EQ(r.readElements(&out), MdaStatus::kNotRegularFile);
    EXPECT_EQ(out, -1);
  }
  close(writer);
  std::remove(fifo.c_str());
  rmdir(folder.c_str());
}

// A stream over `bytes` whose size the reader cannot know: the read end of a
// pipe that holds them, its write end closed.
std::FILE* pipe_of(const Bytes& bytes) {
  int ends[2];
  if (pipe(ends) != 0) return nullptr;
  const ssize_t written = write(ends[1], bytes.data(), bytes.size());
  close(ends[1]);
  if (written != static_cast<ssize_t>(bytes.size())) {
    close(ends[0]);
    return nullptr;
  }
  return fdopen(ends[0], "rb");
}

// A file cut anywhere within its elements is refused from its size when it
// is a regular file. Read from a pipe, which has no size, it gives kTruncated
// and exactly the elements that Mda::read leaves (those that arrived, then
// zeros).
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
    const size_t header = 4 * 5;
    for (size_t keep = header; keep < whole.size(); keep += 3) {
      SCOPED_TRACE("type " + std::to_string(type) + ", " + std::to_string(keep) + " bytes");
      write_file(path, Bytes(whole.begin(), whole.begin() + static_cast<long>(keep)));
      Mda b;
      output_of([&] { EXPECT_EQ(b.read(path.c_str()), 0); });
      MdaFileReader by_path(path.c_str());
      EXPECT_EQ(by_path.status(), MdaStatus::kTruncated);
      EXPECT_EQ(by_path.fileSize(), static_cast<long long>(keep));
      EXPECT_EQ(by_path.count(), 15);
      MdaFileReader r(pipe_of(read_file(path)));
      ASSERT_EQ(r.status(), MdaStatus::kOk);
      EXPECT_EQ(r.fileSize(), -1);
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

// Calls out of order: each gets kOutOfOrder and touches neither the file
// nor the caller's buffer; the status of what went before stays.
TEST(MdaIo, CallsOutOfOrderHaveTheirOwnStatus) {
  const std::string path = temp_path("order.mda");
  const int sizes[] = {2, 2};
  const double values[] = {1, 2, 3, 4};
  MdaFileWriter w(path.c_str(), modesplit::MDA_TYPE_INT16, 2, sizes);
  EXPECT_EQ(w.writeElements(values, 4), MdaStatus::kOk);
  EXPECT_EQ(w.close(), MdaStatus::kOk);
  const Bytes written = read_file(path);
  EXPECT_EQ(w.writeElements(values, 4), MdaStatus::kOutOfOrder);
  EXPECT_EQ(w.close(), MdaStatus::kOutOfOrder);
  EXPECT_EQ(w.status(), MdaStatus::kOk);
  EXPECT_EQ(read_file(path), written);

  // A writer refused at the start reports that refusal, then the order.
  MdaFileWriter refused(path.c_str(), -7, 2, sizes);
  EXPECT_EQ(refused.writeElements(values, 4), MdaStatus::kUnknownType);
  EXPECT_EQ(refused.close(), MdaStatus::kUnknownType);
  EXPECT_EQ(refused.writeElements(values, 4), MdaStatus::kOutOfOrder);

  MdaFileReader r(path.c_str());
  std::vector<double> first(4, -1.0);
  EXPECT_EQ(r.readElements(first.data()), MdaStatus::kOk);
  EXPECT_EQ(first, std::vector<double>(values, values + 4));
  std::vector<double> second(4, -1.0);
  EXPECT_EQ(r.readElements(second.data()), MdaStatus::kOutOfOrder);
  EXPECT_EQ(second, std::vector<double>(4, -1.0));
  EXPECT_EQ(r.status(), MdaStatus::kOk);
  std::remove(path.c_str());
}

Bytes library_bytes(int type, std::vector<int> shape, const std::vector<double>& values,
                    const std::string& path) {
  EXPECT_EQ(make_array(type, shape, values).write(path.c_str()), 1);
  return read_file(path);
}

// While a writer runs, the path holds the old file whole; close() puts the
// new one there at once. A writer that stops early, fails or is dropped
// leaves the old file as it was and nothing else behind.
TEST(MdaIo, WriterReplacesTheFileWhole) {
  const std::string folder = fresh_folder("replace");
  const std::string path = folder + "a.mda";
  const int sizes[] = {1000, 100};
  const std::vector<double> values(100000, 2.5);
  const Bytes old_bytes =
      library_bytes(modesplit::MDA_TYPE_BYTE, {3, 1}, {1, 2, 3}, folder + "old.mda");
  const Bytes new_bytes =
      library_bytes(modesplit::MDA_TYPE_FLOAT32, {1000, 100}, values, folder + "new.mda");
  std::remove((folder + "new.mda").c_str());
  ASSERT_EQ(std::rename((folder + "old.mda").c_str(), path.c_str()), 0);
  {
    MdaFileWriter w(path.c_str(), modesplit::MDA_TYPE_FLOAT32, 2, sizes);
    for (long long at = 0; at < 100000; at += 25000) {
      EXPECT_EQ(read_file(path), old_bytes) << "after " << at << " elements";
      w.writeElements(values.data() + at, 25000);
    }
    EXPECT_EQ(read_file(path), old_bytes);
    EXPECT_EQ(w.close(), MdaStatus::kOk);
  }
  EXPECT_EQ(read_file(path), new_bytes);
  EXPECT_EQ(names_in(folder), std::vector<std::string>{"a.mda"});

  struct Row {
    const char* what;
    long long handed;  // elements handed over
    bool closed;
  };
  const Row rows[] = {
      {"too few elements", 99999, true},
      {"too many elements", 100001, true},
      {"no close", 100000, false},
      {"nothing but the header, no close", 0, false},
  };
  std::vector<double> more(100001, 1.0);
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    ASSERT_EQ(std::rename(path.c_str(), (folder + "b.mda").c_str()), 0);
    write_file(path, old_bytes);
    std::remove((folder + "b.mda").c_str());
    {
      MdaFileWriter w(path.c_str(), modesplit::MDA_TYPE_FLOAT32, 2, sizes);
      w.writeElements(more.data(), row.handed);
      if (row.closed) {
        EXPECT_EQ(w.close(), MdaStatus::kWriteFailed);
      }
    }
    EXPECT_EQ(read_file(path), old_bytes);
    EXPECT_EQ(names_in(folder), std::vector<std::string>{"a.mda"});
  }
}

// The file cannot grow past 64 KiB in a child process (a full file system,
// as the writer sees it): the write fails with the system's reason, the old
// file stays and the new one is gone. Returns the exit status for
// EXPECT_EXIT.
int fails_past_a_file_size_cap(const std::string& folder, const Bytes& old_bytes) {
  const std::string path = folder + "a.mda";
  signal(SIGXFSZ, SIG_IGN);
  const struct rlimit cap = {64 << 10, 64 << 10};
  if (setrlimit(RLIMIT_FSIZE, &cap) != 0) return 10;
  const int sizes[] = {1000, 100};
  const std::vector<double> values(100000, 2.5);
  MdaFileWriter w(path.c_str(), modesplit::MDA_TYPE_FLOAT32, 2, sizes);
  w.writeElements(values.data(), 100000);
  if (w.close() != MdaStatus::kWriteFailed || w.osError() != EFBIG) return 11;
  if (read_file(path) != old_bytes) return 12;
  if (names_in(folder) != std::vector<std::string>{"a.mda"}) return 13;
  return 0;
}

TEST(MdaIo, FailedWriteLeavesTheOldFile) {
  const std::string folder = fresh_folder("capped");
  const Bytes old_bytes = ByteWriter().raw(typed_header(-2, {2, 1})).u8(5).u8(6).bytes();
  write_file(folder + "a.mda", old_bytes);
  EXPECT_EXIT(std::exit(fails_past_a_file_size_cap(folder, old_bytes)),
              ::testing::ExitedWithCode(0), "");
}

// The new file has the old one's permission bits, or for a file that was not
// there those the umask leaves; a symbolic link stays a link, and the file it
// names, existing or not, gets the elements.
TEST(MdaIo, WriterKeepsPermissionsAndFollowsLinks) {
  const std::string folder = fresh_folder("links");
  const int sizes[] = {2, 1};
  const double values[] = {5, 6};
  const Bytes want = library_bytes(modesplit::MDA_TYPE_BYTE, {2, 1}, {5, 6}, folder + "want");
  std::remove((folder + "want").c_str());
  auto write = [&](const std::string& path) {
    MdaFileWriter w(path.c_str(), modesplit::MDA_TYPE_BYTE, 2, sizes);
    w.writeElements(values, 2);
    return w.close();
  };
  auto mode_of = [](const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0u;
  };
  auto is_link = [](const std::string& path) {
    struct stat st;
    return lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
  };

  // The set-user-ID, set-group-ID and sticky bits too.
  for (const mode_t mode : {0640u, 06755u, 04700u, 02750u, 01644u}) {
    SCOPED_TRACE(mode);
    write_file(folder + "kept.mda", Bytes(3, 1));
    ASSERT_EQ(chmod((folder + "kept.mda").c_str(), mode), 0);
    ASSERT_EQ(mode_of(folder + "kept.mda"), mode);
    EXPECT_EQ(write(folder + "kept.mda"), MdaStatus::kOk);
    EXPECT_EQ(mode_of(folder + "kept.mda"), mode);
  }

  const mode_t mask = umask(022);
  umask(mask);
  EXPECT_EQ(write(folder + "new.mda"), MdaStatus::kOk);
  EXPECT_EQ(mode_of(folder + "new.mda"), 0666u & ~mask);

  ASSERT_EQ(mkdir((folder + "sub").c_str(), 0700), 0);
  write_file(folder + "sub/target.mda", Bytes(3, 1));
  ASSERT_EQ(symlink("sub/target.mda", (folder + "link.mda").c_str()), 0);
  ASSERT_EQ(symlink("link.mda", (folder + "link2.mda").c_str()), 0);
  ASSERT_EQ(symlink((folder + "sub/absent.mda").c_str(), (folder + "dangling.mda").c_str()), 0);
  for (const char* link : {"link.mda", "link2.mda", "dangling.mda"}) {
    SCOPED_TRACE(link);
    EXPECT_EQ(write(folder + link), MdaStatus::kOk);
    EXPECT_TRUE(is_link(folder + link));
    EXPECT_EQ(read_file(folder + link), want);
  }
  EXPECT_EQ(read_file(folder + "sub/target.mda"), want);
  EXPECT_EQ(read_file(folder + "sub/absent.mda"), want);
  EXPECT_EQ(names_in(folder + "sub"), (std::vector<std::string>{"absent.mda", "target.mda"}));

  // What is not replaced: a directory is refused; a device is written in
  // place, and so is a pipe, through a link that names no file.
  MdaFileWriter into_folder((folder + "sub").c_str(), modesplit::MDA_TYPE_BYTE, 2, sizes);
  EXPECT_EQ(into_folder.status(), MdaStatus::kCannotOpen);
  EXPECT_EQ(into_folder.osError(), EISDIR);
  EXPECT_EQ(write("/dev/null"), MdaStatus::kOk);
  int ends[2];
  ASSERT_EQ(pipe(ends), 0);
  EXPECT_EQ(write("/proc/self/fd/" + std::to_string(ends[1])), MdaStatus::kOk);
  close(ends[1]);
  Bytes piped(want.size() + 1);
  EXPECT_EQ(read(ends[0], piped.data(), piped.size()), static_cast<ssize_t>(want.size()));
  piped.resize(want.size());
  EXPECT_EQ(piped, want);
  close(ends[0]);
}

// A stream that fails part-way through the header (a read error, not its
// end): truncated, as a file that ends there is, never a header read whole.
// The stream gives the first three of a typed header's five ints, then an
// error.
#if defined(__GLIBC__)
ssize_t three_ints_then_an_error(void* cookie, char* buffer, size_t size) {
  int& calls = *static_cast<int*>(cookie);
  if (calls++ > 0) {
    errno = EIO;
    return -1;
  }
  const int ints[] = {modesplit::MDA_TYPE_FLOAT32, 4, 2};
  const size_t n = std::min(size, sizeof ints);
  std::memcpy(buffer, ints, n);
  return static_cast<ssize_t>(n);
}

TEST(MdaIo, AReadErrorWithinTheHeaderIsATruncatedFile) {
  int calls = 0;
  cookie_io_functions_t io = {};
  io.read = three_ints_then_an_error;
  std::FILE* stream = fopencookie(&calls, "rb", io);
  ASSERT_NE(stream, nullptr);
  MdaFileReader r(stream);
  EXPECT_EQ(r.status(), MdaStatus::kTruncated);
  EXPECT_GE(calls, 2);  // the error came, within the header
}
#endif

// Writers that replace one path at the same time, in processes of their own,
// while others read it: every read finds one writer's file whole (its own
// count, every element its own value), and no temporary is left. A writer
// that took the other's fresh file for its own target and wrote into it, or
// emptied the file it had opened once the other's took its name, would show
// as a short or mixed read.
namespace racing {

constexpr int kWriters = 2;
constexpr int kWrites = 300;
constexpr int kReaders = 3;
constexpr int kReads = 1000;

// Writer k's file: 20000 + 1000 k int16 elements, each k + 1.
long long count_of(int k) {
  return 20000 + 1000LL * k;
}

bool write_one(const std::string& path, int k) {
  const int sizes[] = {static_cast<int>(count_of(k)), 1};
  const std::vector<double> values(static_cast<size_t>(count_of(k)), k + 1.0);
  MdaFileWriter w(path.c_str(), modesplit::MDA_TYPE_INT16, 2, sizes);
  w.writeElements(values.data(), count_of(k));
  return w.close() == MdaStatus::kOk;
}

// 0 when the file read is one writer's file whole.
int torn(const std::string& path) {
  MdaFileReader r(path.c_str());
  if (r.status() != MdaStatus::kOk) return 1;
  for (int k = 0; k < kWriters; k++) {
    if (r.count() != count_of(k)) continue;
    std::vector<double> got(static_cast<size_t>(r.count()));
    if (r.readElements(got.data()) != MdaStatus::kOk) return 1;
    return std::all_of(got.begin(), got.end(), [k](double v) { return v == k + 1.0; }) ? 0 : 1;
  }
  return 1;
}

int child(const std::string& path, int role) {
  int failures = 0;
  if (role < kWriters) {
    for (int i = 0; i < kWrites; i++)
      failures += write_one(path, role) ? 0 : 1;
  } else {
    for (int i = 0; i < kReads; i++)
      failures += torn(path);
  }
  return std::min(failures, 255);
}

}  // namespace racing

TEST(MdaIo, RacingWritersEachReplaceTheFileWhole) {
  const std::string folder = fresh_folder("racing");
  const std::string path = folder + "p.mda";
  ASSERT_TRUE(racing::write_one(path, 0));
  std::vector<pid_t> children;
  for (int role = 0; role < racing::kWriters + racing::kReaders; role++) {
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) _exit(racing::child(path, role));
    children.push_back(pid);
  }
  for (size_t i = 0; i < children.size(); i++) {
    int status = 0;
    ASSERT_EQ(waitpid(children[i], &status, 0), children[i]);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0)
        << (i < racing::kWriters ? "failed writes of writer " : "torn reads of reader ") << i;
  }
  EXPECT_EQ(racing::torn(path), 0);
  EXPECT_EQ(names_in(folder), std::vector<std::string>{"p.mda"});
}

// What cannot take a replacement and would make a blocking open wait: a FIFO
// that no process reads, and a socket, are refused at once and left as they
// were; nothing is created beside them. (A pipe with a reader is written in
// place, above.)
TEST(MdaIo, WriterRefusesAFifoWithNoReaderAndASocket) {
  const std::string folder = fresh_folder("streams");
  const std::string fifo = folder + "fifo.mda";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  const std::string socket_path = folder + "s.mda";
  const int listener = socket(AF_UNIX, SOCK_STREAM, 0);
  ASSERT_GE(listener, 0);
  sockaddr_un address = {};
  address.sun_family = AF_UNIX;
  ASSERT_LT(socket_path.size(), sizeof address.sun_path);
  socket_path.copy(address.sun_path, socket_path.size());
  ASSERT_EQ(bind(listener, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
  const struct {
    std::string path;
    const char* kind;
  } rows[] = {{fifo, "a FIFO with no reader"}, {socket_path, "a socket"}};
  const int sizes[] = {2, 1};
  const double values[] = {5, 6};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.kind);
    MdaFileWriter w(row.path.c_str(), modesplit::MDA_TYPE_BYTE, 2, sizes);
    EXPECT_EQ(w.status(), MdaStatus::kNotRegularFile);
    ASSERT_NE(w.fileKind(), nullptr);
    EXPECT_STREQ(w.fileKind(), row.kind);
    EXPECT_EQ(w.osError(), 0);
    EXPECT_EQ(w.writeElements(values, 2), MdaStatus::kNotRegularFile);
    EXPECT_EQ(w.close(), MdaStatus::kNotRegularFile);
  }
  close(listener);
  struct stat st;
  ASSERT_EQ(lstat(fifo.c_str(), &st), 0);
  EXPECT_TRUE(S_ISFIFO(st.st_mode));
  EXPECT_EQ(names_in(folder), (std::vector<std::string>{"fifo.mda", "s.mda"}));
}

// A file that may not be written is refused, though its folder would take
// its replacement: EACCES, the file as it was, nothing beside it. Root may
// write any file, so then the check runs as another user, in a child.
// Returns the child's exit status: 0 when all held, 77 when no other user
// could be taken.
int refuses_a_read_only_file(const std::string& folder) {
  const std::string path = folder + "ro.mda";
  const Bytes old_bytes(20, 7);
  write_file(path, old_bytes);
  if (chmod(path.c_str(), 0444) != 0) return 10;
  if (geteuid() == 0) {
    // nobody's ids; the folder and the file are made theirs first.
    const uid_t nobody = 65534;
    if (chown(folder.c_str(), nobody, nobody) != 0 || chown(path.c_str(), nobody, nobody) != 0)
      return 11;
    if (setgroups(0, nullptr) != 0 || setgid(nobody) != 0 || setuid(nobody) != 0) return 77;
  }
  const int sizes[] = {2, 1};
  const double values[] = {5, 6};
  MdaFileWriter w(path.c_str(), modesplit::MDA_TYPE_BYTE, 2, sizes);
  if (w.status() != MdaStatus::kCannotOpen || w.osError() != EACCES) return 12;
  w.writeElements(values, 2);
  if (w.close() != MdaStatus::kCannotOpen) return 13;
  if (read_file(path) != old_bytes) return 14;
  if (names_in(folder) != std::vector<std::string>{"ro.mda"}) return 15;
  return 0;
}

TEST(MdaIo, WriterRefusesAFileThatMayNotBeWritten) {
  const std::string folder = fresh_folder("readonly");
  const pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) _exit(refuses_a_read_only_file(folder));
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status));
  if (WEXITSTATUS(status) == 77) GTEST_SKIP() << "run as root, and no other user could be taken";
  EXPECT_EQ(WEXITSTATUS(status), 0) << "the check that failed (see refuses_a_read_only_file)";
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
  ASSERT_EQ(std::size(modesplit::kMdaTypes), std::size(rows));
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_STREQ(modesplit::mdaTypeName(row.code), row.name);
    EXPECT_EQ(modesplit::mdaTypeCode(row.name), row.code);
    EXPECT_EQ(modesplit::mdaBytesPerElement(row.code), row.width);
  }
  EXPECT_EQ(modesplit::mdaTypeName(-7), nullptr);
  EXPECT_EQ(modesplit::mdaTypeName(0), nullptr);
  EXPECT_EQ(modesplit::mdaTypeCode("double"), 0);
  EXPECT_EQ(modesplit::mdaTypeCode("Float32"), 0);
  EXPECT_EQ(modesplit::mdaTypeCode("float3"), 0);
  EXPECT_EQ(modesplit::mdaTypeCode("float32 "), 0);
  EXPECT_EQ(modesplit::mdaTypeCode(nullptr), 0);
  EXPECT_EQ(modesplit::mdaBytesPerElement(5), 4);

  const std::pair<MdaStatus, const char*> statuses[] = {
      {MdaStatus::kOk, "ok"},
      {MdaStatus::kCannotOpen, "cannotOpen"},
      {MdaStatus::kBadHeader, "badHeader"},
      {MdaStatus::kUnknownType, "unknownType"},
      {MdaStatus::kTooLarge, "tooLarge"},
      {MdaStatus::kTruncated, "truncated"},
      {MdaStatus::kWriteFailed, "writeFailed"},
      {MdaStatus::kNotRegularFile, "notRegularFile"},
      {MdaStatus::kOutOfOrder, "outOfOrder"},
  };
  ASSERT_EQ(std::size(statuses), static_cast<size_t>(modesplit::kMdaStatusCount));
  for (const auto& [status, name] : statuses) {
    EXPECT_STREQ(modesplit::mdaStatusName(status), name);
    EXPECT_GT(std::string(modesplit::mdaStatusText(status)).size(), 5u);
  }
}

}  // namespace
