// The host side of our own MEX host: owning handles to host arrays, the call
// scope that owns what a module creates, and the loader that opens a module
// by path and calls its mexFunction the way the interactive host would.
//
// A call (`Module::call`) runs mexFunction on the caller's thread. Every array
// that mx calls create during it belongs to the call: the ones the module puts
// in its output slots are handed back to the caller, all others are destroyed
// when the call ends, on success and on error alike; host memory handed out
// during the call (mxArrayToString) is released then too. The error calls of
// libmex (mexErrMsgTxt, mexErrMsgIdAndTxt) never return to the module: they
// unwind the module's frames back to `Module::call`, which reports the error
// in its result. A module must therefore hold nothing that needs cleaning up
// when it raises an error, and must let no exception of its own escape
// mexFunction (the host reports one that does as an error of the call).
//
// Thread safety: calls may run at the same time on separate threads, on the
// same or separate modules, as long as each thread uses arrays of its own
// (inputs are only read, so threads may also share input arrays).
#ifndef MODESPLIT_MEXHOST_HOST_H
#define MODESPLIT_MEXHOST_HOST_H

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "mexhost/mex_abi.h"

namespace modesplit {
namespace mexhost {

struct ArrayDeleter {
  void operator()(mxArray* array) const { mxDestroyArray(array); }
};
// Sole owner of a host array.
using ArrayPtr = std::unique_ptr<mxArray, ArrayDeleter>;

// A real, full rows x cols array of `class_id` (a class of mexhost/mx_classes.h)
// that takes over `data`: exactly rows * cols elements of the class, in
// column-major order, from std::malloc or std::realloc (null for no elements).
// For the host program's own arrays: the array is the caller's, never a
// call's. Null, with `data` released, for another class, a negative size or
// data that does not match the size; std::bad_alloc, with `data` released,
// when memory runs out.
MODESPLIT_MEXHOST_API ArrayPtr adopt_array(mxClassID class_id, int rows, int cols, void* data);

// While a scope is current on a thread, the arrays that mx calls create on
// that thread, and the host memory they hand out, belong to it; scopes nest.
// Destroying the scope destroys every array and releases every block it
// still owns.
class MODESPLIT_MEXHOST_API CallScope {
 public:
  CallScope();
  ~CallScope();
  CallScope(const CallScope&) = delete;
  CallScope& operator=(const CallScope&) = delete;

  // Moves `array` out of the scope to the caller; null if the scope does not
  // own it (it was not created during the call, or already released).
  ArrayPtr release(mxArray* array);

 private:
  friend struct ScopeAccess;
  std::vector<mxArray*> owned_;
  std::vector<void*> memory_;
  std::vector<std::pair<std::string, std::string>> warnings_;  // identifier, message
  CallScope* enclosing_;
};

// The message (with no identifier) of a call that ran out of memory, as the
// host's own calls raise it and the gateways word it too.
inline constexpr char kOutOfMemoryMessage[] = "Out of memory.";

// What one call of a module gave back.
struct CallResult {
  bool ok = false;
  // On success: the output slots, max(nlhs, 1) of them; slot 0 may be null
  // when 0 outputs were asked for and the module left it empty.
  std::vector<ArrayPtr> outputs;
  // On failure: the identifier (empty for mexErrMsgTxt) and the message.
  std::string identifier;
  std::string message;
  // The warnings the call gave, in order, identifier and message: on success
  // and on failure alike.
  std::vector<std::pair<std::string, std::string>> warnings;
};

class MODESPLIT_MEXHOST_API Module {
 public:
  // Opens the module at `path` (a file path, never searched for) and finds
  // its mexFunction. Null on failure, with the reason in *error.
  static std::unique_ptr<Module> open(const std::string& path, std::string* error);
  ~Module();
  Module(const Module&) = delete;
  Module& operator=(const Module&) = delete;

  // Calls mexFunction with `nlhs` requested outputs and the given inputs,
  // which stay owned by the caller and are only read.
  CallResult call(int nlhs, const std::vector<const mxArray*>& inputs) const;

  // The function name that the module file gives (its base name without the
  // extension): "modesplit" for ".../modesplit.mexa64".
  const std::string& name() const { return name_; }

 private:
  Module(void* handle, mexFunction_t entry, std::string name);
  void* handle_;
  mexFunction_t entry_;
  std::string name_;
};

}  // namespace mexhost
}  // namespace modesplit

#endif  // MODESPLIT_MEXHOST_HOST_H
