// mexrun: calls a MEX module with numeric inputs from the command line and
// prints what it gives back.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "mexhost/host.h"
#include "mexhost/mexrun_io.h"

namespace {

using modesplit::mexhost::ArrayPtr;
using modesplit::mexhost::CallResult;
using modesplit::mexhost::Module;

// Exit statuses.
constexpr int kExitCallFailed = 1;  // the module raised an error
constexpr int kExitUsage = 2;       // bad command line, unreadable module or input

const char kUsage[] =
    "Usage: mexrun [OPTIONS] MODULE [INPUT ...]\n"
    "\n"
    "Loads the MEX module file MODULE (for example toolbox/modesplit.mexa64),\n"
    "calls its mexFunction with the INPUTs and prints the outputs, one after\n"
    "the other. A 1x1 output prints as its value alone; any other prints a\n"
    "line 'CLASS RxC' and then its rows.\n"
    "\n"
    "Each INPUT is one of:\n"
    "  FILE            a readable file: its whitespace-separated numbers form\n"
    "                  a 1xN double row (an empty file gives 1x0)\n"
    "  LITERAL         numbers: '1.5' is 1x1, '1 2 3' or '1,2,3' is 1x3,\n"
    "                  '1;2;3' is a 3x1 column, '1 2;3 4' is 2x2, '[]' or ''\n"
    "                  is 0x0; 'nan', 'inf', '-0' and hexadecimal floats are\n"
    "                  read exactly\n"
    "  CLASS:FILE, CLASS:LITERAL\n"
    "                  the same, stored as CLASS: single, int8, uint8, int16,\n"
    "                  uint16, int32, uint32, int64, uint64 or logical\n"
    "                  (integer classes and logical take exact values only)\n"
    "\n"
    "Options (before MODULE; every argument after MODULE is an input):\n"
    "  -n, --nargout K  ask for K outputs (default 1; 0 asks for none, and an\n"
    "                   output the module still gives is printed)\n"
    "      --hex        print doubles as the 16 hexadecimal digits of their\n"
    "                   bits instead of 17 significant digits\n"
    "      --repeat K   call the module K times with the same inputs (default\n"
    "                   1) and print the outputs of the last call\n"
    "      --time       print the median time of one call on standard error\n"
    "  -h, --help       print this text\n"
    "\n"
    "Exit status: 0 on success; 1 when the module raised an error, printed on\n"
    "standard error as 'mexrun: error: MESSAGE' or 'mexrun: error: ID: MESSAGE';\n"
    "2 for a bad command line, a module that cannot be loaded or an input that\n"
    "cannot be read.\n"
    "\n"
    "Example:\n"
    "  mexrun build/release/toolbox/modesplit.mexa64 examples/two_groups.txt 1.0\n";

int usage_error(const std::string& message) {
  std::fprintf(stderr, "mexrun: %s\nTry 'mexrun --help'.\n", message.c_str());
  return kExitUsage;
}

bool parse_count(const char* text, int* out) {
  char* end = nullptr;
  const long v = std::strtol(text, &end, 10);
  if (*text == '\0' || *end != '\0' || v < 0 || v > 1000000) return false;
  *out = static_cast<int>(v);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  int nargout = 1;
  int repeat = 1;
  bool hex = false;
  bool timed = false;
  int arg = 1;
  for (; arg < argc; arg++) {
    const std::string a = argv[arg];
    if (a == "-h" || a == "--help") {
      std::fputs(kUsage, stdout);
      return 0;
    } else if (a == "-n" || a == "--nargout" || a == "--repeat") {
      int* target = a == "--repeat" ? &repeat : &nargout;
      if (arg + 1 >= argc || !parse_count(argv[arg + 1], target))
        return usage_error(a + " needs a count");
      if (a == "--repeat" && repeat < 1) return usage_error("--repeat needs a count of 1 or more");
      arg++;
    } else if (a == "--hex") {
      hex = true;
    } else if (a == "--time") {
      timed = true;
    } else if (a == "--") {
      arg++;
      break;
    } else if (!a.empty() && a[0] == '-') {
      return usage_error("unknown option '" + a + "'");
    } else {
      break;
    }
  }
  if (arg >= argc) return usage_error("no module given");

  std::string error;
  const std::unique_ptr<Module> module = Module::open(argv[arg], &error);
  if (module == nullptr) return usage_error("cannot load module: " + error);

  std::vector<ArrayPtr> owned;
  std::vector<const mxArray*> inputs;
  for (int i = arg + 1; i < argc; i++) {
    ArrayPtr input = modesplit::mexhost::input_from_argument(argv[i], &error);
    if (input == nullptr)
      return usage_error("input " + std::to_string(i - arg) + " ('" + argv[i] + "'): " + error);
    inputs.push_back(input.get());
    owned.push_back(std::move(input));
  }

  CallResult result;
  std::vector<double> seconds;
  for (int k = 0; k < repeat; k++) {
    const auto start = std::chrono::steady_clock::now();
    result = module->call(nargout, inputs);
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    seconds.push_back(took.count());
    if (!result.ok) break;
  }
  if (timed) {
    std::sort(seconds.begin(), seconds.end());
    std::fprintf(stderr, "mexrun: median call time %.6f s over %zu call(s)\n",
                 seconds[seconds.size() / 2], seconds.size());
  }

  if (!result.ok) {
    if (result.identifier.empty())
      std::fprintf(stderr, "mexrun: error: %s\n", result.message.c_str());
    else
      std::fprintf(stderr, "mexrun: error: %s: %s\n", result.identifier.c_str(),
                   result.message.c_str());
    return kExitCallFailed;
  }
  for (const ArrayPtr& output : result.outputs)
    if (output != nullptr)
      std::fputs(modesplit::mexhost::format_array(output.get(), hex).c_str(), stdout);
  return 0;
}
