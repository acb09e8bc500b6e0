// The mdainfo command, run as a user runs it, in a child process: what it
// writes to standard output and to standard error and its exit status, for
// good files, for every reason a file cannot be read, for several files at
// once, and under a cap on its address space.
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "mda/mda.h"
#include "support/mda_arrays.h"
#include "support/process.h"
#include "support/sanitizers.h"

namespace {

using modesplit::test_support::kSanitized;

namespace ts = modesplit::test_support;
using ts::ByteWriter;
using ts::ProcessResult;

// A FIFO with no writer makes a blocking open wait for ever; a run that
// takes this long has blocked.
constexpr std::chrono::seconds kTimeout(20);

// Runs mdainfo with `args`, its address space capped at `address_space`
// bytes when that is not 0.
ProcessResult mdainfo(const std::vector<std::string>& args, rlim_t address_space = 0) {
  return ts::run_process(MDAINFO_PATH, args, address_space, kTimeout);
}

std::string data_file(const char* name) {
  return std::string(MDA_TEST_DATA_DIR "/") + name;
}

// A header and nothing else: a typed header of these sizes.
ts::Bytes typed_header(int type, const std::vector<int>& sizes) {
  ByteWriter w;
  w.i32(type).i32(4).i32(static_cast<int>(sizes.size()));
  for (int s : sizes)
    w.i32(s);
  return w.bytes();
}

// Files made for the tests, in the scratch folder that goes with the process
// (so names are distinct across the tests of this file).
class Files {
 public:
  std::string bytes(const std::string& name, const ts::Bytes& bytes) {
    const std::string p = path(name);
    ts::write_file(p, bytes);
    return p;
  }
  std::string array(const std::string& name, int type, const std::vector<double>& values) {
    const std::string p = path(name);
    ts::make_array(type, {1, static_cast<int>(values.size())}, values).write(p.c_str());
    return p;
  }
  // A complete file of `count` zero bytes after the header, made by
  // extending it, so that it takes no room on the disk.
  std::string sparse(const std::string& name, int count) {
    const std::string p = bytes(name, typed_header(modesplit::MDA_TYPE_BYTE, {count}));
    EXPECT_EQ(truncate(p.c_str(), 16 + static_cast<off_t>(count)), 0);
    return p;
  }
  std::string fifo(const std::string& name) {
    const std::string p = path(name);
    EXPECT_EQ(mkfifo(p.c_str(), 0600), 0);
    return p;
  }
  std::string directory(const std::string& name) {
    const std::string p = path(name);
    EXPECT_EQ(mkdir(p.c_str(), 0700), 0);
    return p;
  }
  std::string missing(const std::string& name) { return path(name); }

 private:
  static std::string path(const std::string& name) { return ts::scratch_dir() + name; }
};

struct Row {
  std::string what;
  std::vector<std::string> args;
  std::string out;  // all of standard output
  std::string err;  // all of standard error
  int status;
};

// Every standard output line is a data line of one of the files named.
::testing::AssertionResult only_data_lines(const std::string& out,
                                           const std::vector<std::string>& args) {
  size_t start = 0;
  while (start < out.size()) {
    const size_t end = out.find('\n', start);
    if (end == std::string::npos) return ::testing::AssertionFailure() << "an unended line";
    const std::string line = out.substr(start, end - start);
    bool known = false;
    for (const std::string& a : args) {
      known = known || (line.compare(0, a.size() + 2, a + ": ") == 0 &&
                        line.find(" element") != std::string::npos);
    }
    if (!known) return ::testing::AssertionFailure() << "not a data line: " << line;
    start = end + 1;
  }
  return ::testing::AssertionSuccess();
}

void check(const Row& row, const ProcessResult& run) {
  SCOPED_TRACE(row.what);
  ASSERT_FALSE(run.timed_out) << "mdainfo blocked";
  EXPECT_EQ(run.out, row.out);
  EXPECT_EQ(run.err, row.err);
  EXPECT_EQ(run.exit_code, row.status);
  EXPECT_TRUE(only_data_lines(run.out, row.args));
}

std::string refusal(const std::string& path, const std::string& why) {
  return "mdainfo: '" + path + "' " + why + "\n";
}

const std::string kGolden = data_file("int16_2x3.mda");
const std::string kGoldenLine =
    kGolden + ": int16, 2x3, 6 elements, min -5, max 300, mean 50.66666667\n";

TEST(Mdainfo, LinesForFilesThatRead) {
  using modesplit::MDA_TYPE_FLOAT32;
  const double inf = INFINITY;
  Files f;
  const std::string nan = f.array("nan.mda", MDA_TYPE_FLOAT32, {NAN, 1.0, 4.0});
  const std::string all_nan = f.array("allnan.mda", MDA_TYPE_FLOAT32, {NAN});
  const std::string both = f.array("both.mda", MDA_TYPE_FLOAT32, {inf, -inf, 2.0});
  const std::string plus = f.array("plus.mda", MDA_TYPE_FLOAT32, {inf, 1.0});
  const std::string minus = f.array("minus.mda", MDA_TYPE_FLOAT32, {-inf, 1.0, NAN});
  const std::string n1 = data_file("uint16_n1.mda");
  const std::string untyped = data_file("complex_untyped.mda");
  const Row rows[] = {
      {"int16", {kGolden}, kGoldenLine, "", 0},
      {"NaN counted apart",
       {nan},
       nan + ": float32, 1x3, 3 elements, min 1, max 4, mean 2.5, 1 NaN\n",
       "",
       0},
      {"NaN alone", {all_nan}, all_nan + ": float32, 1x1, 1 element, 1 NaN\n", "", 0},
      // +inf + -inf is a NaN with its sign bit set, which %g prints as -nan.
      {"+inf and -inf",
       {both},
       both + ": float32, 1x3, 3 elements, min -inf, max inf, mean nan\n",
       "",
       0},
      {"+inf", {plus}, plus + ": float32, 1x2, 2 elements, min 1, max inf, mean inf\n", "", 0},
      {"-inf and NaN",
       {minus},
       minus + ": float32, 1x3, 3 elements, min -inf, max 1, mean -inf, 1 NaN\n",
       "",
       0},
      {"one size",
       {n1},
       n1 + ": uint16, 7x1, 7 elements, min 0, max 65535, mean 9364.714286\n",
       "",
       0},
      {"untyped header",
       {untyped},
       untyped + ": complex, 2x1, 2 elements, min 3, max 4, mean 3.5\n",
       "",
       0},
      {"two files",
       {kGolden, nan},
       kGoldenLine + nan + ": float32, 1x3, 3 elements, min 1, max 4, mean 2.5, 1 NaN\n",
       "",
       0},
  };
  for (const Row& row : rows)
    check(row, mdainfo(row.args));
}

TEST(Mdainfo, EachRefusalSaysWhy) {
  Files f;
  const std::string cut = data_file("int16_2x3_cut28.mda");
  const std::string unknown = data_file("unknown_type.mda");
  const std::string dims51 = data_file("dims_51.mda");
  const std::string empty = data_file("empty.mda");
  const std::string fifo = f.fifo("fifo");
  const std::string dir = f.directory("dir");
  const std::string missing = f.missing("none.mda");
  const std::string no_dims = f.bytes("no_dims.mda", ByteWriter().i32(-3).i32(4).i32(0).bytes());
  const std::string short_header =
      f.bytes("short_header.mda", ByteWriter().i32(-3).i32(4).i32(3).i32(2).bytes());
  const std::string untyped_cut =
      f.bytes("untyped_cut.mda", ByteWriter().i32(2).i32(2).i32(1).f32(3).f32(0).f32(4).bytes());
  const std::string too_large = f.bytes("too_large.mda", typed_header(-3, {16384, 8193}));
  // 20 bytes that ask for 2^27 float32 elements: 512 MiB of file, 1 GiB of
  // doubles. Refused from the file's size, before anything is allocated.
  const std::string huge = f.bytes("huge.mda", typed_header(-3, {1 << 27, 1}));
  const Row rows[] = {
      {"cut within the elements",
       {cut},
       "",
       refusal(cut, "ends before its last element: 28 of 32 bytes"),
       1},
      {"2^27 elements in 20 bytes",
       {huge},
       "",
       refusal(huge, "ends before its last element: 20 of 536870932 bytes"),
       1},
      {"untyped, cut within the elements",
       {untyped_cut},
       "",
       refusal(untyped_cut, "ends before its last element: 24 of 28 bytes"),
       1},
      {"cut within the header",
       {short_header},
       "",
       refusal(short_header, "ends before its last element"),
       1},
      {"unknown type", {unknown}, "", refusal(unknown, "has an unknown data type code: -7"), 1},
      {"51 dimensions", {dims51}, "", refusal(dims51, "has a dimension count outside 1 to 50"), 1},
      {"0 dimensions", {no_dims}, "", refusal(no_dims, "has a dimension count outside 1 to 50"), 1},
      {"empty", {empty}, "", refusal(empty, "is empty"), 1},
      {"above 2^27 elements",
       {too_large},
       "",
       refusal(too_large, "has more elements than an array can hold (2^27): 16384x8193"),
       1},
      {"FIFO without a writer",
       {fifo},
       "",
       refusal(fifo, "is not a regular file: it is a FIFO"),
       1},
      {"directory", {dir}, "", refusal(dir, "is not a regular file: it is a directory"), 1},
      {"character device",
       {"/dev/null"},
       "",
       refusal("/dev/null", "is not a regular file: it is a character device"),
       1},
      {"missing",
       {missing},
       "",
       refusal(missing, "cannot be opened: No such file or directory"),
       1},
      // The lines of the files before and after a refused one are all there.
      {"among good files",
       {kGolden, fifo, huge, kGolden},
       kGoldenLine + kGoldenLine,
       refusal(fifo, "is not a regular file: it is a FIFO") +
           refusal(huge, "ends before its last element: 20 of 536870932 bytes"),
       1},
  };
  for (const Row& row : rows)
    check(row, mdainfo(row.args));
}

TEST(Mdainfo, UnreadableFileSaysWhy) {
  if (geteuid() == 0) GTEST_SKIP() << "root reads a file whatever its permissions";
  Files f;
  const std::string locked = f.array("locked.mda", modesplit::MDA_TYPE_FLOAT32, {1.0});
  ASSERT_EQ(chmod(locked.c_str(), 0), 0);
  check({"unreadable", {locked}, "", refusal(locked, "cannot be opened: Permission denied"), 1},
        mdainfo({locked}));
}

TEST(Mdainfo, OptionsAndUsage) {
  const std::string usage = "usage: mdainfo [--] FILE...\n       mdainfo -h | --help\n";
  for (const char* help : {"-h", "--help"}) {
    SCOPED_TRACE(help);
    // Help is asked for, so it goes to standard output, and no file is read.
    const ProcessResult run = mdainfo({kGolden, help});
    EXPECT_EQ(run.exit_code, 0);
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.out.compare(0, usage.size(), usage), 0) << run.out;
    for (const char* topic : {"standard error", "a FIFO", "2^27", "nan", "Exit status: 0"}) {
      EXPECT_NE(run.out.find(topic), std::string::npos) << topic;
    }
  }
  const Row rows[] = {
      {"no file", {}, "", usage, 2},
      {"only --", {"--"}, "", usage, 2},
      {"unknown option", {kGolden, "-x"}, "", "mdainfo: unknown option '-x'\n" + usage, 2},
      {"-h after --",
       {"--", "-h", kGolden},
       kGoldenLine,
       refusal("-h", "cannot be opened: No such file or directory"),
       1},
  };
  for (const Row& row : rows)
    check(row, mdainfo(row.args));
}

// A full device or a closed descriptor behind standard output: the lines are
// lost, and the run must say so and fail rather than end as if they had been
// written.
TEST(Mdainfo, UnwritableOutputFails) {
  struct stat st;
  if (stat("/dev/full", &st) != 0) GTEST_SKIP() << "no /dev/full here";
  const struct {
    const char* redirect;
    const char* reason;
  } outputs[] = {{">/dev/full", "No space left on device"}, {">&-", "Bad file descriptor"}};
  for (const auto& output : outputs) {
    const std::string script =
        "exec " + ts::shell_words(MDAINFO_PATH) + " \"$@\" " + output.redirect;
    // With the output lost, the files after the first are not read: the
    // missing one is not reported.
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{kGolden}, std::vector<std::string>{"--help"},
          std::vector<std::string>{kGolden, "/nonexistent/missing.mda"}}) {
      SCOPED_TRACE(std::string(output.redirect) + " " + args[0]);
      const ProcessResult run = ts::run_shell(script, args, kTimeout);
      EXPECT_EQ(run.exit_code, 1);
      EXPECT_EQ(run.err,
                std::string("mdainfo: cannot write standard output: ") + output.reason + "\n");
    }
  }
}

// Capped well below the 1 GiB of doubles that 2^27 elements take: the file
// that does not fit is reported, the others still give their lines, and a
// short file asking for as many is refused as truncated, not for memory.
TEST(Mdainfo, OutOfMemoryOnOneFileOfSeveral) {
  if (kSanitized) GTEST_SKIP() << "the sanitizers reserve more address space than any useful cap";
  constexpr rlim_t kCap = rlim_t{256} << 20;
  Files f;
  const std::string big = f.sparse("big.mda", 1 << 27);
  const std::string huge = f.bytes("huge_capped.mda", typed_header(-3, {1 << 27, 1}));
  check({"capped",
         {kGolden, big, huge, kGolden},
         kGoldenLine + kGoldenLine,
         refusal(big, "does not fit in memory: 134217728 elements need 1073741824 bytes") +
             refusal(huge, "ends before its last element: 20 of 536870932 bytes"),
         1},
        mdainfo({kGolden, big, huge, kGolden}, kCap));
}

}  // namespace
