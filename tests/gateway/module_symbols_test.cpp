// What each module of the build shows the loader, audited by module_audit
// (tools/module_audit.cpp): every MEX module by the rules of MATLAB's host,
// the Python extension by those of the platform tag its wheel claims; and a
// module that breaks each rule, to show that the audit reports every one.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "support/process.h"
#include "support/sanitizers.h"

namespace {

using modesplit::test_support::kSanitized;
using modesplit::test_support::run_process;

// The problems module_audit reports for `path`, without the "PATH: " that
// begins each line; its exit status in *status.
std::vector<std::string> audit(const std::string& path, bool python, bool sanitized, int* status) {
  std::vector<std::string> args = {path};
  if (sanitized) args.insert(args.begin(), "--sanitized");
  if (python)
    args.insert(args.begin(), "--python");
  else
    args.insert(args.begin(), {"--host-calls", HOST_CALLS_FILE});
  const auto result = run_process(MODULE_AUDIT_PATH, args);
  *status = result.exit_code;
  std::vector<std::string> problems;
  std::istringstream in(result.out);
  const std::string prefix = path + ": ";
  for (std::string line; std::getline(in, line);)
    problems.push_back(line.compare(0, prefix.size(), prefix) == 0 ? line.substr(prefix.size())
                                                                   : line);
  if (!result.err.empty()) problems.push_back("module_audit: " + result.err);
  return problems;
}

std::string joined(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& l : lines)
    text += "  " + l + "\n";
  return text;
}

struct ModuleFile {
  const char* name;
  const char* path;
  bool python;  // the Python extension, not a MEX module
};

// What CTest shows beside the case's name.
void PrintTo(const ModuleFile& module, std::ostream* out) {
  *out << module.path;
}

// Every MEX module of the build, as the build lists them, and the Python
// extension when it is built.
const ModuleFile kModules[] = {
#include "mex_modules.inc"
};

class ModuleSymbols : public ::testing::TestWithParam<ModuleFile> {};

TEST_P(ModuleSymbols, FollowsTheRules) {
  if (kSanitized)
    std::printf(
        "sanitizer build: the C++ runtime version ceilings are not checked (the instrumented "
        "module uses the shared C++ runtime)\n");
  int status = -1;
  const std::vector<std::string> problems =
      audit(GetParam().path, GetParam().python, kSanitized, &status);
  EXPECT_TRUE(problems.empty()) << GetParam().path << ":\n" << joined(problems);
  EXPECT_EQ(0, status);
}

std::string module_name(const ::testing::TestParamInfo<ModuleFile>& module) {
  return module.param.name;
}

INSTANTIATE_TEST_SUITE_P(EveryModule, ModuleSymbols, ::testing::ValuesIn(kModules), module_name);

TEST(ModuleAudit, CatchesEachBrokenRule) {
  struct Row {
    const char* path;
    bool python;
    std::vector<const char*> expected;
  };
  const std::vector<Row> rows = {
      {BAD_MODULE_PATH,
       false,
       {
           "exports bad_module_extra",
           "does not export mexFunction@@MEX",
           "needs host call mxGetN, which the gateways do not use",
           "needs __libc_single_threaded@GLIBC_2.32, above GLIBC_2.17",
           "needs pow@GLIBC_2.29, above GLIBC_2.17",
           "needs _ZSt28__throw_bad_array_new_lengthv@GLIBCXX_3.4.29, above GLIBCXX_3.4.22",
           ("needs _ZNSt15__exception_ptr13exception_ptr9_M_addrefEv@CXXABI_1.3.13, above "
            "CXXABI_1.3.11"),
           "needs libstdc++.so.6, which the host does not provide",
           "does not name libmx.so",
           "links the unwinder statically",
       }},
      // A MEX module is no Python extension: the entry point and the MEX
      // libraries are wrong there, and the extension's runtime ceilings
      // are older.
      {BAD_MODULE_PATH,
       true,
       {
           "exports bad_module_extra",
           "exports mexFunction",
           "does not export PyInit_bad_module",
           "needs _ZSt28__throw_bad_array_new_lengthv@GLIBCXX_3.4.29, above GLIBCXX_3.4.19",
           "links the unwinder statically",
       }},
      {GOOD_MEX_MODULE_PATH,
       true,
       {
           "exports mexFunction@@MEX",
           "does not export PyInit_modesplit",
           "needs libmx.so, which the host does not provide",
       }},
  };
  for (const Row& r : rows) {
    int status = -1;
    const std::vector<std::string> problems = audit(r.path, r.python, false, &status);
    SCOPED_TRACE(std::string(r.path) + (r.python ? " as a Python extension" : " as a MEX module"));
    EXPECT_EQ(1, status);
    for (const char* e : r.expected) {
      bool found = false;
      for (const std::string& p : problems)
        found = found || p == e;
      EXPECT_TRUE(found) << "not reported: " << e << "\nreported:\n" << joined(problems);
    }
  }
}

}  // namespace
