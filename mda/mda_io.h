// Mda files for front ends: the reader and writer of Mda::read and
// Mda::write, in a form that puts the elements straight into the caller's
// own buffer and takes them back in blocks, and reports why it stopped
// instead of printing.
//
// Nothing here prints or throws (std::bad_alloc aside, which none of these
// allocate beyond a stream). The file semantics are the library's: the same
// header forms, the same six encodings, the same decoding on reading and the
// same conversions on writing, so a file written here is byte for byte the
// one Mda::write gives for the same type, sizes and elements, and a file read
// here gives the elements Mda::read gives. Not thread-safe per object;
// distinct objects share nothing.
#ifndef MODESPLIT_MDA_MDA_IO_H
#define MODESPLIT_MDA_MDA_IO_H

#include <cstdio>
#include <memory>

#include "mda/mda.h"
#include "mda/mda_types.h"

namespace modesplit {

namespace detail {
// A stream that is closed when its owner goes; a failed close is then lost,
// so whoever needs its result closes the stream itself first.
struct FileCloser {
  void operator()(std::FILE* stream) const { std::fclose(stream); }
};
using FilePtr = std::unique_ptr<std::FILE, FileCloser>;
}  // namespace detail

// Why a file operation did not complete. mdaStatusName() gives the name that
// front ends put in error identifiers, mdaStatusText() a phrase for messages.
enum class MdaStatus {
  kOk,           // "ok"
  kCannotOpen,   // "cannotOpen": the path cannot be opened
  kBadHeader,    // "badHeader": dimension count above MDA_MAX_DIMS, or 0 or
                 // less (an empty file); for a writer, also a size below 1
  kUnknownType,  // "unknownType": a data type code outside the table
  kTooLarge,     // "tooLarge": the sizes' product exceeds MDA_MAX_ELEMENTS
  kTruncated,    // "truncated": the file ends or fails before its last element
  kWriteFailed,  // "writeFailed": a write, the flush or the close failed
};
const char* mdaStatusName(MdaStatus status);
const char* mdaStatusText(MdaStatus status);

// Reads one file in two steps: the constructor opens it and reads and checks
// the header; readElements() then decodes every element into a buffer of the
// caller's. Nothing is allocated for the elements, so a header that asks for
// too many costs nothing.
class MdaFileReader {
 public:
  explicit MdaFileReader(const char* path);
  // Reads from a stream the caller opened (for instance after checking what
  // kind of file it is), from its current position; the reader owns the
  // stream from here on and closes it. A null stream gives kCannotOpen with
  // osError() 0.
  explicit MdaFileReader(std::FILE* stream);
  ~MdaFileReader();
  MdaFileReader(const MdaFileReader&) = delete;
  MdaFileReader& operator=(const MdaFileReader&) = delete;

  // kOk, or why the header was refused, checked in this order: kCannotOpen,
  // kBadHeader, kTruncated (the file ends within the header), kUnknownType,
  // kTooLarge.
  MdaStatus status() const { return status_; }
  // errno of the failed open for kCannotOpen; 0 otherwise.
  int osError() const { return os_error_; }

  // The header as read, valid from kTruncated on in the order above: the
  // code (MDA_TYPE_COMPLEX for the untyped header), N (1 .. MDA_MAX_DIMS) and
  // N sizes of at least 1 (a size of 0 or less counts as 1, a missing one is
  // 1), and their product, capped just above MDA_MAX_ELEMENTS.
  int dataType() const { return type_; }
  int dimCount() const { return dims_; }
  const int* sizes() const { return sizes_; }
  long long count() const { return count_; }
  // The length of a complete file with this header: the header's own bytes
  // and count() elements. A regular file shorter than this is truncated, which
  // its size tells before any element is read.
  long long fileBytes() const;

  // Decodes count() elements into out[0 .. count()) in storage order, as
  // doubles (the real parts of complex elements). Returns kOk, or kTruncated
  // when the file ends or fails early: the elements that arrived are written
  // (a partial last one with zeros for its missing bytes), zeros after them.
  // Only when status() is kOk, and once; otherwise it returns status().
  MdaStatus readElements(double* out);

 private:
  void readHeader();

  detail::FilePtr stream_;
  MdaStatus status_ = MdaStatus::kOk;
  int os_error_ = 0;
  int type_ = MDA_TYPE_COMPLEX;
  int dims_ = 0;
  int sizes_[MDA_MAX_DIMS] = {};
  long long count_ = 0;
  long long header_bytes_ = 0;
  bool elements_read_ = false;
};

// Writes one file from elements handed over in blocks: the header in the
// constructor, then writeElements() as often as needed, then close().
class MdaFileWriter {
 public:
  // Checks the type (kUnknownType), n in 1 .. MDA_MAX_DIMS and every size at
  // least 1 (kBadHeader) and the element count (kTooLarge) before the file
  // is touched; then creates or empties it (kCannotOpen) and writes the
  // typed header. Trailing sizes of 1 are not written, and at least two
  // sizes are, as Mda::write does for an array of these sizes.
  MdaFileWriter(const char* path, int dataType, int n, const int* sizes);
  // Closes the file if close() was not called; its result is then lost.
  ~MdaFileWriter();
  MdaFileWriter(const MdaFileWriter&) = delete;
  MdaFileWriter& operator=(const MdaFileWriter&) = delete;

  MdaStatus status() const { return status_; }
  // errno of the failed open, write, flush or close; 0 otherwise.
  int osError() const { return os_error_; }
  long long count() const { return count_; }

  // Appends `count` elements in storage order, encoded as Mda::write does.
  // Elements past the header's count are not written and fail the file.
  void writeElements(const double* values, long long count);

  // Flushes and closes. kOk only when exactly the header's count of elements
  // was handed over and every write, the flush and the close succeeded;
  // otherwise kWriteFailed (osError() 0 for a wrong count), or the status the
  // writer already had. The file is then incomplete and left as it is.
  MdaStatus close();

 private:
  detail::FilePtr stream_;
  MdaStatus status_ = MdaStatus::kOk;
  int os_error_ = 0;
  int type_ = MDA_TYPE_FLOAT32;
  long long count_ = 0;
  long long written_ = 0;
};

}  // namespace modesplit

#endif  // MODESPLIT_MDA_MDA_IO_H
