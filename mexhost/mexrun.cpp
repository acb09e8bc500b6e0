// mexrun: calls a MEX module with numeric inputs from the command line and
// prints what it gives back.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <string>
#include <vector>

#include "mexhost/host.h"
#include "mexhost/mexrun_io.h"
#include "tools/standard_output.h"

namespace {

using modesplit::mexhost::ArrayPtr;
using modesplit::mexhost::CallResult;
using modesplit::mexhost::kOutOfMemoryMessage;
using modesplit::mexhost::Module;

// Exit statuses.
constexpr int kExitCallFailed = 1;   // the module raised an error
constexpr int kExitUsage = 2;        // bad command line, unreadable module or input
constexpr int kExitOutOfMemory = 3;  // memory ran out, in mexrun or in the call
constexpr int kExitOutputLost = 4;   // standard output could not be written

// Shared by run, which writes the help and the outputs to it, and main, which closes it and learns
// there whether they arrived.
modesplit::StandardOutput standard_output("mexrun");

// Bytes of an input argument repeated in a message about it.
constexpr size_t kShownArgument = 80;

const char kUsage[] =
    "Usage: mexrun [OPTIONS] MODULE [INPUT ...]\n"
    "\n"
    "Loads the MEX module file MODULE (for example toolbox/modesplit.mexa64),\n"
    "calls its mexFunction with the INPUTs and prints the outputs, one after\n"
    "the other. A 1x1 output prints as its value alone, a char row as its\n"
    "text in quotes; a struct prints a line 'struct RxC' and then one line\n"
    "'FIELD: VALUE' per field; any other prints a line 'CLASS RxC' and then\n"
    "its rows.\n"
    "\n"
    "Each INPUT is one of:\n"
    "  FILE            a file: its whitespace-separated numbers form a 1xN\n"
    "                  double row (an empty file gives 1x0); it is read in one\n"
    "                  pass and may be a pipe\n"
    "  LITERAL         numbers: '1.5' is 1x1, '1 2 3' or '1,2,3' is 1x3,\n"
    "                  '1;2;3' is a 3x1 column, '1 2;3 4' is 2x2, '[]' or ''\n"
    "                  is 0x0; a single word that is no number is taken for a\n"
    "                  file name\n"
    "  CLASS:FILE, CLASS:LITERAL\n"
    "                  the same, stored as CLASS: single, int8, uint8, int16,\n"
    "                  uint16, int32, uint32, int64, uint64 or logical\n"
    "\n"
    "Numbers are read exactly, never rounded twice nor saturated:\n"
    "  double, single  decimal or hexadecimal floats ('0x1.8p+0'), 'nan', 'inf'\n"
    "                  and '-0', correctly rounded to the class; a finite\n"
    "                  number too large for it (1e999, or single:1e39) is\n"
    "                  refused, 'inf' is not\n"
    "  integers        decimal numbers whose value is an integer of the class\n"
    "                  ('255', '-1e3', '2.50e1'), exactly over the whole range\n"
    "                  (int64:9223372036854775807 included); logical: 0 and 1\n"
    "A number may have up to 4096 characters; a NUL byte in a file is refused.\n"
    "\n"
    "Outputs are printed exactly: a double with 17 significant digits, which\n"
    "read back to the same bits (or, with --hex, as its bits), a single with 9,\n"
    "which read back to the same single, integers and logicals in full; a\n"
    "complex value as RE+IMi.\n"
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
    "Exit status:\n"
    "  0  success\n"
    "  1  the module raised an error, printed on standard error as\n"
    "     'mexrun: error: MESSAGE' or 'mexrun: error: ID: MESSAGE'\n"
    "  2  a bad command line, a module that cannot be loaded, or an input that\n"
    "     cannot be read (a file that cannot be opened: 'mexrun: cannot open\n"
    "     'FILE': REASON'; a bad number in a file: 'mexrun: FILE:LINE: ...')\n"
    "  3  memory ran out, while mexrun read the inputs or printed the outputs\n"
    "     ('mexrun: Out of memory.') or in the call ('mexrun: error: Out of\n"
    "     memory.')\n"
    "  4  the outputs were lost: standard output could not be written (a full\n"
    "     device, a closed descriptor: 'mexrun: cannot write standard output:\n"
    "     REASON')\n"
    "\n"
    "Example:\n"
    "  mexrun build/release/toolbox/modesplit.mexa64 examples/two_groups.txt 1.0\n";

// Returns the exit status so that a caller can report and leave in one statement.
int usage_error(const std::string& message) {
  std::fprintf(stderr, "mexrun: %s\nTry 'mexrun --help'.\n", message.c_str());
  return kExitUsage;
}

// Accepts 0 to 1000000 and leaves *out alone on failure. Trailing text is refused because strtol
// stops before it ("12x" ends at 'x'), and a number too large for long comes back as LONG_MAX,
// which the upper bound catches. The empty string needs its own test, since its end pointer also
// stands on the terminating NUL.
bool parse_count(const char* text, int* out) {
  char* end = nullptr;
  const long v = std::strtol(text, &end, 10);
  if (*text == '\0' || *end != '\0' || v < 0 || v > 1000000) return false;
  *out = static_cast<int>(v);
  return true;
}

// Everything mexrun does; std::bad_alloc, when memory runs out, is main's.
int run(int argc, char** argv) {
  int nargout = 1;
  int repeat = 1;
  bool hex = false;
  bool timed = false;
  int arg = 1;
  // `arg` outlives the loop: when it ends without returning, `arg` is the index of MODULE, or argc
  // when there is none.
  for (; arg < argc; arg++) {
    const std::string a = argv[arg];
    if (a == "-h" || a == "--help") {
      // Help ends the run at once, so later arguments are not even checked. It goes through
      // standard_output like the results, so a failed write still turns the status 0 into
      // kExitOutputLost in main.
      standard_output.write(kUsage);
      return 0;
    } else if (a == "-n" || a == "--nargout" || a == "--repeat") {
      int* target = a == "--repeat" ? &repeat : &nargout;
      if (arg + 1 >= argc || !parse_count(argv[arg + 1], target))
        return usage_error(a + " needs a count");
      // At least one call must be made: the median below reads an element of `seconds`, which
      // would be empty after zero calls.
      if (a == "--repeat" && repeat < 1) return usage_error("--repeat needs a count of 1 or more");
      // Steps over the count; the loop's own increment then passes to the next argument.
      arg++;
    } else if (a == "--hex") {
      hex = true;
    } else if (a == "--time") {
      timed = true;
    } else if (a == "--") {
      // Passes the "--" itself, so that a module path beginning with '-' can follow it.
      arg++;
      break;
    } else if (!a.empty() && a[0] == '-') {
      return usage_error("unknown option '" + a + "'");
    } else {
      // The first argument that is no option is MODULE. Stopping here is what lets inputs such as
      // '-1e3' begin with a dash without being refused as unknown options.
      break;
    }
  }
  if (arg >= argc) return usage_error("no module given");

  std::string error;
  // Declared before the inputs and the result, and therefore destroyed after them: the module
  // stays open until every array held here is gone.
  const std::unique_ptr<Module> module = Module::open(argv[arg], &error);
  if (module == nullptr) return usage_error("cannot load module: " + error);

  // `owned` keeps the arrays alive through all the repeated calls, while `inputs` holds the same
  // arrays as the plain pointers that Module::call takes. Moving an ArrayPtr into `owned` does not
  // change the address already stored in `inputs`.
  std::vector<ArrayPtr> owned;
  std::vector<const mxArray*> inputs;
  for (int i = arg + 1; i < argc; i++) {
    modesplit::mexhost::InputError refused;
    ArrayPtr input = modesplit::mexhost::input_from_argument(argv[i], &refused);
    if (input == nullptr) {
      // A message that names its file stands alone; any other is given the input's number and
      // text. Inputs count from 1 after MODULE: with MODULE at argument 1, argument 3 is input 2.
      if (refused.names_file) {
        std::fprintf(stderr, "mexrun: %s\n", refused.message.c_str());
      } else {
        std::fprintf(stderr, "mexrun: input %d ('%s'): %s\n", i - arg,
                     modesplit::mexhost::escaped(argv[i], kShownArgument).c_str(),
                     refused.message.c_str());
      }
      return kExitUsage;
    }
    inputs.push_back(input.get());
    owned.push_back(std::move(input));
  }

  CallResult result;
  std::vector<double> seconds;
  for (int k = 0; k < repeat; k++) {
    const auto start = std::chrono::steady_clock::now();
    // Assigning the new result destroys the outputs of the previous call, so no more than two sets
    // exist at once. That release falls inside the measured time from the second call on.
    result = module->call(nargout, inputs);
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    seconds.push_back(took.count());
    // The first failure ends the repetition, and its result is the one reported below. Its time
    // has already been recorded, so `seconds` is never empty here.
    if (!result.ok) break;
  }
  if (timed) {
    std::sort(seconds.begin(), seconds.end());
    // For an even number of calls this is the upper of the two middle times: 4 calls take index 2,
    // the third smallest, and 3 calls take index 1.
    std::fprintf(stderr, "mexrun: median call time %.6f s over %zu call(s)\n",
                 seconds[seconds.size() / 2], seconds.size());
  }

  // Warnings come before the error check so that a failed call shows them too. Only those of the
  // last call made are left, since each call replaces `result`.
  for (const auto& warning : result.warnings)
    std::fprintf(stderr, "mexrun: warning: %s: %s\n", warning.first.c_str(),
                 warning.second.c_str());
  if (!result.ok) {
    if (result.identifier.empty())
      std::fprintf(stderr, "mexrun: error: %s\n", result.message.c_str());
    else
      std::fprintf(stderr, "mexrun: error: %s: %s\n", result.identifier.c_str(),
                   result.message.c_str());
    // Running out of memory inside a call arrives as an ordinary failed result, not as
    // std::bad_alloc, and is recognised by its wording and empty identifier. A module that raises
    // exactly this text through mexErrMsgTxt gets the same status.
    const bool out_of_memory = result.identifier.empty() && result.message == kOutOfMemoryMessage;
    return out_of_memory ? kExitOutOfMemory : kExitCallFailed;
  }
  // A null output is possible here only in slot 0 when no outputs were asked for; it prints
  // nothing.
  for (const ArrayPtr& output : result.outputs)
    if (output != nullptr)
      standard_output.write(modesplit::mexhost::format_array(output.get(), hex));
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  // Starts as the out-of-memory status, which stands if run throws before it can return one; the
  // handler then only has to print.
  int status = kExitOutOfMemory;
  try {
    status = run(argc, argv);
  } catch (const std::bad_alloc&) {
    std::fprintf(stderr, "mexrun: %s\n", kOutOfMemoryMessage);
  }
  // Printed outputs that never arrived are no success. A failed call has
  // printed none, and keeps its own status.
  if (!standard_output.close() && status == 0) status = kExitOutputLost;
  return status;
}
