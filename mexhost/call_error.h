// How the host ends a module's call early: the error calls throw a CallError,
// which unwinds the module's frames back to Module::call and is caught there.
//
// Unwinding (rather than a long jump) runs the destructors of whatever the
// frames in between hold, works on every thread independently, and is what
// the sanitizers understand; it needs only that the module has unwind tables
// (the default for C and C++ on this platform) and shares the system's
// unwinder (a dynamically linked libgcc_s). CallError deliberately derives
// from nothing: a module's `catch (const std::exception&)` cannot swallow it.
#ifndef MODESPLIT_MEXHOST_CALL_ERROR_H
#define MODESPLIT_MEXHOST_CALL_ERROR_H

#include <string>
#include <utility>
#include <vector>

#include "mexhost/mex_abi.h"

namespace modesplit {
namespace mexhost {
namespace detail {

class MODESPLIT_MEXHOST_API CallError {
 public:
  CallError(std::string identifier, std::string message);
  virtual ~CallError();  // out of line: one type identity, in libmx
  const std::string& identifier() const { return identifier_; }
  const std::string& message() const { return message_; }

 private:
  std::string identifier_;
  std::string message_;
};

// Ends the current call with the error. Only meaningful while a module runs
// under Module::call; never returns.
[[noreturn]] MODESPLIT_MEXHOST_API void raise_call_error(std::string identifier,
                                                         std::string message);

// Keeps a warning with the current call (nothing outside a call).
MODESPLIT_MEXHOST_API void note_call_warning(std::string identifier, std::string message);

// The warnings the current call gave so far, taken from it.
MODESPLIT_MEXHOST_API std::vector<std::pair<std::string, std::string>> take_call_warnings();

// True while a CallScope is current on this thread, i.e. inside a call.
MODESPLIT_MEXHOST_API bool in_call();

}  // namespace detail
}  // namespace mexhost
}  // namespace modesplit

#endif  // MODESPLIT_MEXHOST_CALL_ERROR_H
