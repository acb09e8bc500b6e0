// A module that breaks each rule of the symbol audit once, so that the audit
// test shows it catches every one: it exports a second function and an
// unversioned mexFunction, calls an mx function the gateways never use,
// needs C library symbols and runtime symbols of versions above the
// ceilings, and is linked with its own copy of the unwinder.
#include <cmath>
#include <cstddef>

extern "C" size_t mxGetN(const void* array);

// glibc 2.32's flag, which the C++ runtime's inline reference counting reads.
extern "C" char __libc_single_threaded;

// Runtime functions of newer versions, reached by their symbol names.
void newer_runtime_function() __asm__("_ZSt28__throw_bad_array_new_lengthv");
void newer_abi_function(void* self) __asm__("_ZNSt15__exception_ptr13exception_ptr9_M_addrefEv");

namespace {
struct Pending {
  ~Pending();
};
Pending::~Pending() {
  newer_abi_function(nullptr);
}
}  // namespace

extern "C" __attribute__((visibility("default"))) void mexFunction(int nlhs, void** plhs, int nrhs,
                                                                   const void** prhs) {
  if (nlhs < 0 && nrhs < 0) {
    Pending pending;  // a cleanup: the unwinder is needed
    // pow of glibc 2.29, the version that a module built here binds to.
    const double power = std::pow(static_cast<double>(nlhs), static_cast<double>(nrhs));
    plhs[0] = reinterpret_cast<void*>(mxGetN(prhs[0]) + __libc_single_threaded +
                                      static_cast<size_t>(power));
    newer_runtime_function();
  }
}

extern "C" __attribute__((visibility("default"))) int bad_module_extra() {
  return 1;
}
