// modesplit_modes_cli: every mode of each sample of a stream, for the
// measurements of docs/modes.md (and for a look at a sample from the shell).
//
//   modesplit_modes_cli [--alpha A] [--null uniform|conservative]
//                       [--threads T] [--binary] [FILE]
//
// Reads samples from FILE, or from standard input without one: as text, one
// sample a line, its values separated by spaces or tabs (an empty line is an
// empty sample; "nan" is a value the test leaves out); with --binary, records
// of a little-endian int32 count n >= 0 and n float64 values, to the end of
// the stream, which spares a large measurement the formatting and parsing of
// text. Prints one line per sample, in the input's order: the cut points of
// modesplit_modes at level A (default 0.05) under the null (default uniform),
// ascending, separated by spaces, each with 17 significant digits so that it
// reads back as the same double; an empty line where there is no cut.
//
// Samples are worked on in batches, on T threads (default 1; 0: one per
// core), each batch printed in order before the next is read, so the output
// is the same whatever T and memory stays bounded by the batch.
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <new>
#include <stdexcept>
#include <string>
#include <vector>

#include "modesplit/modes.h"
#include "modesplit/thread_pool_detail.h"

namespace {

// A batch ends at this many samples or values, whichever comes first: enough
// work for every thread, small enough that the batch's text, values and work
// memory (about 80 bytes a value) stay within a few hundred MB.
constexpr std::size_t kBatchSamples = 4096;
constexpr std::size_t kBatchValues = std::size_t{1} << 22;

struct Options {
  double alpha = 0.05;
  modesplit::Null null = modesplit::Null::kUniform;
  int threads = 1;
  bool binary = false;
  const char* file = nullptr;
};

[[noreturn]] void fail(const std::string& message) {
  std::fprintf(stderr, "modesplit_modes_cli: %s\n", message.c_str());
  std::exit(2);
}

void usage(std::FILE* to) {
  std::fputs(
      "usage: modesplit_modes_cli [--alpha A] [--null uniform|conservative] [--threads T]\n"
      "                           [--binary] [FILE]\n"
      "Reads one sample a line (values separated by spaces), or with --binary records of an\n"
      "int32 count and that many float64 values (little-endian), from FILE or standard\n"
      "input; prints each sample's cut points (modesplit_modes), one line per sample.\n",
      to);
}

Options parse_options(int argc, char** argv) {
  Options options;
  for (int i = 1; i < argc; i++) {
    const std::string arg = argv[i];
    auto value = [&]() -> const char* {
      if (i + 1 >= argc) fail(arg + " needs a value");
      return argv[++i];
    };
    if (arg == "--alpha") {
      const char* text = value();
      char* end = nullptr;
      options.alpha = std::strtod(text, &end);
      if (end == text || *end != '\0' || !(options.alpha >= 0 && options.alpha <= 1))
        fail(std::string("--alpha needs a number from 0 to 1, not '") + text + "'");
    } else if (arg == "--null") {
      const std::string name = value();
      if (name == "uniform")
        options.null = modesplit::Null::kUniform;
      else if (name == "conservative")
        options.null = modesplit::Null::kConservative;
      else
        fail("--null is uniform or conservative, not '" + name + "'");
    } else if (arg == "--threads") {
      const char* text = value();
      char* end = nullptr;
      const long threads = std::strtol(text, &end, 10);
      if (end == text || *end != '\0' || threads < 0 || threads > 1024)
        fail(std::string("--threads needs a count from 0 to 1024, not '") + text + "'");
      options.threads = static_cast<int>(threads);
    } else if (arg == "--binary") {
      options.binary = true;
    } else if (arg == "--help" || arg == "-h") {
      usage(stdout);
      std::exit(0);
    } else if (!arg.empty() && arg[0] == '-' && arg != "-") {
      usage(stderr);
      fail("unknown option " + arg);
    } else if (options.file) {
      fail("one input file at most");
    } else {
      options.file = argv[i];
    }
  }
  return options;
}

// One sample of the batch: its text line (text input) or its values, and
// what is printed for it.
struct Sample {
  long line = 0;  // 1-based, for the messages about bad values
  std::string text;
  std::vector<double> values;
  std::string output;
};

// Parses a line's values. Throws with the line's number on anything that is
// not a number, so that a malformed stream is never measured quietly.
void parse_line(Sample* sample) {
  const char* p = sample->text.c_str();
  sample->values.clear();
  for (;;) {
    while (*p == ' ' || *p == '\t' || *p == '\r')
      p++;
    if (*p == '\0') break;
    char* end = nullptr;
    errno = 0;
    const double v = std::strtod(p, &end);
    // strtod reports overflow with ERANGE and +-HUGE_VAL; underflow to a
    // subnormal or zero is a fine value.
    if (end == p || (*end != '\0' && *end != ' ' && *end != '\t' && *end != '\r') ||
        (errno == ERANGE && std::isinf(v))) {
      const char* stop = p;
      while (*stop && *stop != ' ' && *stop != '\t' && *stop != '\r')
        stop++;
      throw std::runtime_error("line " + std::to_string(sample->line) + ": not a number: '" +
                               std::string(p, stop) + "'");
    }
    sample->values.push_back(v);
    p = end;
  }
}

void split(Sample* sample, const Options& options) {
  modesplit::Modes modes;
  const std::vector<double>& x = sample->values;
  if (x.size() > static_cast<std::size_t>(INT32_MAX)) throw std::runtime_error("sample too long");
  modesplit::modesplit_modes(static_cast<int>(x.size()), &modes, x.data(), options.alpha,
                             options.null);
  std::string& out = sample->output;
  out.clear();
  char buffer[32];
  for (std::size_t k = 0; k < modes.cutpoints.size(); k++) {
    std::snprintf(buffer, sizeof buffer, k ? " %.17g" : "%.17g", modes.cutpoints[k]);
    out += buffer;
  }
  out += '\n';
}

// Reads the next text line into `line`; false at the end of the stream.
bool read_line(std::FILE* in, std::string* line) {
  line->clear();
  char buffer[1 << 16];
  bool any = false;
  while (std::fgets(buffer, sizeof buffer, in)) {
    any = true;
    const std::size_t length = std::strlen(buffer);
    if (length && buffer[length - 1] == '\n') {
      line->append(buffer, length - 1);
      return true;
    }
    line->append(buffer, length);
  }
  if (std::ferror(in)) throw std::runtime_error("cannot read the input");
  return any;
}

// Reads the next binary record into `values`; false at the end of the stream
// (which must fall between two records).
bool read_record(std::FILE* in, std::vector<double>* values) {
  unsigned char head[4];
  const std::size_t got = std::fread(head, 1, 4, in);
  if (got == 0 && std::feof(in)) return false;
  if (got != 4) throw std::runtime_error("the stream ends inside a record's count");
  const std::uint32_t raw = std::uint32_t{head[0]} | std::uint32_t{head[1]} << 8 |
                            std::uint32_t{head[2]} << 16 | std::uint32_t{head[3]} << 24;
  if (raw > static_cast<std::uint32_t>(INT32_MAX))
    throw std::runtime_error("a record's count is negative");
  values->resize(raw);
  std::vector<unsigned char> bytes(8 * static_cast<std::size_t>(raw));
  if (std::fread(bytes.data(), 1, bytes.size(), in) != bytes.size())
    throw std::runtime_error("the stream ends inside a record");
  for (std::size_t i = 0; i < raw; i++) {
    std::uint64_t bits = 0;
    for (int b = 7; b >= 0; b--)
      bits = bits << 8 | bytes[8 * i + static_cast<std::size_t>(b)];
    double v;
    std::memcpy(&v, &bits, sizeof v);
    (*values)[i] = v;
  }
  return true;
}

void run(const Options& options) {
  std::FILE* in = stdin;
  if (options.file && std::strcmp(options.file, "-") != 0) {
    in = std::fopen(options.file, options.binary ? "rb" : "r");
    if (!in) throw std::runtime_error(std::string("cannot open ") + options.file);
  }
  std::vector<Sample> batch(kBatchSamples);
  long line = 0;
  for (bool more = true; more;) {
    std::size_t count = 0, values = 0;
    while (count < kBatchSamples && values < kBatchValues) {
      Sample& sample = batch[count];
      if (options.binary) {
        if (!read_record(in, &sample.values)) {
          more = false;
          break;
        }
        values += sample.values.size();
      } else {
        if (!read_line(in, &sample.text)) {
          more = false;
          break;
        }
        // A value takes at least two characters with its separator.
        values += sample.text.size() / 2;
      }
      sample.line = ++line;
      count++;
    }
    modesplit::detail::parallel_for(static_cast<int>(count), options.threads, [&](int k) {
      Sample& sample = batch[static_cast<std::size_t>(k)];
      if (!options.binary) parse_line(&sample);
      split(&sample, options);
    });
    for (std::size_t k = 0; k < count; k++) {
      const std::string& out = batch[k].output;
      if (std::fwrite(out.data(), 1, out.size(), stdout) != out.size())
        throw std::runtime_error("cannot write the output");
    }
    // The reader on the other side of a pipe sees each batch as it is done.
    std::fflush(stdout);
  }
  if (in != stdin) std::fclose(in);
}

}  // namespace

int main(int argc, char** argv) {
  const Options options = parse_options(argc, argv);
  try {
    run(options);
  } catch (const std::bad_alloc&) {
    fail("out of memory");
  } catch (const std::exception& error) {
    fail(error.what());
  }
  if (std::fflush(stdout) != 0) fail("cannot write the output");
  return 0;
}
