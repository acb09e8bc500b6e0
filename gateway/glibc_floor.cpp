// Linked into every MEX module and the Python extension, which carry their
// C++ runtime, so that a module built on a new system still loads with the C
// library of an old one (glibc 2.17 and later; the module audit,
// tools/module_audit, keeps it so).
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

// The p-values take exp and log, and the simulated null runs on threads.
// glibc 2.29 gave exp and log new versions (the old ones wrap the same code
// in the old error handling, which no call here reaches: the arguments are
// finite and positive), and 2.34 moved the thread calls into the C library
// under new versions. A module bound to those would not load on an older
// glibc, so the link (cmake/ModesplitMex.cmake) sends every call of these
// functions, the static C++ runtime's included, to the __wrap_ functions
// below, which call the versions that every x86-64 glibc has (the thread
// calls are then found in the thread library that a host's process loads).
#if defined(__x86_64__) && defined(__linux__)
#include <pthread.h>

#include <cmath>

__asm__(".symver exp, exp@GLIBC_2.2.5");
__asm__(".symver log, log@GLIBC_2.2.5");
__asm__(".symver pthread_create, pthread_create@GLIBC_2.2.5");
__asm__(".symver pthread_join, pthread_join@GLIBC_2.2.5");

extern "C" {
__attribute__((visibility("hidden"))) double __wrap_exp(double x) {
  return exp(x);
}
__attribute__((visibility("hidden"))) double __wrap_log(double x) {
  return log(x);
}
__attribute__((visibility("hidden"))) int __wrap_pthread_create(pthread_t* thread,
                                                                const pthread_attr_t* attr,
                                                                void* (*start)(void*), void* arg) {
  return pthread_create(thread, attr, start, arg);
}
__attribute__((visibility("hidden"))) int __wrap_pthread_join(pthread_t thread, void** result) {
  return pthread_join(thread, result);
}
}
#endif
