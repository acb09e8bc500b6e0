// mdainfo FILE...: the data type, sizes, element count and the minimum,
// maximum and mean of the elements of each Mda file, one line per file.
// A file that cannot be read gets the reader's message and a line on
// standard error; the exit status is then 1 (2 without any file).
#include <cmath>
#include <cstdio>
#include <string>

#include "mda/mda.h"
#include "mda/mda_io.h"

namespace {

using modesplit::Mda;

std::string type_name(int code) {
  const char* name = modesplit::mdaTypeName(code);
  return name ? name : "type " + std::to_string(code);
}

// NaN elements are counted apart; the statistics are those of the others.
void describe(const char* path, Mda& a) {
  std::string sizes;
  for (int k = 0; k < a.dimCount(); ++k) {
    sizes += (k ? "x" : "") + std::to_string(a.size(k));
  }
  const double* d = a.dataPtr();
  const int count = a.totalSize();
  double low = INFINITY, high = -INFINITY, sum = 0;
  int nan_count = 0;
  for (int i = 0; i < count; ++i) {
    if (std::isnan(d[i])) {
      ++nan_count;
      continue;
    }
    low = std::fmin(low, d[i]);
    high = std::fmax(high, d[i]);
    sum += d[i];
  }
  std::printf("%s: %s, %s, %d element%s", path, type_name(a.dataType()).c_str(), sizes.c_str(),
              count, count == 1 ? "" : "s");
  if (nan_count < count) {
    std::printf(", min %.10g, max %.10g, mean %.10g", low, high, sum / (count - nan_count));
  }
  if (nan_count > 0) std::printf(", %d NaN", nan_count);
  std::printf("\n");
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: mdainfo FILE...\n");
    return 2;
  }
  int status = 0;
  Mda a;
  for (int i = 1; i < argc; ++i) {
    if (a.read(argv[i]) == 1) {
      describe(argv[i], a);
    } else {
      std::fflush(stdout);
      std::fprintf(stderr, "mdainfo: cannot read %s\n", argv[i]);
      status = 1;
    }
  }
  return status;
}
