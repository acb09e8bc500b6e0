// Mda files for front ends: the reader and writer of Mda::read and
// Mda::write, in a form that puts the elements straight into the caller's
// own buffer and takes them back in blocks, and reports why it stopped
// instead of printing.
//
// Nothing here prints or throws (memory that runs out while a writer names
// its files gives kCannotOpen with ENOMEM), and nothing waits on a FIFO or a
// device. The file semantics are the library's: the same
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
class FileReplacement;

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
  kOk,              // "ok"
  kCannotOpen,      // "cannotOpen": the path cannot be opened
  kBadHeader,       // "badHeader": dimension count above MDA_MAX_DIMS, or 0 or
                    // less (an empty file); for a writer, also a size below 1
  kUnknownType,     // "unknownType": a data type code outside the table
  kTooLarge,        // "tooLarge": the sizes' product exceeds MDA_MAX_ELEMENTS
  kTruncated,       // "truncated": the file ends or fails before its last element
  kWriteFailed,     // "writeFailed": a write, the flush or the close failed
  kNotRegularFile,  // "notRegularFile": a directory, a FIFO, a device...
  kOutOfOrder,      // "outOfOrder": a call after the reader's elements were
                    // read or after the writer was closed
};
// The statuses are the values 0 .. kMdaStatusCount - 1, in the order above.
constexpr int kMdaStatusCount = 9;
const char* mdaStatusName(MdaStatus status);
const char* mdaStatusText(MdaStatus status);

// Reads one file in two steps: the constructor opens it and reads and checks
// the header; readElements() then decodes every element into a buffer of the
// caller's. Nothing is allocated for the elements, so a header that asks for
// too many costs nothing, and a regular file too short for what its header
// asks is refused from its size, before the caller allocates anything.
class MdaFileReader {
 public:
  // Opens the path without waiting (a FIFO without a writer would block the
  // open) and reads it only when it is a regular file.
  explicit MdaFileReader(const char* path);
  // Reads from a stream the caller opened, from its current position; the
  // reader owns the stream from here on and closes it. Its size is checked
  // when it is a regular file; another (a pipe) is read as it comes. A null
  // stream gives kCannotOpen with osError() 0.
  explicit MdaFileReader(std::FILE* stream);
  ~MdaFileReader();
  MdaFileReader(const MdaFileReader&) = delete;
  MdaFileReader& operator=(const MdaFileReader&) = delete;

  // kOk, or why the file was refused, checked in this order: kCannotOpen,
  // kNotRegularFile, kBadHeader, kTruncated (the file ends within the
  // header), kUnknownType, kTooLarge, kTruncated (a regular file shorter than
  // fileBytes()).
  MdaStatus status() const { return status_; }
  // errno of the failed open for kCannotOpen; 0 otherwise.
  int osError() const { return os_error_; }
  // For kNotRegularFile, what the file is instead: "a directory", "a FIFO",
  // "a character device", ...; nullptr otherwise.
  const char* fileKind() const { return kind_; }
  // The bytes of a regular file from where the header starts, or -1 when the
  // size is not known (a refused path, a pipe).
  long long fileSize() const { return file_size_; }

  // The header as read, valid from kTruncated on in the order above: the
  // code (MDA_TYPE_COMPLEX for the untyped header), N (1 .. MDA_MAX_DIMS) and
  // N sizes of at least 1 (a size of 0 or less counts as 1, a missing one is
  // 1), and their product, capped just above MDA_MAX_ELEMENTS.
  int dataType() const { return type_; }
  int dimCount() const { return dims_; }
  const int* sizes() const { return sizes_; }
  long long count() const { return count_; }
  // The header's own bytes, and the length of a complete file with this
  // header: those and count() elements.
  long long headerBytes() const { return header_bytes_; }
  long long fileBytes() const;

  // Decodes count() elements into out[0 .. count()) in storage order, as
  // doubles (the real parts of complex elements). Returns kOk, or kTruncated
  // when the file ends or fails early: the elements that arrived are written
  // (a partial last one with zeros for its missing bytes), zeros after them.
  // Only when status() is kOk; otherwise it returns status() and writes
  // nothing. Once: a second call returns kOutOfOrder and writes nothing.
  MdaStatus readElements(double* out);

 private:
  void readHeader();

  detail::FilePtr stream_;
  MdaStatus status_ = MdaStatus::kOk;
  int os_error_ = 0;
  const char* kind_ = nullptr;
  long long file_size_ = -1;
  int type_ = MDA_TYPE_COMPLEX;
  int dims_ = 0;
  int sizes_[MDA_MAX_DIMS] = {};
  long long count_ = 0;
  long long header_bytes_ = 0;
  bool elements_read_ = false;
};

// Writes one file from elements handed over in blocks: the header in the
// constructor, then writeElements() as often as needed, then close().
//
// The file is written whole or not at all: the bytes go to a new file beside
// the target, which close() renames over it once every element is written.
// Until then the path holds the old file as it was, so a reader sees the old
// file or the new one, never part of each; a write that fails leaves the old
// file and removes the new one. Of writers that replace one file at the same
// time, the last to close wins, each file whole. The new file keeps the old
// one's permission bits, a symbolic link is followed (the file it names is
// replaced), a file that may not be written is refused, and the folder must
// allow a new file in it. A device or a pipe with a reader is written in
// place; a FIFO with no reader, or a socket, is refused at once
// (kNotRegularFile). Mda::write, by contrast, empties and rewrites the file
// itself.
class MdaFileWriter {
 public:
  // Checks the type (kUnknownType), n in 1 .. MDA_MAX_DIMS and every size at
  // least 1 (kBadHeader) and the element count (kTooLarge) before the file
  // system is touched; then opens the new file (kCannotOpen: a directory, a
  // file that may not be written, a folder that cannot take the new file;
  // kNotRegularFile: a FIFO with no reader, a socket) and writes the typed
  // header. Trailing sizes of 1 are not written, and at least two sizes are,
  // as Mda::write does for an array of these sizes.
  MdaFileWriter(const char* path, int dataType, int n, const int* sizes);
  // Abandons the file if close() was not called: the target is as it was.
  ~MdaFileWriter();
  MdaFileWriter(const MdaFileWriter&) = delete;
  MdaFileWriter& operator=(const MdaFileWriter&) = delete;

  MdaStatus status() const { return status_; }
  // errno of the failed open, write, flush or close; 0 otherwise.
  int osError() const { return os_error_; }
  // For kNotRegularFile, what the target is ("a FIFO with no reader", "a
  // socket"); nullptr otherwise.
  const char* fileKind() const { return kind_; }
  long long count() const { return count_; }

  // Appends `count` elements in storage order, encoded as Mda::write does,
  // and returns status(). Elements past the header's count are not written
  // and fail the file. After close() nothing is written and the result is
  // kOutOfOrder, status() staying that of close().
  MdaStatus writeElements(const double* values, long long count);

  // Flushes and closes, and puts the file in place. kOk only when exactly
  // the header's count of elements was handed over and every write, the
  // flush, the close and the rename succeeded; otherwise kWriteFailed
  // (osError() 0 for a wrong count), or the status the writer already had,
  // and the target is as it was. A second call returns kOutOfOrder.
  MdaStatus close();

 private:
  std::unique_ptr<detail::FileReplacement> file_;
  bool closed_ = false;
  MdaStatus status_ = MdaStatus::kOk;
  int os_error_ = 0;
  const char* kind_ = nullptr;
  int type_ = MDA_TYPE_FLOAT32;
  long long count_ = 0;
  long long written_ = 0;
};

}  // namespace modesplit

#endif  // MODESPLIT_MDA_MDA_IO_H
