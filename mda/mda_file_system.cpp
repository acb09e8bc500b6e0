#include "mda/mda_file_system.h"

#include <fcntl.h>
#include <sys/stat.h>

#if defined(_WIN32)
#include <io.h>
#include <process.h>
#include <windows.h>
#else
#include <unistd.h>
#include <climits>
#endif

#include <atomic>
#include <cerrno>
#include <new>
#include <string>

namespace modesplit {
namespace detail {

namespace {

const char* file_kind(unsigned mode) {
  if (S_ISDIR(mode)) return "a directory";
  if (S_ISFIFO(mode)) return "a FIFO";
  if (S_ISCHR(mode)) return "a character device";
  if (S_ISBLK(mode)) return "a block device";
#if defined(S_ISSOCK)
  if (S_ISSOCK(mode)) return "a socket";
#endif
  return "of an unknown kind";
}

// The errno of the last call when it set one, EIO otherwise: a stream may
// fail (a write error kept from before) without a fresh errno.
int last_error() {
  return errno != 0 ? errno : EIO;
}

bool is_separator(char c) {
#if defined(_WIN32)
  return c == '/' || c == '\\' || c == ':';
#else
  return c == '/';
#endif
}

// The folder part of a path, up to and including its last separator ("" for
// a name in the current folder).
std::string folder_of(const std::string& path) {
  size_t end = path.size();
  while (end > 0 && !is_separator(path[end - 1]))
    end--;
  return path.substr(0, end);
}

// Names for temporaries that no other writer of this process takes at the
// same time; the process id keeps processes apart, and O_EXCL anything else.
std::atomic<unsigned long> temporary_counter{0};

// A name too long for the folder would fail the temporary alone; the part of
// the target's name kept in it is short enough for any file system.
constexpr size_t kNameKept = 200;

std::string temporary_name(const std::string& target) {
  const std::string folder = folder_of(target);
  const std::string name = target.substr(folder.size(), kNameKept);
#if defined(_WIN32)
  const long pid = _getpid();
#else
  const long pid = static_cast<long>(getpid());
#endif
  return folder + "." + name + "." + std::to_string(pid) + "-" +
         std::to_string(temporary_counter.fetch_add(1)) + ".tmp";
}

// Attempts at a free temporary name before giving up with EEXIST.
constexpr int kNameAttempts = 100;

#if !defined(_WIN32)

// Symbolic links followed before the chain counts as a loop, as the system's
// own limit does.
constexpr int kMaxLinks = 40;

// The file a path names once its symbolic links are followed: the path itself
// when it is no link. A link that leads nowhere gives the path it names,
// which is then created, as opening the link for writing would do.
std::string follow_links(std::string path) {
  char target[PATH_MAX];
  for (int hop = 0; hop < kMaxLinks; hop++) {
    // Fails (EINVAL) for anything but a link, and for a missing file.
    const ssize_t n = readlink(path.c_str(), target, sizeof target);
    if (n <= 0 || static_cast<size_t>(n) >= sizeof target) return path;
    const std::string to(target, static_cast<size_t>(n));
    path = to[0] == '/' ? to : folder_of(path) + to;
  }
  return path;  // still a link: stat() then reports the loop
}

#endif

}  // namespace

#if defined(_WIN32)

ReadableFile open_regular_file(const char* path) {
  ReadableFile file;
  const int fd = _open(path, _O_RDONLY | _O_BINARY);
  if (fd < 0) {
    file.os_error = errno;
    return file;
  }
  struct _stat64 st;
  if (_fstat64(fd, &st) != 0) {
    file.os_error = errno;
    _close(fd);
    return file;
  }
  if (!S_ISREG(st.st_mode)) {
    file.kind = file_kind(st.st_mode);
    _close(fd);
    return file;
  }
  std::FILE* stream = _fdopen(fd, "rb");
  if (stream == nullptr) {
    file.os_error = errno;
    _close(fd);
    return file;
  }
  file.stream.reset(stream);
  file.size = st.st_size;
  return file;
}

long long bytes_left(std::FILE* stream) {
  struct _stat64 st;
  if (_fstat64(_fileno(stream), &st) != 0 || !S_ISREG(st.st_mode)) return -1;
  const long long at = _ftelli64(stream);
  return at < 0 ? -1 : (st.st_size > at ? st.st_size - at : 0);
}

#else

ReadableFile open_regular_file(const char* path) {
  ReadableFile file;
  // O_NONBLOCK: a FIFO without a writer, or a device, would otherwise keep
  // the open waiting, uninterruptibly for some hosts.
  const int fd = open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    file.os_error = errno;
    return file;
  }
  struct stat st;
  if (fstat(fd, &st) != 0) {
    file.os_error = errno;
    close(fd);
    return file;
  }
  if (!S_ISREG(st.st_mode)) {
    file.kind = file_kind(st.st_mode);
    close(fd);
    return file;
  }
  // A regular file never blocks; reads then behave as on any stream.
  const int flags = fcntl(fd, F_GETFL);
  if (flags >= 0) fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
  std::FILE* stream = fdopen(fd, "rb");
  if (stream == nullptr) {
    file.os_error = errno;
    close(fd);
    return file;
  }
  file.stream.reset(stream);
  file.size = static_cast<long long>(st.st_size);
  return file;
}

long long bytes_left(std::FILE* stream) {
  struct stat st;
  if (fstat(fileno(stream), &st) != 0 || !S_ISREG(st.st_mode)) return -1;
  const long long at = static_cast<long long>(ftello(stream));
  const long long size = static_cast<long long>(st.st_size);
  return at < 0 ? -1 : (size > at ? size - at : 0);
}

#endif

FileReplacement::FileReplacement(const char* path) {
  try {
    open_stream(path);
  } catch (const std::bad_alloc&) {
    // The names could not be made; nothing of the new file is left.
    abandon();
    os_error_ = ENOMEM;
  }
}

void FileReplacement::open_stream(const char* path) {
  if (*path == '\0') {
    os_error_ = ENOENT;
    return;
  }
  target_ = path;
  if (folder_of(target_).size() == target_.size()) {
    os_error_ = EISDIR;
    return;
  }
#if defined(_WIN32)
  struct _stat64 st;
  const bool exists = _stat64(path, &st) == 0;
  if (!exists && errno != ENOENT) {
    os_error_ = errno;
    return;
  }
  if (exists && S_ISDIR(st.st_mode)) {
    os_error_ = EISDIR;
    return;
  }
  if (exists && !S_ISREG(st.st_mode)) {
    // A device (NUL, CON): written in place.
    errno = 0;
    stream_.reset(std::fopen(path, "wb"));
    if (!stream_) os_error_ = last_error();
    return;
  }
  // A file that may not be written is not replaced either, though its
  // folder would allow it.
  if (exists && (st.st_mode & _S_IWRITE) == 0) {
    os_error_ = EACCES;
    return;
  }
#else
  // What the path names is decided once, from the file opened here: a second
  // look at the path could find another writer's file renamed over it in
  // between. Opening without truncating changes nothing in a regular file,
  // and refuses one that may not be written, though its folder would allow
  // its replacement; O_NONBLOCK keeps a FIFO without a reader, or a device,
  // from holding the open.
  struct stat st;
  const int opened = open(path, O_WRONLY | O_NONBLOCK | O_CLOEXEC);
  const bool exists = opened >= 0;
  if (!exists) {
    if (errno == ENXIO && stat(path, &st) == 0 && (S_ISFIFO(st.st_mode) || S_ISSOCK(st.st_mode))) {
      kind_ = S_ISFIFO(st.st_mode) ? "a FIFO with no reader" : "a socket";
      return;
    }
    if (errno != ENOENT) {
      os_error_ = errno;
      return;
    }
  } else if (fstat(opened, &st) != 0) {
    os_error_ = errno;
    close(opened);
    return;
  }
  // The name of the file behind the links, which the new file replaces; a
  // link that leads nowhere gives the name it would create.
  target_ = follow_links(path);
  // A device (/dev/null) or a pipe with a reader (behind /dev/stdout, say)
  // cannot be replaced, nor can a regular file that no name leads to (a
  // deleted one, open in /proc/self/fd): each is written in place, through
  // what was opened. A file that lost its name while this one opened it lost
  // it to another writer's rename, and is replaced as any other: emptying it
  // would tear it under a reader that has it open.
  struct stat named;
  const bool nameless =
      exists && S_ISREG(st.st_mode) && st.st_nlink == 0 && stat(target_.c_str(), &named) != 0;
  if (exists && (!S_ISREG(st.st_mode) || nameless)) {
    target_ = path;
    errno = 0;
    const int flags = fcntl(opened, F_GETFL);
    std::FILE* stream = nullptr;
    if (flags >= 0 && fcntl(opened, F_SETFL, flags & ~O_NONBLOCK) == 0 &&
        (!nameless || ftruncate(opened, 0) == 0))
      stream = fdopen(opened, "wb");
    if (stream == nullptr) {
      os_error_ = last_error();
      close(opened);
      return;
    }
    stream_.reset(stream);
    return;
  }
  if (exists) close(opened);
#endif

  int fd = -1;
  for (int attempt = 0; attempt < kNameAttempts && fd < 0; attempt++) {
    temporary_ = temporary_name(target_);
#if defined(_WIN32)
    fd =
        _open(temporary_.c_str(), _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY, _S_IREAD | _S_IWRITE);
#else
    // A new file gets the bits the umask leaves of 0666, as fopen gives
    // them; a replacement the old file's, set below.
    fd = open(temporary_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, exists ? 0600 : 0666);
#endif
    if (fd < 0 && errno != EEXIST) break;
  }
  if (fd < 0) {
    os_error_ = errno;
    temporary_.clear();
    return;
  }
#if defined(_WIN32)
  std::FILE* stream = _fdopen(fd, "wb");
#else
  if (exists) {
    // The owner and group as before where the process may set them (root
    // may; others keep their own), then the bits, which a change of owner
    // would clear of set-user-ID.
    if (fchown(fd, st.st_uid, st.st_gid) != 0) {
      // Failing that too, the new file is the process's, as any new file.
      const int group_kept = fchown(fd, static_cast<uid_t>(-1), st.st_gid);
      static_cast<void>(group_kept);
    }
    if (fchmod(fd, st.st_mode & 07777) != 0) {
      os_error_ = errno;
      close(fd);
      abandon();
      return;
    }
  }
  std::FILE* stream = fdopen(fd, "wb");
#endif
  if (stream == nullptr) {
    os_error_ = errno;
#if defined(_WIN32)
    _close(fd);
#else
    close(fd);
#endif
    abandon();
    return;
  }
  stream_.reset(stream);
}

FileReplacement::~FileReplacement() {
  abandon();
}

int FileReplacement::commit() {
  if (!stream_) return os_error_ != 0 ? os_error_ : EBADF;
  // A full device often shows only when the last buffer is flushed.
  errno = 0;
  int error = 0;
  if (std::fflush(stream_.get()) != 0 || std::ferror(stream_.get())) error = last_error();
  errno = 0;
  if (std::fclose(stream_.release()) != 0 && error == 0) error = last_error();
  if (error == 0 && !temporary_.empty()) {
#if defined(_WIN32)
    if (!MoveFileExA(temporary_.c_str(), target_.c_str(), MOVEFILE_REPLACE_EXISTING)) {
      const DWORD code = GetLastError();
      error = code == ERROR_ACCESS_DENIED || code == ERROR_SHARING_VIOLATION ? EACCES
              : code == ERROR_PATH_NOT_FOUND || code == ERROR_FILE_NOT_FOUND ? ENOENT
                                                                             : EIO;
    }
#else
    if (std::rename(temporary_.c_str(), target_.c_str()) != 0) error = last_error();
#endif
  }
  if (error == 0) temporary_.clear();
  abandon();
  return error;
}

void FileReplacement::abandon() {
  stream_.reset();
  if (!temporary_.empty()) std::remove(temporary_.c_str());
  temporary_.clear();
}

}  // namespace detail
}  // namespace modesplit
