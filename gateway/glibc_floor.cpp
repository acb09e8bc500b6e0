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
extern "C" {
__attribute__((visibility("hidden"))) char __libc_single_threaded = 0;
}
