// The private record of an Mda and its stream reader and writer. Internal:
// tests and the fuzzer include it to drive do_read/do_write on any stream.
#ifndef MODESPLIT_MDA_MDA_PRIVATE_H
#define MODESPLIT_MDA_MDA_PRIVATE_H

#include <cstdio>
#include <memory>

#include "mda/mda.h"

namespace modesplit {

class MdaPrivate {
 public:
  // How a read ended; do_read() reports only whether it was kComplete.
  enum class ReadOutcome {
    kComplete,   // header accepted, every element delivered
    kRefused,    // the header was refused; its message is printed
    kTruncated,  // the stream ended or failed early; nothing is printed
  };

  explicit MdaPrivate(Mda* array);

  // The record of `array`, for code that drives the reader and writer
  // directly.
  static MdaPrivate& of(Mda& array) { return *array.priv; }
  static const MdaPrivate& of(const Mda& array) { return *array.priv; }

  // Reads one file from the stream's current position into the owner. Returns
  // 1 or 0 as Mda::read does, with every message but the truncation line,
  // which needs the path. Never reads past the last element.
  int do_read(FILE* stream);
  ReadOutcome read_stream(FILE* stream);

  // allocate(n, sizes) of the owner. With zero_fill false the elements are
  // left undefined, for a caller that writes every one of them; a refused
  // count still leaves one 0.
  void shape(int n, int* sizes, bool zero_fill);

  // Writes the owner as one file. Returns 1 when every byte was handed to the
  // stream and the stream reports no error, 0 for a failed stream (silent) or
  // for a code outside the table (header alone, with its message).
  int do_write(FILE* stream) const;

  // One value of a fixed width, one request to the stream each. A read starts
  // from zero bytes: at the end of the stream it gives 0, and a partial value
  // holds the bytes delivered with zeros for the missing ones. Neither side
  // looks at the count the stream reports; callers look at ferror()/feof().
  static int read_int(FILE* stream);
  static float read_float(FILE* stream);
  static short read_short(FILE* stream);
  static unsigned short read_unsigned_short(FILE* stream);
  static unsigned char read_unsigned_char(FILE* stream);
  static void write_int(FILE* stream, int value);
  static void write_float(FILE* stream, float value);
  static void write_short(FILE* stream, short value);
  static void write_unsigned_short(FILE* stream, unsigned short value);
  static void write_unsigned_char(FILE* stream, unsigned char value);

  Mda* owner;                      // the array this record belongs to; not owned
  std::unique_ptr<int[]> dims;     // MDA_MAX_DIMS sizes, obtained once
  std::unique_ptr<double[]> data;  // totalSize() elements
  int typeCode;
};

namespace detail {

// Elements move between the stream and the array through a block of this
// size on the stack: the request size of a plain buffered copy, large enough
// that the stream hands each block to the system in one call, small enough
// for any thread's stack. The header goes value by value.
constexpr size_t kBlockBytes = 64 * 1024;

// The product of max(1, sizes[k]) for k < n, exact up to kCountOverflow; any
// larger product is reported as kCountOverflow, so nothing wraps around.
constexpr long long kCountOverflow = 1LL << 31;
long long element_count(int n, const int* sizes);

}  // namespace detail

}  // namespace modesplit

#endif  // MODESPLIT_MDA_MDA_PRIVATE_H
