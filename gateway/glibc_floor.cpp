// Linked into every MEX module, so that a module built on a new system still
// loads with the C library of an old one (glibc 2.17 and later; a test of the
// module's symbol table keeps it so).
//
// The C++ runtime's inline reference counting (shared strings of its
// exceptions, locales, shared pointers) asks the C library whether the
// process is still single-threaded, through the flag __libc_single_threaded,
// which glibc added in version 2.32; the statically linked runtime and the
// module's own code would bind to it, and the module would not load on any
// older glibc. This hidden definition binds every such use within the
// module instead. It stays 0, "not known to be single-threaded", so that the
// runtime always takes its atomic path, as it does on a glibc that lacks the
// flag: always correct, whatever threads the host runs.
//
// The file status calls stat and fstat (which the Mda reader and writer make
// to tell a regular file from a FIFO or a directory) are functions of glibc
// only from version 2.33; before, its headers made them calls of __xstat and
// __fxstat with the version of struct stat, which every later glibc still
// exports. These hidden definitions make the module's calls those.
#include <sys/stat.h>

extern "C" {
__attribute__((visibility("hidden"))) char __libc_single_threaded = 0;

// glibc's _STAT_VER_LINUX: the struct stat of the x86-64 headers.
constexpr int kStatVersion = 1;
int __xstat(int version, const char* path, struct stat* buf);
int __fxstat(int version, int fd, struct stat* buf);

__attribute__((visibility("hidden"))) int stat(const char* path, struct stat* buf) noexcept {
  return __xstat(kStatVersion, path, buf);
}
__attribute__((visibility("hidden"))) int fstat(int fd, struct stat* buf) noexcept {
  return __fxstat(kStatVersion, fd, buf);
}
}
