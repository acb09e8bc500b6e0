// Arbitrary bytes through the Mda reader, on an in-memory stream. Whatever
// was read is written back and read again: the second read must give the
// same array, and the second write the same bytes. A complete read must have
// stopped exactly at its last element.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "mda/mda.h"
#include "mda/mda_private.h"
#include "mda/mda_types.h"

namespace {

using modesplit::Mda;
using modesplit::MdaPrivate;

// Headers that ask for more elements than this (but no more than the limit)
// are skipped: a short input holds few of them, and allocating and writing
// back up to 1 GiB per input would only slow the search down.
constexpr long long kMaxFuzzElements = 1 << 13;

void check(bool ok, const char* what) {
  if (!ok) {
    std::fprintf(stderr, "mda_read_fuzzer: %s\n", what);
    std::abort();
  }
}

// The header integer at position i, with zeros past the end as the reader
// sees them.
int int_at(const uint8_t* data, size_t size, size_t i) {
  unsigned char b[4] = {0, 0, 0, 0};
  for (size_t k = 0; k < 4 && 4 * i + k < size; ++k) {
    b[k] = data[4 * i + k];
  }
  int v;
  std::memcpy(&v, b, sizeof v);
  return v;
}

long long declared_elements(const uint8_t* data, size_t size, size_t* header_bytes) {
  const int first = int_at(data, size, 0);
  const size_t n_at = first < 0 ? 2 : 0;
  const int n = first < 0 ? int_at(data, size, 2) : first;
  if (n < 1 || n > modesplit::MDA_MAX_DIMS) return 0;
  int sizes[modesplit::MDA_MAX_DIMS];
  for (int k = 0; k < n; ++k) {
    sizes[k] = int_at(data, size, n_at + 1 + static_cast<size_t>(k));
  }
  *header_bytes = 4 * (n_at + 1 + static_cast<size_t>(n));
  return modesplit::detail::element_count(n, sizes);
}

bool known_type(int type) {
  return modesplit::mdaTypeInfo(type) != nullptr;
}

struct Read {
  int result;
  long consumed;
};

Read read_bytes(Mda& a, std::vector<unsigned char>& bytes) {
  FILE* in = fmemopen(bytes.data(), bytes.size(), "rb");
  check(in != nullptr, "fmemopen failed");
  Read r;
  r.result = MdaPrivate::of(a).do_read(in);
  r.consumed = std::ftell(in);
  std::fclose(in);
  return r;
}

std::vector<unsigned char> write_bytes(const Mda& a) {
  char* buffer = nullptr;
  size_t length = 0;
  FILE* out = open_memstream(&buffer, &length);
  check(out != nullptr, "open_memstream failed");
  const int result = MdaPrivate::of(a).do_write(out);
  std::fclose(out);
  check(result == (known_type(a.dataType()) ? 1 : 0), "do_write result");
  std::vector<unsigned char> bytes(buffer, buffer + length);
  std::free(buffer);
  return bytes;
}

bool same_array(const Mda& a, const Mda& b) {
  if (a.dataType() != b.dataType() || a.totalSize() != b.totalSize()) return false;
  for (int k = 0; k < modesplit::MDA_MAX_DIMS; ++k) {
    if (a.size(k) != b.size(k)) return false;
  }
  for (int i = 0; i < a.totalSize(); ++i) {
    const double x = a.value1(i), y = b.value1(i);
    if (std::memcmp(&x, &y, sizeof x) != 0) return false;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  size_t header_bytes = 0;
  const long long declared = declared_elements(data, size, &header_bytes);
  if (declared > kMaxFuzzElements && declared <= modesplit::MDA_MAX_ELEMENTS) return 0;

  std::vector<unsigned char> input(data, data + size);
  Mda first;
  const Read r = read_bytes(first, input);
  check(r.consumed >= 0 && static_cast<size_t>(r.consumed) <= size, "read past the input");
  check(first.totalSize() >= 1 && first.totalSize() <= modesplit::MDA_MAX_ELEMENTS, "count");
  for (int k = 0; k < modesplit::MDA_MAX_DIMS; ++k) {
    check(first.size(k) >= 1, "a size below 1");
  }
  if (r.result == 1) {
    const size_t expected =
        header_bytes + static_cast<size_t>(first.totalSize()) *
                           static_cast<size_t>(modesplit::mdaBytesPerElement(first.dataType()));
    check(static_cast<size_t>(r.consumed) == expected, "a complete read stopped elsewhere");
  }

  std::vector<unsigned char> written = write_bytes(first);
  Mda second;
  const Read again = read_bytes(second, written);
  check(again.result == (known_type(first.dataType()) ? 1 : 0), "re-read result");
  check(static_cast<size_t>(again.consumed) == written.size(), "re-read length");
  check(same_array(first, second), "the re-read array differs");
  check(write_bytes(second) == written, "the second write differs");
  return 0;
}
