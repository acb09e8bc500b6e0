// The mexrun command as a user runs it, with the probe module.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "support/process.h"
#include "support/sanitizers.h"

namespace {

using modesplit::test_support::run_process;
using modesplit::test_support::run_shell;
using modesplit::test_support::scratch_dir;
using modesplit::test_support::shell_words;

using modesplit::test_support::kSanitized;

// The probe's actions (see probe_module.cpp).
const char kEcho[] = "9";
const char kSummarize[] = "10";
const char kCreateHuge[] = "11";

TEST(Mexrun, CommandLines) {
  const std::string probe = MEXHOST_PROBE_PATH;
  const std::string missing = scratch_dir() + "missing.txt";
  struct Row {
    std::vector<std::string> args;
    int exit_code;
    std::string out;
    std::string err;  // expected within standard error
  };
  const Row rows[] = {
      {{probe, "0"}, 0, "110\n", ""},
      {{"-n", "2", probe, "0", "5"}, 0, "220\n221\n", ""},
      {{"--nargout", "0", probe, "0"}, 0, "10\n", ""},
      // After MODULE everything is an input, even what looks like an option.
      {{probe, "-1"}, 0, "-1\n", ""},
      {{"--", probe, "0"}, 0, "110\n", ""},
      {{probe, "2"}, 1, "", "mexrun: error: probe:formatted: 42 and text\n"},
      {{probe, "1"}, 1, "", "mexrun: error: probe: plain error\n"},
      {{probe, "4"}, 1, "", "mexrun: error: probe: output 1 was not assigned\n"},
      {{"--repeat", "3", "--time", probe, "0"}, 0, "110\n", "over 3 call(s)"},
      {{}, 2, "", "mexrun: no module given"},
      {{"--frobnicate", probe}, 2, "", "unknown option '--frobnicate'"},
      {{"-n", probe}, 2, "", "-n needs a count"},
      {{"--repeat", "0", probe}, 2, "", "--repeat needs a count of 1 or more"},
      {{"no/such.mexa64"}, 2, "", "cannot load module: no/such.mexa64"},
      {{probe, "0", "1 x"}, 2, "", "mexrun: input 2 ('1 x'): not a number: 'x'\n"},
      // What the module receives is what was written, to the last digit.
      {{probe, kEcho, "int64:9007199254740993"}, 0, "9007199254740993\n", ""},
      {{probe, kEcho, "int64:9223372036854775807"}, 0, "9223372036854775807\n", ""},
      {{probe, kEcho, "uint64:18446744073709551615 0"},
       0,
       "uint64 1x2\n18446744073709551615 0\n",
       ""},
      {{probe, kEcho, "inf"}, 0, "inf\n", ""},
      {{probe, kEcho, "1e999"},
       2,
       "",
       "mexrun: input 2 ('1e999'): '1e999' does not fit class double"},
      {{probe, kEcho, missing},
       2,
       "",
       "mexrun: cannot open '" + missing + "': No such file or directory\n"},
      {{probe, kEcho, scratch_dir()},
       2,
       "",
       "mexrun: cannot open '" + scratch_dir() + "': Is a directory\n"},
      // The argument is repeated cut short and with its control bytes escaped.
      {{probe, kEcho, "1 \x1b[2J" + std::string(200, 'y')},
       2,
       "",
       "mexrun: input 2 ('1 \\x1b[2J" + std::string(74, 'y') + "...'): not a number: '\\x1b[2J" +
           std::string(36, 'y') + "...'\n"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(::testing::PrintToString(r.args));
    const auto result = run_process(MEXRUN_PATH, r.args);
    EXPECT_EQ(r.exit_code, result.exit_code) << result.err;
    EXPECT_EQ(r.out, result.out);
    EXPECT_NE(std::string::npos, result.err.find(r.err)) << result.err;
  }
}

// A huge bad token in a file costs one bounded buffer and one short line.
TEST(Mexrun, HugeBadTokenIsShownCut) {
  const std::string path = scratch_dir() + "huge_token.txt";
  {
    std::ofstream out(path);
    out << "1 2\n";
    const std::string chunk(1 << 20, 'z');
    for (int i = 0; i < 10; i++)
      out << chunk;
  }
  const auto result = run_process(MEXRUN_PATH, {MEXHOST_PROBE_PATH, kEcho, path});
  std::remove(path.c_str());
  EXPECT_EQ(2, result.exit_code);
  EXPECT_EQ("mexrun: " + path + ":2: a number longer than 4096 characters: '" +
                std::string(40, 'z') + "...'\n",
            result.err);
}

TEST(Mexrun, HelpDocumentsTheInputsAndExitStatuses) {
  const auto result = run_process(MEXRUN_PATH, {"--help"});
  EXPECT_EQ(0, result.exit_code);
  for (const char* text : {"Usage: mexrun [OPTIONS] MODULE [INPUT ...]", "--nargout", "--hex",
                           "--repeat", "--time", "CLASS:", "'1;2;3' is a 3x1 column", "Exit status",
                           "  3  memory ran out", "  4  the outputs were lost",
                           "17 significant digits", "int64:9223372036854775807", "NUL byte"})
    EXPECT_NE(std::string::npos, result.out.find(text)) << text;
}

// Standard output on a full device or closed: what mexrun prints is lost,
// and the run must say so and fail rather than end as if it had been
// written. A run that prints nothing has lost nothing.
TEST(Mexrun, LostOutputFails) {
  const std::string probe = MEXHOST_PROBE_PATH;
  struct Row {
    const char* redirect;
    std::vector<std::string> args;
    int exit_code;
    std::string err;  // all of standard error
  };
  const std::string full = "mexrun: cannot write standard output: No space left on device\n";
  const std::string closed = "mexrun: cannot write standard output: Bad file descriptor\n";
  const Row rows[] = {
      {">/dev/full", {probe, "0"}, 4, full},
      {">/dev/full", {"--help"}, 4, full},
      {">&-", {probe, "0"}, 4, closed},
      {">&-", {"--help"}, 4, closed},
      // A module's error is printed on standard error alone.
      {">&-", {probe, "1"}, 1, "mexrun: error: probe: plain error\n"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(std::string(r.redirect) + " " + ::testing::PrintToString(r.args));
    const auto result =
        run_shell("exec " + shell_words(MEXRUN_PATH) + " \"$@\" " + r.redirect, r.args);
    EXPECT_EQ(r.exit_code, result.exit_code) << result.err;
    EXPECT_EQ(r.err, result.err);
  }
}

// Values k % 200 - 100, 10^7 of them: about 40 MB of text, whose sum is
// known exactly. Returns the path.
const std::string& ten_million_values() {
  static const std::string path = [] {
    const std::string p = scratch_dir() + "ten_million.txt";
    std::string text;
    for (int k = 0; k < 200; k++)
      text += std::to_string(k - 100) + (k % 10 == 9 ? "\n" : " ");
    std::FILE* out = std::fopen(p.c_str(), "w");
    for (int i = 0; out != nullptr && i < 10000000 / 200; i++)
      std::fputs(text.c_str(), out);
    if (out != nullptr) std::fclose(out);
    return p;
  }();
  return path;
}

// Under a cap on the address space, in a child process: memory that runs out
// while mexrun reads an input or while the module runs ends with "Out of
// memory." and exit status 3, never an abort. 10^7 values used to abort at
// every cap up to 1.5 GB: the text, a copy of it and a string per number.
TEST(Mexrun, OutOfMemoryIsReportedNeverAnAbort) {
  if (kSanitized) GTEST_SKIP() << "the sanitizers reserve more address space than any cap here";
  constexpr rlim_t kMiB = rlim_t{1} << 20;
  const std::string file = ten_million_values();
  const std::string probe = MEXHOST_PROBE_PATH;
  // The sum of 10^7 values k % 200 - 100: 50000 rounds of -100 .. 99.
  const std::string sum = std::to_string(50000 * -100) + "\n";
  struct Row {
    const char* name;
    std::vector<std::string> args;
    rlim_t cap;
    int exit_code;
    std::string out;
    std::string err;
  };
  const Row rows[] = {
      // 80 MB of doubles, and as much again of untouched room while they are read.
      {"10^7 doubles in 400 MiB",
       {"-n", "2", probe, kSummarize, file},
       400 * kMiB,
       0,
       "10000000\n" + sum,
       ""},
      {"10^7 doubles in 64 MiB",
       {"-n", "2", probe, kSummarize, file},
       64 * kMiB,
       3,
       "",
       "mexrun: Out of memory.\n"},
      // Read straight into the class: 10 MB of int8.
      {"10^7 int8 in 64 MiB",
       {"-n", "2", probe, kSummarize, "int8:" + file},
       64 * kMiB,
       0,
       "10000000\n" + sum,
       ""},
      {"the module's array",
       {probe, kCreateHuge},
       400 * kMiB,
       3,
       "",
       "mexrun: error: Out of memory.\n"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    const auto result = run_process(MEXRUN_PATH, r.args, r.cap);
    EXPECT_EQ(r.exit_code, result.exit_code) << result.err;
    EXPECT_EQ(r.out, result.out);
    EXPECT_EQ(r.err, result.err);
  }
  std::remove(file.c_str());
}

}  // namespace
