// What each MEX module of the build shows the loader: its dynamic symbols,
// the host calls it needs, the C library and C++ runtime versions it
// requires and the libraries it names. Read with readelf, as the loader
// would see the file.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "support/sanitizers.h"

namespace {

using modesplit::test_support::kSanitized;

std::string run(const std::string& command) {
  std::string out;
  if (FILE* pipe = popen(command.c_str(), "r")) {
    char buffer[4096];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0)
      out.append(buffer, n);
    pclose(pipe);
  }
  return out;
}

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);)
    lines.push_back(line);
  return lines;
}

std::vector<std::string> words_of(const std::string& line) {
  std::vector<std::string> words;
  std::istringstream in(line);
  for (std::string w; in >> w;)
    words.push_back(w);
  return words;
}

// A symbol version such as "GLIBC_2.2.5": its family ("GLIBC") and its
// numbers ({2, 2, 5}). A version of other form (GLIBC_PRIVATE, MEX) has no
// numbers.
struct Version {
  std::string family;
  std::vector<int> numbers;
};

Version parse_version(const std::string& name) {
  Version v;
  const size_t underscore = name.find('_');
  v.family = name.substr(0, underscore);
  if (underscore == std::string::npos) return v;
  std::istringstream in(name.substr(underscore + 1));
  for (std::string part; std::getline(in, part, '.');) {
    if (part.empty() || part.find_first_not_of("0123456789") != std::string::npos) {
      v.numbers.clear();
      return v;
    }
    v.numbers.push_back(std::atoi(part.c_str()));
  }
  return v;
}

// The newest version of each family that the oldest supported host provides:
// glibc 2.17 (the oldest system the module loads on), and the C++ runtime
// that MATLAB loads before any module.
struct Ceiling {
  const char* family;
  std::vector<int> numbers;
  const char* name;
  bool runtime;  // a C++ runtime version: not checked in the sanitizer build
};
const Ceiling kCeilings[] = {
    {"GLIBC", {2, 17}, "GLIBC_2.17", false},
    {"GLIBCXX", {3, 4, 22}, "GLIBCXX_3.4.22", true},
    {"CXXABI", {1, 3, 11}, "CXXABI_1.3.11", true},
};

// What is wrong with needing `version`, or "" when nothing is.
std::string check_version(const std::string& version, bool runtime_versions) {
  const Version v = parse_version(version);
  for (const Ceiling& c : kCeilings) {
    if (v.family != c.family || (c.runtime && !runtime_versions)) continue;
    if (v.numbers.empty()) return std::string("is private to its library");
    if (v.numbers > c.numbers) return std::string("above ") + c.name;
  }
  return "";
}

// The host calls the gateways are built to make, and nothing else: the
// list that the audit of the Windows modules reads too.
const std::set<std::string> kHostCalls = {
#include "host_calls.inc"
};

struct Rules {
  bool runtime_versions;  // GLIBCXX and CXXABI ceilings, and no libstdc++ needed
};

// Every way in which the module at `path` breaks the rules, one line each.
std::vector<std::string> audit(const std::string& path, const Rules& rules) {
  const std::string readelf = std::string(MODESPLIT_READELF) + " -W ";
  std::vector<std::string> problems;

  // Exports: mexFunction@@MEX alone. The linker marks a version node with
  // an absolute symbol of the node's name, which is no function. Imports:
  // host calls of the gateways only, and each library version within its
  // ceiling, named with the symbol that needs it.
  bool entry_found = false;
  std::set<std::string> named_versions;
  for (const std::string& line : lines_of(run(readelf + "--dyn-syms '" + path + "'"))) {
    const std::vector<std::string> w = words_of(line);
    if (w.size() < 8 || w[0].back() != ':' || w[0] == "Num:") continue;
    const std::string &bind = w[4], &vis = w[5], &ndx = w[6], &name = w[7];
    const std::string base = name.substr(0, name.find('@'));
    if (ndx == "UND") {
      if ((base.compare(0, 2, "mx") == 0 || base.compare(0, 3, "mex") == 0) &&
          kHostCalls.count(base) == 0)
        problems.push_back("needs host call " + base + ", which the gateways do not use");
      const size_t at = name.find('@');
      if (at != std::string::npos) {
        const std::string version = name.substr(name.find_first_not_of('@', at));
        const std::string why = check_version(version, rules.runtime_versions);
        if (!why.empty()) {
          problems.push_back("needs " + base + "@" + version + ", " + why);
          named_versions.insert(version);
        }
      }
      continue;
    }
    if (bind == "LOCAL" || (vis != "DEFAULT" && vis != "PROTECTED")) continue;
    if (name == "mexFunction@@MEX") {
      entry_found = true;
    } else if (!(ndx == "ABS" && name == "MEX")) {
      problems.push_back("exports " + name);
    }
  }
  if (!entry_found) problems.push_back("does not export mexFunction@@MEX");

  // The versions required, as the loader checks them: any that no symbol
  // above named.
  for (const std::string& line : lines_of(run(readelf + "-V '" + path + "'"))) {
    const std::vector<std::string> w = words_of(line);
    for (size_t i = 0; i + 1 < w.size(); i++) {
      if (w[i] != "Name:" || named_versions.count(w[i + 1]) != 0) continue;
      const std::string why = check_version(w[i + 1], rules.runtime_versions);
      if (!why.empty()) problems.push_back("needs " + w[i + 1] + ", " + why);
    }
  }

  // Libraries named: the two MEX libraries, the C library, and the shared
  // unwinder; no search path of the build.
  std::set<std::string> allowed = {"libmx.so",  "libmex.so",     "libc.so.6",
                                   "libm.so.6", "libgcc_s.so.1", "ld-linux-x86-64.so.2"};
  std::set<std::string> needed;
  for (const std::string& line : lines_of(run(readelf + "-d '" + path + "'"))) {
    if (line.find("(RPATH)") != std::string::npos || line.find("(RUNPATH)") != std::string::npos)
      problems.push_back("carries a library search path");
    const size_t open = line.find("Shared library: [");
    if (open == std::string::npos) continue;
    const std::string lib = line.substr(open + 17, line.find(']', open) - open - 17);
    needed.insert(lib);
    const bool sanitizer_runtime = lib.compare(0, 6, "libasa") == 0 ||
                                   lib.compare(0, 7, "libubsa") == 0 ||
                                   lib.compare(0, 9, "libstdc++") == 0;
    if (allowed.count(lib) == 0 && !(sanitizer_runtime && !rules.runtime_versions))
      problems.push_back("needs " + lib + ", which the host does not provide");
  }
  for (const char* lib : {"libmx.so", "libmex.so"})
    if (needed.count(lib) == 0) problems.push_back(std::string("does not name ") + lib);

  // The host's errors unwind through the module: it must use the system's
  // unwinder, not carry a copy of its own.
  for (const std::string& line : lines_of(run(readelf + "-s '" + path + "'"))) {
    const std::vector<std::string> w = words_of(line);
    if (w.size() >= 8 && w[6] != "UND" && w[7].compare(0, 22, "_Unwind_RaiseException") == 0) {
      problems.push_back("links the unwinder statically");
      break;
    }
  }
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
};

// What CTest shows beside the case's name.
void PrintTo(const ModuleFile& module, std::ostream* out) { *out << module.path; }

// Every MEX module of the build, as the build lists them.
const ModuleFile kModules[] = {
#include "mex_modules.inc"
};

class ModuleSymbols : public ::testing::TestWithParam<ModuleFile> {};

TEST_P(ModuleSymbols, FollowsTheRules) {
  if (kSanitized)
    std::printf(
        "sanitizer build: the C++ runtime version ceilings are not checked (the instrumented "
        "module uses the shared C++ runtime)\n");
  const std::vector<std::string> problems = audit(GetParam().path, {!kSanitized});
  EXPECT_TRUE(problems.empty()) << GetParam().path << ":\n" << joined(problems);
}

std::string module_name(const ::testing::TestParamInfo<ModuleFile>& module) {
  return module.param.name;
}

INSTANTIATE_TEST_SUITE_P(EveryModule, ModuleSymbols, ::testing::ValuesIn(kModules), module_name);

TEST(ModuleAudit, CatchesEachBrokenRule) {
  const std::vector<std::string> problems = audit(BAD_MODULE_PATH, {true});
  const char* expected[] = {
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
  };
  for (const char* e : expected) {
    bool found = false;
    for (const std::string& p : problems)
      found = found || p == e;
    EXPECT_TRUE(found) << "not reported: " << e << "\nreported:\n" << joined(problems);
  }
}

}  // namespace
