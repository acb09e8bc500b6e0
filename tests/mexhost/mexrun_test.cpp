// The mexrun command as a user runs it, with the probe module.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/process.h"

namespace {

using modesplit::test_support::run_process;

TEST(Mexrun, CommandLines) {
  const std::string probe = MEXHOST_PROBE_PATH;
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
      {{probe, "0", "1 x"}, 2, "", "input 2 ('1 x'): not a number: 'x'"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(::testing::PrintToString(r.args));
    const auto result = run_process(MEXRUN_PATH, r.args);
    EXPECT_EQ(r.exit_code, result.exit_code) << result.err;
    EXPECT_EQ(r.out, result.out);
    EXPECT_NE(std::string::npos, result.err.find(r.err)) << result.err;
  }
}

TEST(Mexrun, HelpDocumentsTheInputs) {
  const auto result = run_process(MEXRUN_PATH, {"--help"});
  EXPECT_EQ(0, result.exit_code);
  for (const char* text :
       {"Usage: mexrun [OPTIONS] MODULE [INPUT ...]", "--nargout", "--hex", "--repeat", "--time",
        "CLASS:", "'1;2;3' is a 3x1 column", "Exit status"})
    EXPECT_NE(std::string::npos, result.out.find(text)) << text;
}

}  // namespace
