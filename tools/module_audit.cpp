// module_audit: what a module file shows the dynamic loader, checked against
// the oldest system it must load on. Reads the file's dynamic symbols, the
// versions it requires and the libraries it names with readelf, as the
// loader would see them, and prints every rule it breaks.
//
//   module_audit --host-calls FILE [--sanitized] MODULE...   a MEX module
//   module_audit --python [--sanitized] MODULE...            a Python extension
//
// The MEX rules are those of MATLAB on glibc 2.17 with its own, older C++
// runtime loaded first; the Python rules those of the manylinux2014 platform
// tag (glibc 2.17, the C++ runtime of GCC 4.8), which a wheel claims. The
// tests run it over every module of the build and over a module that breaks
// each rule; setup.py runs it over the extension before it tags the wheel.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#ifndef MODESPLIT_READELF
#define MODESPLIT_READELF "readelf"
#endif

namespace {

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

bool starts_with(const std::string& text, const std::string& prefix) {
  return text.compare(0, prefix.size(), prefix) == 0;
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

// The newest version of a family that the oldest supported host provides.
struct Ceiling {
  const char* family;
  std::vector<int> numbers;
  const char* name;
  bool runtime;  // a C++ runtime version: not checked in a sanitizer build
};

// MATLAB: glibc 2.17 (the oldest system the module loads on), and the C++
// runtime that MATLAB loads before any module.
const std::vector<Ceiling> kMexCeilings = {
    {"GLIBC", {2, 17}, "GLIBC_2.17", false},
    {"GLIBCXX", {3, 4, 22}, "GLIBCXX_3.4.22", true},
    {"CXXABI", {1, 3, 11}, "CXXABI_1.3.11", true},
};
// manylinux2014: glibc 2.17 and the runtimes of GCC 4.8 (CentOS 7).
const std::vector<Ceiling> kPythonCeilings = {
    {"GLIBC", {2, 17}, "GLIBC_2.17", false},
    {"GLIBCXX", {3, 4, 19}, "GLIBCXX_3.4.19", true},
    {"CXXABI", {1, 3, 7}, "CXXABI_1.3.7", true},
    {"GCC", {4, 8, 0}, "GCC_4.8.0", true},
};

struct Rules {
  bool python = false;               // a Python extension, not a MEX module
  bool sanitized = false;            // the runtimes are the sanitizers' shared ones
  std::set<std::string> host_calls;  // MEX: the host calls the gateways make
};

// What is wrong with needing `version`, or "" when nothing is.
std::string check_version(const std::string& version, const Rules& rules) {
  const Version v = parse_version(version);
  for (const Ceiling& c : rules.python ? kPythonCeilings : kMexCeilings) {
    if (v.family != c.family || (c.runtime && rules.sanitized)) continue;
    if (v.numbers.empty()) return std::string("is private to its library");
    if (v.numbers > c.numbers) return std::string("above ") + c.name;
  }
  return "";
}

// The one symbol the module may export: mexFunction under the version node
// MEX, or PyInit_<name> for the extension file <name>.<suffix>.
std::string entry_point(const std::string& path, const Rules& rules) {
  if (!rules.python) return "mexFunction@@MEX";
  const size_t slash = path.find_last_of('/');
  const std::string file = slash == std::string::npos ? path : path.substr(slash + 1);
  return "PyInit_" + file.substr(0, file.find('.'));
}

// Every way in which the module at `path` breaks the rules, one line each.
std::vector<std::string> audit(const std::string& path, const Rules& rules) {
  const std::string readelf = std::string(MODESPLIT_READELF) + " -W ";
  std::vector<std::string> problems;
  const std::string quoted = "'" + path + "'";
  if (lines_of(run(readelf + "-h " + quoted + " 2>/dev/null")).empty())
    return {"cannot be read as an ELF file by " MODESPLIT_READELF};

  // Exports: the entry point alone. The linker marks a version node with an
  // absolute symbol of the node's name, which is no function. Imports: for
  // a MEX module host calls of the gateways only, and each library version
  // within its ceiling, named with the symbol that needs it.
  const std::string entry = entry_point(path, rules);
  bool entry_found = false;
  std::set<std::string> named_versions;
  for (const std::string& line : lines_of(run(readelf + "--dyn-syms " + quoted))) {
    const std::vector<std::string> w = words_of(line);
    if (w.size() < 8 || w[0].back() != ':' || w[0] == "Num:") continue;
    const std::string &bind = w[4], &vis = w[5], &ndx = w[6], &name = w[7];
    const std::string base = name.substr(0, name.find('@'));
    if (ndx == "UND") {
      if (!rules.python && (starts_with(base, "mx") || starts_with(base, "mex")) &&
          rules.host_calls.count(base) == 0)
        problems.push_back("needs host call " + base + ", which the gateways do not use");
      const size_t at = name.find('@');
      if (at != std::string::npos) {
        const std::string version = name.substr(name.find_first_not_of('@', at));
        const std::string why = check_version(version, rules);
        if (!why.empty()) {
          problems.push_back("needs " + base + "@" + version + ", " + why);
          named_versions.insert(version);
        }
      }
      continue;
    }
    if (bind == "LOCAL" || (vis != "DEFAULT" && vis != "PROTECTED")) continue;
    if (name == entry) {
      entry_found = true;
    } else if (!(ndx == "ABS" && name == "MEX" && !rules.python)) {
      problems.push_back("exports " + name);
    }
  }
  if (!entry_found) problems.push_back("does not export " + entry);

  // The versions required, as the loader checks them: any that no symbol
  // above named.
  for (const std::string& line : lines_of(run(readelf + "-V " + quoted))) {
    const std::vector<std::string> w = words_of(line);
    for (size_t i = 0; i + 1 < w.size(); i++) {
      if (w[i] != "Name:" || named_versions.count(w[i + 1]) != 0) continue;
      const std::string why = check_version(w[i + 1], rules);
      if (!why.empty()) problems.push_back("needs " + w[i + 1] + ", " + why);
    }
  }

  // Libraries named: for a MEX module the two MEX libraries, the C library
  // and the shared unwinder; for an extension the system libraries that
  // every manylinux2014 system has. No search path of the build.
  std::set<std::string> allowed = {"libc.so.6", "libm.so.6", "libgcc_s.so.1",
                                   "ld-linux-x86-64.so.2"};
  if (rules.python)
    allowed.insert({"libpthread.so.0", "libdl.so.2", "librt.so.1", "libstdc++.so.6"});
  else
    allowed.insert({"libmx.so", "libmex.so"});
  std::set<std::string> needed;
  for (const std::string& line : lines_of(run(readelf + "-d " + quoted))) {
    if (line.find("(RPATH)") != std::string::npos || line.find("(RUNPATH)") != std::string::npos)
      problems.push_back("carries a library search path");
    const size_t open = line.find("Shared library: [");
    if (open == std::string::npos) continue;
    const std::string lib = line.substr(open + 17, line.find(']', open) - open - 17);
    needed.insert(lib);
    const bool sanitizer_runtime =
        starts_with(lib, "libasa") || starts_with(lib, "libubsa") || starts_with(lib, "libstdc++");
    if (allowed.count(lib) == 0 && !(sanitizer_runtime && rules.sanitized))
      problems.push_back("needs " + lib + ", which the host does not provide");
  }
  if (!rules.python)
    for (const char* lib : {"libmx.so", "libmex.so"})
      if (needed.count(lib) == 0) problems.push_back(std::string("does not name ") + lib);

  // Errors unwind through the module (the host's, or an exception that
  // crosses into the interpreter's frames): it must use the system's
  // unwinder, not carry a copy of its own.
  for (const std::string& line : lines_of(run(readelf + "-s " + quoted))) {
    const std::vector<std::string> w = words_of(line);
    if (w.size() >= 8 && w[6] != "UND" && starts_with(w[7], "_Unwind_RaiseException")) {
      problems.push_back("links the unwinder statically");
      break;
    }
  }
  return problems;
}

const char kUsage[] =
    "Usage: module_audit --host-calls FILE [--sanitized] MODULE...\n"
    "       module_audit --python [--sanitized] MODULE...\n"
    "\n"
    "Prints, one line each as 'MODULE: PROBLEM', every rule that a MEX module\n"
    "(or, with --python, a Python extension) breaks: what it exports, the\n"
    "host calls it makes (those listed in FILE, one a line, for a MEX\n"
    "module), the library versions it needs (GLIBC 2.17 and the C++ runtime\n"
    "of the oldest host), the libraries it names, a run path, a copy of the\n"
    "unwinder. --sanitized leaves the C++ runtime's versions and the\n"
    "sanitizer runtimes unchecked.\n"
    "\n"
    "Exit status: 0 when no module breaks a rule, 1 when one does, 2 for a\n"
    "usage error.\n";

int usage_error(const std::string& message) {
  std::fprintf(stderr, "module_audit: %s\n%s", message.c_str(), kUsage);
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  Rules rules;
  bool have_host_calls = false;
  int arg = 1;
  for (; arg < argc && argv[arg][0] == '-'; arg++) {
    const std::string a = argv[arg];
    if (a == "-h" || a == "--help") {
      std::fputs(kUsage, stdout);
      return 0;
    } else if (a == "--python") {
      rules.python = true;
    } else if (a == "--sanitized") {
      rules.sanitized = true;
    } else if (a == "--host-calls" && arg + 1 < argc) {
      std::ifstream in(argv[++arg]);
      if (!in) return usage_error(std::string("cannot read ") + argv[arg]);
      for (std::string call; in >> call;)
        rules.host_calls.insert(call);
      have_host_calls = true;
    } else {
      return usage_error("unknown option '" + a + "'");
    }
  }
  if (arg >= argc) return usage_error("no module given");
  if (rules.python == have_host_calls)
    return usage_error("give either --host-calls FILE (a MEX module) or --python");
  int status = 0;
  for (; arg < argc; arg++) {
    for (const std::string& problem : audit(argv[arg], rules)) {
      std::printf("%s: %s\n", argv[arg], problem.c_str());
      status = 1;
    }
  }
  return status;
}
