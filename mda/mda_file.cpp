#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <limits>
#include <memory>
#include <new>
#include <type_traits>
#include <utility>

#include "mda/mda.h"
#include "mda/mda_file_system.h"
#include "mda/mda_io.h"
#include "mda/mda_private.h"

static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__,
              "Mda files are little-endian and values are copied in host order");
static_assert(std::numeric_limits<float>::is_iec559,
              "float32 narrowing relies on IEEE 754 rounding and infinities");

namespace modesplit {

namespace {

using detail::kBlockBytes;

using detail::FilePtr;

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

// d with its fraction dropped. Exactly the doubles inside (-2^31 - 1, 2^31)
// truncate to an int; NaN fails both comparisons.
int truncate_to_int(double d) {
  if (d > -2147483649.0 && d < 2147483648.0) return static_cast<int>(d);
  return INT_MIN;
}

// One element's bytes by its C type. The integer encodings keep the low bits
// of the truncated value (a conversion to an unsigned type is modular), so
// they wrap instead of saturating.
template <class T>
struct Codec {
  static constexpr size_t kBytes = sizeof(T);
  static double decode(const unsigned char* p) { return load<T>(p); }
  static void encode(double d, unsigned char* p) {
    store(static_cast<std::make_unsigned_t<T>>(truncate_to_int(d)), p);
  }
};

template <>
struct Codec<float> {
  static constexpr size_t kBytes = sizeof(float);
  static double decode(const unsigned char* p) { return load<float>(p); }
  static void encode(double d, unsigned char* p) { store(static_cast<float>(d), p); }
};

// The real part comes first; the imaginary part is dropped on reading and
// written as +0.0.
template <>
struct Codec<MdaComplex32> {
  static constexpr size_t kBytes = sizeof(MdaComplex32);
  static double decode(const unsigned char* p) { return load<float>(p); }
  static void encode(double d, unsigned char* p) {
    store(static_cast<float>(d), p);
    store(0.0f, p + sizeof(float));
  }
};

// Calls f with the codec of a data type code, or returns false for a code
// outside the table.
template <class F>
bool with_codec(int type, F&& f) {
#define MODESPLIT_MDA_CODEC_CASE(code, name, element) \
  case code:                                          \
    f(Codec<element>{});                              \
    return true;
  switch (type) {
    MODESPLIT_MDA_TYPES(MODESPLIT_MDA_CODEC_CASE)
    default:
      return false;
  }
#undef MODESPLIT_MDA_CODEC_CASE
}

// Requests exactly the bytes of `count` elements, block by block, so nothing
// past the last element is read, and writes every one of the elements. A
// short block is completed with zeros, which gives a partial element the
// bytes that arrived and zeros for the rest; the elements after it are 0.
// Returns whether every byte arrived.
template <class Codec>
bool read_elements(FILE* stream, double* out, long long count) {
  constexpr long long kPerBlock = static_cast<long long>(kBlockBytes / Codec::kBytes);
  unsigned char block[kBlockBytes];
  for (long long first = 0; first < count; first += kPerBlock) {
    const long long n = std::min(kPerBlock, count - first);
    const size_t wanted = static_cast<size_t>(n) * Codec::kBytes;
    const size_t delivered = std::fread(block, 1, wanted, stream);
    std::memset(block + delivered, 0, wanted - delivered);
    for (long long i = 0; i < n; ++i) {
      out[first + i] = Codec::decode(block + i * Codec::kBytes);
    }
    if (delivered < wanted) {
      std::fill(out + first + n, out + count, 0.0);
      return false;
    }
  }
  return true;
}

template <class Codec>
void write_elements(FILE* stream, const double* in, long long count) {
  constexpr long long kPerBlock = static_cast<long long>(kBlockBytes / Codec::kBytes);
  unsigned char block[kBlockBytes];
  for (long long first = 0; first < count; first += kPerBlock) {
    const long long n = std::min(kPerBlock, count - first);
    for (long long i = 0; i < n; ++i) {
      Codec::encode(in[first + i], block + i * Codec::kBytes);
    }
    const size_t accepted = std::fwrite(block, 1, static_cast<size_t>(n) * Codec::kBytes, stream);
    static_cast<void>(accepted);
  }
}

// A header as it stands in the file. The sizes are kept as read (0 or less
// included), since Mda::read hands them to allocate(), which settles them.
struct Header {
  bool typed = false;
  int type = MDA_TYPE_COMPLEX;
  int n = 0;
  int sizes[MDA_MAX_DIMS] = {};
};

// The integers before the elements: the code and the width ahead of N in a
// typed header, then N itself and the N sizes.
long long header_bytes(const Header& h) {
  return 4LL * ((h.typed ? 3 : 1) + h.n);
}

// Reads the header from the stream's position: kOk, kBadHeader for a
// dimension count out of range (its sizes are then not read), or kTruncated
// when the stream ended or failed within it (missing integers read as 0).
MdaStatus read_header(FILE* stream, Header& h) {
  h.n = MdaPrivate::read_int(stream);
  if (h.n < 0) {
    h.typed = true;
    h.type = h.n;
    // The bytes per element are not consulted: the type alone sets the width.
    static_cast<void>(MdaPrivate::read_int(stream));
    h.n = MdaPrivate::read_int(stream);
  }
  if (h.n > MDA_MAX_DIMS || h.n <= 0) return MdaStatus::kBadHeader;
  for (int k = 0; k < h.n; ++k) {
    h.sizes[k] = MdaPrivate::read_int(stream);
  }
  return std::feof(stream) || std::ferror(stream) ? MdaStatus::kTruncated : MdaStatus::kOk;
}

// The typed header of an array of these sizes: the sizes up to the last one
// of 2 or more (from the third on), and at least two.
void write_header(FILE* stream, int type, const int* dims) {
  int n = 2;
  for (int k = 2; k < MDA_MAX_DIMS; ++k) {
    if (dims[k] >= 2) n = k + 1;
  }
  MdaPrivate::write_int(stream, type);
  MdaPrivate::write_int(stream, mdaBytesPerElement(type));
  MdaPrivate::write_int(stream, n);
  for (int k = 0; k < n; ++k) {
    MdaPrivate::write_int(stream, dims[k]);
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
  Header h;
  if (read_header(stream, h) == MdaStatus::kBadHeader) {
    owner->allocate(1, 1, 1, 1, 1, 1);
    if (h.n > MDA_MAX_DIMS) {
      std::printf("number of dimensions exceeds maximum: %d\n", h.n);
    } else {
      std::printf("unexpected number of dimensions: %d\n", h.n);
    }
    return ReadOutcome::kRefused;
  }

  // The type is stored as setDataType() would, but without its reset to 1x1,
  // so that a buffer of the same count is reused: reading files of one shape
  // into one array then costs no fresh pages.
  typeCode = h.type;
  const bool too_large = detail::element_count(h.n, h.sizes) > MDA_MAX_ELEMENTS;
  // The elements of a known type are all written below.
  const bool known = mdaTypeInfo(h.type) != nullptr;
  shape(h.n, h.sizes, !known);
  const int count = owner->totalSize();
  double* out = data.get();
  with_codec(h.type, [&](auto codec) { read_elements<decltype(codec)>(stream, out, count); });
  if (!known) {
    std::printf("Unrecognized data type %d\n", h.type);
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
  write_header(stream, typeCode, dims.get());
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

// --- Front-end access -------------------------------------------------------

namespace {

struct StatusInfo {
  MdaStatus status;
  const char* name;
  const char* text;
};
constexpr StatusInfo kStatuses[] = {
    {MdaStatus::kOk, "ok", "read or written completely"},
    {MdaStatus::kCannotOpen, "cannotOpen", "cannot be opened"},
    {MdaStatus::kBadHeader, "badHeader", "has a dimension count outside 1 to 50"},
    {MdaStatus::kUnknownType, "unknownType", "has an unknown data type code"},
    {MdaStatus::kTooLarge, "tooLarge", "has more elements than an array can hold (2^27)"},
    {MdaStatus::kTruncated, "truncated", "ends before its last element"},
    {MdaStatus::kWriteFailed, "writeFailed", "could not be written completely"},
    {MdaStatus::kNotRegularFile, "notRegularFile", "is not a regular file"},
    {MdaStatus::kOutOfOrder, "outOfOrder",
     "was used after its elements were read or after it was closed"},
};

constexpr bool statuses_in_order() {
  for (int k = 0; k < kMdaStatusCount; ++k) {
    if (static_cast<int>(kStatuses[k].status) != k) return false;
  }
  return true;
}
static_assert(std::size(kStatuses) == kMdaStatusCount && statuses_in_order(),
              "one row per status, in the order of their values");

const StatusInfo& status_info(MdaStatus status) {
  const int k = static_cast<int>(status);
  return k >= 0 && k < kMdaStatusCount ? kStatuses[k] : kStatuses[0];
}

}  // namespace

const char* mdaStatusName(MdaStatus status) {
  return status_info(status).name;
}

const char* mdaStatusText(MdaStatus status) {
  return status_info(status).text;
}

MdaFileReader::MdaFileReader(const char* path) {
  detail::ReadableFile file = detail::open_regular_file(path);
  if (file.kind) {
    status_ = MdaStatus::kNotRegularFile;
    kind_ = file.kind;
    return;
  }
  stream_ = std::move(file.stream);
  os_error_ = file.os_error;
  file_size_ = file.size;
  readHeader();
}

MdaFileReader::MdaFileReader(std::FILE* stream) : stream_(stream) {
  if (stream_) file_size_ = detail::bytes_left(stream_.get());
  readHeader();
}

void MdaFileReader::readHeader() {
  if (!stream_) {
    status_ = MdaStatus::kCannotOpen;
    return;
  }
  Header h;
  status_ = read_header(stream_.get(), h);
  if (status_ == MdaStatus::kBadHeader) return;
  type_ = h.type;
  dims_ = h.n;
  for (int k = 0; k < h.n; ++k) {
    sizes_[k] = std::max(1, h.sizes[k]);
  }
  count_ = detail::element_count(h.n, h.sizes);
  header_bytes_ = header_bytes(h);
  if (status_ != MdaStatus::kOk) return;
  if (!mdaTypeInfo(type_)) {
    status_ = MdaStatus::kUnknownType;
  } else if (count_ > MDA_MAX_ELEMENTS) {
    status_ = MdaStatus::kTooLarge;
  } else if (file_size_ >= 0 && file_size_ < fileBytes()) {
    // Known now, so that no caller allocates for elements that are not there.
    status_ = MdaStatus::kTruncated;
  }
}

MdaFileReader::~MdaFileReader() = default;

long long MdaFileReader::fileBytes() const {
  // count_ is capped at 2^31 and a width is at most 8 bytes: no overflow.
  return header_bytes_ + count_ * mdaBytesPerElement(type_);
}

MdaStatus MdaFileReader::readElements(double* out) {
  if (status_ != MdaStatus::kOk) return status_;
  if (elements_read_) return MdaStatus::kOutOfOrder;
  elements_read_ = true;
  bool complete = false;
  with_codec(type_, [&](auto codec) {
    complete = read_elements<decltype(codec)>(stream_.get(), out, count_);
  });
  stream_.reset();
  return complete ? MdaStatus::kOk : MdaStatus::kTruncated;
}

MdaFileWriter::MdaFileWriter(const char* path, int dataType, int n, const int* sizes)
    : type_(dataType) {
  if (!mdaTypeInfo(dataType)) {
    status_ = MdaStatus::kUnknownType;
    return;
  }
  if (n < 1 || n > MDA_MAX_DIMS || !std::all_of(sizes, sizes + n, [](int s) { return s >= 1; })) {
    status_ = MdaStatus::kBadHeader;
    return;
  }
  count_ = detail::element_count(n, sizes);
  if (count_ > MDA_MAX_ELEMENTS) {
    status_ = MdaStatus::kTooLarge;
    return;
  }
  try {
    file_ = std::make_unique<detail::FileReplacement>(path);
  } catch (const std::bad_alloc&) {
    os_error_ = ENOMEM;
    status_ = MdaStatus::kCannotOpen;
    return;
  }
  if (!file_->stream()) {
    os_error_ = file_->osError();
    kind_ = file_->fileKind();
    status_ = kind_ ? MdaStatus::kNotRegularFile : MdaStatus::kCannotOpen;
    return;
  }
  int dims[MDA_MAX_DIMS];
  std::fill(dims, dims + MDA_MAX_DIMS, 1);
  std::copy(sizes, sizes + n, dims);
  write_header(file_->stream(), dataType, dims);
}

MdaFileWriter::~MdaFileWriter() = default;

MdaStatus MdaFileWriter::writeElements(const double* values, long long count) {
  if (closed_) return MdaStatus::kOutOfOrder;
  if (status_ != MdaStatus::kOk || count <= 0) return status_;
  const long long room = count_ - written_;
  const long long n = std::min(count, room);
  errno = 0;
  with_codec(type_,
             [&](auto codec) { write_elements<decltype(codec)>(file_->stream(), values, n); });
  written_ += n;
  if (std::ferror(file_->stream())) {
    os_error_ = errno;
    status_ = MdaStatus::kWriteFailed;
  } else if (count > room) {
    status_ = MdaStatus::kWriteFailed;
  }
  return status_;
}

MdaStatus MdaFileWriter::close() {
  if (closed_) return MdaStatus::kOutOfOrder;
  closed_ = true;
  if (status_ == MdaStatus::kOk && written_ != count_) status_ = MdaStatus::kWriteFailed;
  if (status_ != MdaStatus::kOk) {
    if (file_) file_->abandon();
    return status_;
  }
  const int error = file_->commit();
  if (error != 0) {
    os_error_ = error;
    status_ = MdaStatus::kWriteFailed;
  }
  return status_;
}

}  // namespace modesplit
