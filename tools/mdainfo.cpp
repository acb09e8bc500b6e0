// mdainfo FILE...: the data type, sizes, element count and the minimum,
// maximum and mean of the elements of each Mda file, one line per file on
// standard output. A file that cannot be read gives a line on standard error
// that says why, and the files after it are still read.
//
// Every file is looked at before it costs anything, by the library's silent
// reader: it is opened without blocking (a FIFO or a device would otherwise
// wait for a writer) and must be a regular file, its header is read, and its
// size must hold every element the header asks for. Only then is the buffer
// for its elements allocated, so a short file whose header asks for 2^27
// elements is refused as truncated without taking 1 GiB.
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "mda/mda.h"
#include "mda/mda_io.h"
#include "tools/standard_output.h"

namespace {

using modesplit::MdaFileReader;
using modesplit::MdaStatus;

constexpr int kExitAllRead = 0;
constexpr int kExitSomeFailed = 1;
constexpr int kExitUsage = 2;

constexpr char kUsage[] = "usage: mdainfo [--] FILE...\n       mdainfo -h | --help\n";

constexpr char kHelp[] =
    "\n"
    "Prints one line per Mda file on standard output:\n"
    "  FILE: TYPE, SIZES, COUNT elements, min MIN, max MAX, mean MEAN, K NaN\n"
    "TYPE is complex, byte, float32, int16, int32 or uint16, SIZES the header's\n"
    "sizes joined by 'x'. NaN elements are counted apart (', K NaN' only when\n"
    "there are some) and left out of the minimum, maximum and mean, which a file\n"
    "of NaNs alone does not show. The numbers have 10 significant digits;\n"
    "infinite elements give inf or -inf, and a mean over both +inf and -inf is\n"
    "nan. Complex files show their real parts.\n"
    "\n"
    "A file that cannot be read gives no line there but one on standard error\n"
    "that says why: it cannot be opened (missing, unreadable); it is not a\n"
    "regular file (a directory, a FIFO, a device: none is waited on);\n"
    "it is empty, has a bad header or an unknown data type, has more than 2^27\n"
    "elements or is shorter than its header says; or its elements do not fit in\n"
    "memory. The files after it are still read. Nothing else is written to\n"
    "standard output, and each line is written out before the next file is read.\n"
    "\n"
    "Options: -h, --help  this text;  --  the arguments after it are all files.\n"
    "\n"
    "Exit status: 0 every file was read; 1 a file could not be read, or standard\n"
    "output could not be written; 2 a usage error (no file, an unknown option).\n";

modesplit::StandardOutput standard_output("mdainfo");

// The one way a file's failure is reported: its path, then why.
void refuse(const char* path, const std::string& why) {
  std::fprintf(stderr, "mdainfo: '%s' %s\n", path, why.c_str());
}

// %.10g, except that every NaN prints as "nan": the NaN that +inf + -inf
// gives has its sign bit set, and "-nan" would suggest a sign it lacks.
std::string number(double x) {
  if (std::isnan(x)) return "nan";
  char text[32];
  std::snprintf(text, sizeof text, "%.10g", x);
  return text;
}

// The sizes as an array of the file shows them: up to the last one of 2 or
// more, and at least two (a header with N = 1 and size 7 gives "7x1").
std::string sizes_of(const MdaFileReader& reader) {
  const auto size = [&](int k) { return k < reader.dimCount() ? reader.sizes()[k] : 1; };
  int shown = 2;
  for (int k = 2; k < reader.dimCount(); ++k) {
    if (size(k) >= 2) shown = k + 1;
  }
  std::string sizes;
  for (int k = 0; k < shown; ++k) {
    sizes += (k ? "x" : "") + std::to_string(size(k));
  }
  return sizes;
}

// The data line. NaN elements are counted apart; the statistics are those
// of the others.
void print_line(const char* path, const MdaFileReader& reader, const double* d) {
  const long long count = reader.count();
  double low = INFINITY, high = -INFINITY, sum = 0;
  long long nan_count = 0;
  for (long long i = 0; i < count; ++i) {
    if (std::isnan(d[i])) {
      ++nan_count;
      continue;
    }
    low = std::fmin(low, d[i]);
    high = std::fmax(high, d[i]);
    sum += d[i];
  }
  std::string line = std::string(path) + ": " + modesplit::mdaTypeName(reader.dataType()) + ", " +
                     sizes_of(reader) + ", " + std::to_string(count) +
                     (count == 1 ? " element" : " elements");
  if (nan_count < count) {
    line += ", min " + number(low) + ", max " + number(high) + ", mean " +
            number(sum / static_cast<double>(count - nan_count));
  }
  if (nan_count > 0) line += ", " + std::to_string(nan_count) + " NaN";
  line += "\n";
  standard_output.write(line);
}

// Prints the line of one file, or reports why there is none. True when the
// file was read.
bool describe(const char* path) {
  MdaFileReader reader(path);
  const long long size = reader.fileSize();
  if (size == 0) {
    refuse(path, "is empty");
    return false;
  }

  switch (reader.status()) {
    case MdaStatus::kOk:
      break;
    case MdaStatus::kCannotOpen:
      refuse(path, std::string("cannot be opened: ") + std::strerror(reader.osError()));
      return false;
    case MdaStatus::kNotRegularFile:
      refuse(path, std::string("is not a regular file: it is ") + reader.fileKind());
      return false;
    case MdaStatus::kUnknownType:
      refuse(path, std::string(modesplit::mdaStatusText(reader.status())) + ": " +
                       std::to_string(reader.dataType()));
      return false;
    case MdaStatus::kTooLarge:
      refuse(path,
             std::string(modesplit::mdaStatusText(reader.status())) + ": " + sizes_of(reader));
      return false;
    case MdaStatus::kTruncated:
      // Cut within the header, the file has no length to be compared with.
      refuse(path,
             std::string(modesplit::mdaStatusText(reader.status())) +
                 (size < reader.headerBytes() ? ""
                                              : ": " + std::to_string(size) + " of " +
                                                    std::to_string(reader.fileBytes()) + " bytes"));
      return false;
    default:
      refuse(path, modesplit::mdaStatusText(reader.status()));
      return false;
  }

  // readElements() writes every element, so the buffer is left uninitialised.
  const std::unique_ptr<double[]> values(
      new (std::nothrow) double[static_cast<size_t>(reader.count())]);
  if (!values) {
    refuse(path, "does not fit in memory: " + std::to_string(reader.count()) + " elements need " +
                     std::to_string(reader.count() * static_cast<long long>(sizeof(double))) +
                     " bytes");
    return false;
  }
  // The file was long enough, so it shrank or failed while it was read.
  if (reader.readElements(values.get()) != MdaStatus::kOk) {
    refuse(path, modesplit::mdaStatusText(MdaStatus::kTruncated));
    return false;
  }
  print_line(path, reader, values.get());
  return true;
}

// describe(), with running out of memory anywhere in it (a line of text
// included) counted as that file's failure, so that the other files still run.
bool describe_within_memory(const char* path) {
  try {
    return describe(path);
  } catch (const std::bad_alloc&) {
    refuse(path, "does not fit in memory");
    return false;
  }
}

int run(int argc, char** argv) {
  std::vector<const char*> paths;
  bool options_done = false;
  for (int i = 1; i < argc; ++i) {
    const char* arg = argv[i];
    if (options_done || arg[0] != '-' || arg[1] == '\0') {
      paths.push_back(arg);
    } else if (std::strcmp(arg, "--") == 0) {
      options_done = true;
    } else if (std::strcmp(arg, "-h") == 0 || std::strcmp(arg, "--help") == 0) {
      standard_output.write(kUsage);
      standard_output.write(kHelp);
      return kExitAllRead;
    } else {
      std::fprintf(stderr, "mdainfo: unknown option '%s'\n%s", arg, kUsage);
      return kExitUsage;
    }
  }
  if (paths.empty()) {
    std::fputs(kUsage, stderr);
    return kExitUsage;
  }

  int status = kExitAllRead;
  for (const char* path : paths) {
    if (!describe_within_memory(path)) status = kExitSomeFailed;
    // Each line leaves before the next file is read, so that whatever becomes
    // of a later file, the lines of the earlier ones are out.
    if (!standard_output.flush()) return kExitSomeFailed;
  }
  return status;
}

}  // namespace

int main(int argc, char** argv) {
  // Out of memory outside any one file (the list of paths, say) ends the run
  // with a message instead of an abort.
  int status = kExitSomeFailed;
  try {
    status = run(argc, argv);
  } catch (const std::bad_alloc&) {
    std::fputs("mdainfo: out of memory\n", stderr);
  }
  // Lost output fails the run, whatever else it did.
  if (!standard_output.close()) status = kExitSomeFailed;
  return status;
}
