// How the front-end reader and writer (mda_io.h) meet the file system: a file
// is opened for reading only once it is known to be a regular file, and a
// file is written beside its target and put in its place whole. Internal to
// the library; the POSIX and the Windows forms live in mda_file_system.cpp.
//
// Nothing here prints, throws or blocks on a FIFO or a device.
#ifndef MODESPLIT_MDA_MDA_FILE_SYSTEM_H
#define MODESPLIT_MDA_MDA_FILE_SYSTEM_H

#include <cstdio>
#include <string>

#include "mda/mda_io.h"

namespace modesplit {
namespace detail {

// A file opened for reading, or why it was not.
struct ReadableFile {
  FilePtr stream;              // null when refused
  int os_error = 0;            // errno of a failed open or examination
  const char* kind = nullptr;  // set when the file is not a regular one
  long long size = -1;         // the length of the regular file
};

// Opens `path` for reading without waiting for a writer or a device, then
// keeps it only when it is a regular file: a FIFO, a directory or a device
// gives a null stream and its kind ("a FIFO", "a directory", ...).
ReadableFile open_regular_file(const char* path);

// The bytes from the stream's position to the end of its file, or -1 when the
// stream is not a regular file or its position is not known (a pipe).
long long bytes_left(std::FILE* stream);

// One file written as a whole. Where `path` names a regular file or nothing,
// the bytes go to a new file in the same folder, which commit() renames over
// the target: until then the target is as it was, and a reader at any moment
// sees the old file or the new one, never a mixture; of writers that replace
// one file at the same time, the last rename wins. What the path names is
// decided once, from the file the constructor opens. A symbolic link is
// followed, so that the file it names is replaced and the link stays. The new
// file takes the owner where the process may set it, and the permission bits,
// set-user-ID, set-group-ID and sticky ones included, of the one it replaces
// (a new one those that the process's umask leaves). A device (/dev/null)
// or a pipe with a reader (behind /dev/stdout, say) cannot be replaced and is
// written in place, as is a regular file that no name leads to (a deleted
// one, open in /proc/self/fd). A FIFO with no reader, or a socket, is
// refused at once rather than waited on.
class FileReplacement {
 public:
  // Opens the stream; on failure stream() is null and either fileKind() says
  // what the target is ("a FIFO with no reader", "a socket") or osError()
  // says why: a directory gives EISDIR, a target that exists and may not be
  // written EACCES, a folder that cannot take the new file the error of its
  // creation, and memory that runs out for the names ENOMEM.
  explicit FileReplacement(const char* path);
  // Abandons the file if commit() was not called: the temporary is removed.
  ~FileReplacement();
  FileReplacement(const FileReplacement&) = delete;
  FileReplacement& operator=(const FileReplacement&) = delete;

  std::FILE* stream() const { return stream_.get(); }
  int osError() const { return os_error_; }
  const char* fileKind() const { return kind_; }

  // Flushes and closes the stream and puts the file in place: 0, or the errno
  // of the flush, the close or the rename, after which the target is as it
  // was and the temporary is gone.
  int commit();
  // Closes the stream and removes the temporary; the target is as it was.
  void abandon();

 private:
  void open_stream(const char* path);

  FilePtr stream_;
  int os_error_ = 0;
  const char* kind_ = nullptr;  // static text, for a FIFO with no reader or a socket
  std::string target_;          // the file that commit() replaces
  std::string temporary_;       // empty when the target is written in place
};

}  // namespace detail
}  // namespace modesplit

#endif  // MODESPLIT_MDA_MDA_FILE_SYSTEM_H
