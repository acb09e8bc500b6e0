#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstring>
#include <limits>
#include <memory>

#include "mda/mda.h"
#include "mda/mda_private.h"

static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__,
              "Mda files are little-endian and values are copied in host order");
static_assert(std::numeric_limits<float>::is_iec559,
              "float32 narrowing relies on IEEE 754 rounding and infinities");

namespace modesplit {

namespace {

using detail::kBlockBytes;

struct FileCloser {
  void operator()(FILE* stream) const { std::fclose(stream); }
};
using FilePtr = std::unique_ptr<FILE, FileCloser>;

template <class T>
T load(const unsigned char* bytes) {
  T value;
  std::memcpy(&value, bytes, sizeof value);
  return value;
}

template <class T>
void store(T value, unsigned char* bytes) {
  std::memcpy(bytes, &value, sizeof value);
}

template <class T>
T read_value(FILE* stream) {
  // Bytes the stream does not deliver stay zero.
  unsigned char bytes[sizeof(T)] = {};
  const size_t delivered = std::fread(bytes, 1, sizeof bytes, stream);
  static_cast<void>(delivered);
  return load<T>(bytes);
}

template <class T>
void write_value(FILE* stream, T value) {
  unsigned char bytes[sizeof(T)];
  store(value, bytes);
  const size_t accepted = std::fwrite(bytes, 1, sizeof bytes, stream);
  static_cast<void>(accepted);
}

int bytes_per_element(int code) {
  switch (code) {
    case MDA_TYPE_COMPLEX:
      return 8;
    case MDA_TYPE_BYTE:
      return 1;
    case MDA_TYPE_INT16:
    case MDA_TYPE_UINT16:
      return 2;
    default:
      return 4;
  }
}

// d with its fraction dropped. Exactly the doubles inside (-2^31 - 1, 2^31)
// truncate to an int; NaN fails both comparisons.
int truncate_to_int(double d) {
  if (d > -2147483649.0 && d < 2147483648.0) return static_cast<int>(d);
  return INT_MIN;
}

// One element's bytes in each encoding. The integer encodings keep the low
// bits of the truncated value, so they wrap instead of saturating.
struct ComplexCodec {
  static constexpr size_t kBytes = 8;
  static double decode(const unsigned char* p) { return load<float>(p); }
  static void encode(double d, unsigned char* p) {
    store(static_cast<float>(d), p);
    store(0.0f, p + 4);
  }
};

struct ByteCodec {
  static constexpr size_t kBytes = 1;
  static double decode(const unsigned char* p) { return *p; }
  static void encode(double d, unsigned char* p) {
    *p = static_cast<unsigned char>(truncate_to_int(d));
  }
};

struct Float32Codec {
  static constexpr size_t kBytes = 4;
  static double decode(const unsigned char* p) { return load<float>(p); }
  static void encode(double d, unsigned char* p) { store(static_cast<float>(d), p); }
};

struct Int16Codec {
  static constexpr size_t kBytes = 2;
  static double decode(const unsigned char* p) { return load<short>(p); }
  static void encode(double d, unsigned char* p) {
    store(static_cast<unsigned short>(truncate_to_int(d)), p);
  }
};

struct Int32Codec {
  static constexpr size_t kBytes = 4;
  static double decode(const unsigned char* p) { return load<int>(p); }
  static void encode(double d, unsigned char* p) { store(truncate_to_int(d), p); }
};

struct Uint16Codec {
  static constexpr size_t kBytes = 2;
  static double decode(const unsigned char* p) { return load<unsigned short>(p); }
  static void encode(double d, unsigned char* p) {
    store(static_cast<unsigned short>(truncate_to_int(d)), p);
  }
};

// Calls f with the codec of a data type code, or returns false for a code
// outside the table.
template <class F>
bool with_codec(int type, F&& f) {
  switch (type) {
    case MDA_TYPE_COMPLEX:
      f(ComplexCodec{});
      return true;
    case MDA_TYPE_BYTE:
      f(ByteCodec{});
      return true;
    case MDA_TYPE_FLOAT32:
      f(Float32Codec{});
      return true;
    case MDA_TYPE_INT16:
      f(Int16Codec{});
      return true;
    case MDA_TYPE_INT32:
      f(Int32Codec{});
      return true;
    case MDA_TYPE_UINT16:
      f(Uint16Codec{});
      return true;
    default:
      return false;
  }
}

// Requests exactly the bytes of `count` elements, block by block, so nothing
// past the last element is read, and writes every one of the elements. A
// short block is completed with zeros, which gives a partial element the
// bytes that arrived and zeros for the rest; the elements after it are 0.
template <class Codec>
void read_elements(FILE* stream, double* out, int count) {
  constexpr int kPerBlock = static_cast<int>(kBlockBytes / Codec::kBytes);
  unsigned char block[kBlockBytes];
  for (int first = 0; first < count; first += kPerBlock) {
    const int n = std::min(kPerBlock, count - first);
    const size_t wanted = static_cast<size_t>(n) * Codec::kBytes;
    const size_t delivered = std::fread(block, 1, wanted, stream);
    std::memset(block + delivered, 0, wanted - delivered);
    for (int i = 0; i < n; ++i) {
      out[first + i] = Codec::decode(block + i * Codec::kBytes);
    }
    if (delivered < wanted) {
      std::fill(out + first + n, out + count, 0.0);
      return;
    }
  }
}

template <class Codec>
void write_elements(FILE* stream, const double* in, int count) {
  constexpr int kPerBlock = static_cast<int>(kBlockBytes / Codec::kBytes);
  unsigned char block[kBlockBytes];
  for (int first = 0; first < count; first += kPerBlock) {
    const int n = std::min(kPerBlock, count - first);
    for (int i = 0; i < n; ++i) {
      Codec::encode(in[first + i], block + i * Codec::kBytes);
    }
    const size_t accepted = std::fwrite(block, 1, static_cast<size_t>(n) * Codec::kBytes, stream);
    static_cast<void>(accepted);
  }
}

}  // namespace

int MdaPrivate::read_int(FILE* stream) {
  return read_value<int>(stream);
}
float MdaPrivate::read_float(FILE* stream) {
  return read_value<float>(stream);
}
short MdaPrivate::read_short(FILE* stream) {
  return read_value<short>(stream);
}
unsigned short MdaPrivate::read_unsigned_short(FILE* stream) {
  return read_value<unsigned short>(stream);
}
unsigned char MdaPrivate::read_unsigned_char(FILE* stream) {
  return read_value<unsigned char>(stream);
}

void MdaPrivate::write_int(FILE* stream, int value) {
  write_value(stream, value);
}
void MdaPrivate::write_float(FILE* stream, float value) {
  write_value(stream, value);
}
void MdaPrivate::write_short(FILE* stream, short value) {
  write_value(stream, value);
}
void MdaPrivate::write_unsigned_short(FILE* stream, unsigned short value) {
  write_value(stream, value);
}
void MdaPrivate::write_unsigned_char(FILE* stream, unsigned char value) {
  write_value(stream, value);
}

MdaPrivate::ReadOutcome MdaPrivate::read_stream(FILE* stream) {
  int type = MDA_TYPE_COMPLEX;
  int n = read_int(stream);
  if (n < 0) {
    type = n;
    // The bytes per element are not consulted: the type alone sets the width.
    static_cast<void>(read_int(stream));
    n = read_int(stream);
  }
  if (n > MDA_MAX_DIMS || n <= 0) {
    owner->allocate(1, 1, 1, 1, 1, 1);
    if (n > MDA_MAX_DIMS) {
      std::printf("number of dimensions exceeds maximum: %d\n", n);
    } else {
      std::printf("unexpected number of dimensions: %d\n", n);
    }
    return ReadOutcome::kRefused;
  }
  int sizes[MDA_MAX_DIMS];
  for (int k = 0; k < n; ++k) {
    sizes[k] = read_int(stream);
  }

  // The type is stored as setDataType() would, but without its reset to 1x1,
  // so that a buffer of the same count is reused: reading files of one shape
  // into one array then costs no fresh pages.
  typeCode = type;
  const bool too_large = detail::element_count(n, sizes) > MDA_MAX_ELEMENTS;
  // The elements of a known type are all written below.
  const bool known = type <= MDA_TYPE_COMPLEX && type >= MDA_TYPE_UINT16;
  shape(n, sizes, !known);
  const int count = owner->totalSize();
  double* out = data.get();
  const bool known_type =
      with_codec(type, [&](auto codec) { read_elements<decltype(codec)>(stream, out, count); });
  if (!known_type) {
    std::printf("Unrecognized data type %d\n", type);
    return ReadOutcome::kRefused;
  }
  // A refused size is reported by allocate's message; the one element read
  // then is the file's first, not the array the header describes.
  if (too_large) return ReadOutcome::kRefused;
  if (std::feof(stream) || std::ferror(stream)) return ReadOutcome::kTruncated;
  return ReadOutcome::kComplete;
}

int MdaPrivate::do_read(FILE* stream) {
  return read_stream(stream) == ReadOutcome::kComplete ? 1 : 0;
}

int MdaPrivate::do_write(FILE* stream) const {
  write_int(stream, typeCode);
  write_int(stream, bytes_per_element(typeCode));
  const int n = owner->dimCount();
  write_int(stream, n);
  for (int k = 0; k < n; ++k) {
    write_int(stream, dims[k]);
  }

  const int count = owner->totalSize();
  const double* in = data.get();
  const bool known_type =
      with_codec(typeCode, [&](auto codec) { write_elements<decltype(codec)>(stream, in, count); });
  if (!known_type) {
    std::printf("Problem in do_write... unexpected data type: %d\n", typeCode);
    return 0;
  }
  return std::ferror(stream) ? 0 : 1;
}

int Mda::read(const char* path) {
  // Every path that does not reach the header's allocate() resets the array
  // to 1x1 itself; nothing of the old shape or elements survives a read.
  FilePtr stream(std::fopen(path, "rb"));
  if (!stream) {
    allocate(1, 1, 1, 1, 1, 1);
    return 0;
  }
  const MdaPrivate::ReadOutcome outcome = priv->read_stream(stream.get());
  stream.reset();
  if (outcome == MdaPrivate::ReadOutcome::kTruncated) {
    std::printf("Truncated mda file: %s\n", path);
  }
  return outcome == MdaPrivate::ReadOutcome::kComplete ? 1 : 0;
}

int Mda::write(const char* path) const {
  FilePtr stream(std::fopen(path, "wb"));
  if (!stream) {
    std::printf("Unable to write mda file: %s\n", path);
    return 0;
  }
  const int written = priv->do_write(stream.get());
  // A full device often shows only when the last buffer is flushed on close.
  const bool failed = std::ferror(stream.get()) != 0;
  const bool closed = std::fclose(stream.release()) == 0;
  if (failed || !closed) {
    std::printf("Unable to write mda file: %s\n", path);
    return 0;
  }
  return written;
}

}  // namespace modesplit
