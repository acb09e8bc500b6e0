// Writes an array with the library's Mda::write and reads the file back with
// Mda::read, for the Octave tests to compare mdawrite's bytes and mdaread's
// elements with the library's.
//
//   mda_reference DTYPE IN OUT BACK
//
// IN holds, in this machine's byte order, int32 N, N int32 sizes and then the
// elements as doubles in storage order. OUT gets the Mda file of those
// elements in the data type named DTYPE; BACK gets the doubles that Mda::read
// gives for OUT. Exits non-zero, with a line on standard error, when anything
// fails.
#include <cstdint>
#include <cstdio>
#include <vector>

#include "mda/mda.h"
#include "mda/mda_io.h"

namespace {

int fail(const char* what, const char* path) {
  std::fprintf(stderr, "mda_reference: %s: %s\n", what, path);
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 5) {
    std::fprintf(stderr, "usage: mda_reference DTYPE IN OUT BACK\n");
    return 2;
  }
  const int type = modesplit::mdaTypeCode(argv[1]);
  if (type == 0) return fail("unknown data type", argv[1]);

  FILE* in = std::fopen(argv[2], "rb");
  if (in == nullptr) return fail("cannot open", argv[2]);
  int32_t n = 0;
  bool ok = std::fread(&n, sizeof n, 1, in) == 1 && n >= 1 && n <= modesplit::MDA_MAX_DIMS;
  std::vector<int> sizes(ok ? static_cast<size_t>(n) : 0);
  ok = ok && std::fread(sizes.data(), sizeof(int), sizes.size(), in) == sizes.size();
  modesplit::Mda a;
  a.setDataType(type);
  if (ok) a.allocate(n, sizes.data());
  std::vector<double> values(static_cast<size_t>(a.totalSize()));
  ok = ok && std::fread(values.data(), sizeof(double), values.size(), in) == values.size();
  std::fclose(in);
  if (!ok) return fail("not an array", argv[2]);
  a.setValues(values.data());

  if (a.write(argv[3]) != 1) return fail("Mda::write failed", argv[3]);
  modesplit::Mda back;
  if (back.read(argv[3]) != 1) return fail("Mda::read failed", argv[3]);
  FILE* out = std::fopen(argv[4], "wb");
  if (out == nullptr) return fail("cannot open", argv[4]);
  const size_t count = static_cast<size_t>(back.totalSize());
  const bool written = std::fwrite(back.dataPtr(), sizeof(double), count, out) == count;
  if (std::fclose(out) != 0 || !written) return fail("cannot write", argv[4]);
  return 0;
}
