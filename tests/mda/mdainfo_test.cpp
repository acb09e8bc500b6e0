// The mdainfo command, run as a user runs it: its standard output and exit
// status for good, short, missing and NaN-holding files.
#include <sys/wait.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "mda/mda.h"
#include "support/mda_arrays.h"

namespace {

std::string quoted(const std::string& s) {
  std::string q = "'";
  for (char c : s) {
    q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  }
  return q + "'";
}

struct ToolRun {
  std::string out;
  int status;
};

ToolRun mdainfo(const std::vector<std::string>& args) {
  std::string command = quoted(MDAINFO_PATH);
  for (const std::string& a : args) {
    command += " " + quoted(a);
  }
  command += " 2>/dev/null";
  ToolRun r;
  FILE* p = popen(command.c_str(), "r");
  char buffer[4096];
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, p)) > 0) {
    r.out.append(buffer, n);
  }
  const int status = pclose(p);
  r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return r;
}

std::string data_file(const char* name) {
  return std::string(MDA_TEST_DATA_DIR "/") + name;
}

TEST(Mdainfo, Table) {
  const std::string golden = data_file("int16_2x3.mda"), cut = data_file("int16_2x3_cut28.mda");
  const std::string golden_line =
      golden + ": int16, 2x3, 6 elements, min -5, max 300, mean 50.66666667\n";
  const std::string with_nan = modesplit::test_support::temp_path("nan.mda");
  modesplit::test_support::make_array(modesplit::MDA_TYPE_FLOAT32, {1, 3}, {NAN, 1.0, 4.0})
      .write(with_nan.c_str());
  const std::string all_nan = modesplit::test_support::temp_path("allnan.mda");
  modesplit::test_support::make_array(modesplit::MDA_TYPE_FLOAT32, {1}, {NAN}).write(all_nan.c_str());

  const struct {
    std::vector<std::string> args;
    std::string out;
    int status;
  } cases[] = {
      {{golden}, golden_line, 0},
      {{cut, golden}, "Truncated mda file: " + cut + "\n" + golden_line, 1},
      {{data_file("unknown_type.mda")}, "Unrecognized data type -7\n", 1},
      {{data_file("no_such_file.mda")}, "", 1},
      {{with_nan}, with_nan + ": float32, 1x3, 3 elements, min 1, max 4, mean 2.5, 1 NaN\n", 0},
      {{all_nan}, all_nan + ": float32, 1x1, 1 element, 1 NaN\n", 0},
      {{}, "", 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args.empty() ? "no file" : c.args[0]);
    const ToolRun r = mdainfo(c.args);
    EXPECT_EQ(r.out, c.out);
    EXPECT_EQ(r.status, c.status);
  }
  std::remove(with_nan.c_str());
  std::remove(all_nan.c_str());
}

}  // namespace
