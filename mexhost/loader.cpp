// libmex: opening a module and calling its mexFunction.
#include <cxxabi.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "mexhost/call_error.h"
#include "mexhost/host.h"
#include "mexhost/shared_library.h"

namespace modesplit {
namespace mexhost {

namespace {

// "dir/modesplit.mexa64" -> "modesplit".
std::string function_name(const std::string& path) {
  const size_t slash = path.find_last_of(detail::kPathSeparators);
  std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
  // The first dot ends the name, so "a.b.mexa64" gives "a". A base that begins with a dot is kept
  // whole, which avoids an empty name.
  const size_t dot = base.find('.');
  if (dot != std::string::npos && dot > 0) base.resize(dot);
  return base;
}

}  // namespace

std::unique_ptr<Module> Module::open(const std::string& path, std::string* error) {
  void* handle = detail::open_library(path, error);
  if (handle == nullptr) return nullptr;
  void* entry = detail::library_function(handle, "mexFunction");
  if (entry == nullptr) {
    *error = path + ": not a MEX module (it exports no mexFunction)";
    // No Module owns the handle yet, so it has to be closed by hand here; from the construction
    // below on, the destructor does it.
    detail::close_library(handle);
    return nullptr;
  }
  return std::unique_ptr<Module>(
      new Module(handle, reinterpret_cast<mexFunction_t>(entry), function_name(path)));
}

Module::Module(void* handle, mexFunction_t entry, std::string name)
    : handle_(handle), entry_(entry), name_(std::move(name)) {}

Module::~Module() {
  detail::close_library(handle_);
}

CallResult Module::call(int nlhs, const std::vector<const mxArray*>& inputs) const {
  CallResult result;
  // There is always room for slot 0: a module may fill it even when no
  // output was asked for.
  const size_t slots = nlhs > 1 ? static_cast<size_t>(nlhs) : 1;
  // Null marks a slot as unassigned, which the loop after the call relies on.
  std::vector<mxArray*> plhs(slots, nullptr);
  // mexFunction takes a pointer to non-const slots, which the const `inputs` cannot give. The copy
  // holds the same array pointers, so no array is duplicated.
  std::vector<const mxArray*> prhs(inputs);

  CallScope scope;  // destroys whatever the call created and did not return
  try {
    entry_(nlhs, plhs.data(), static_cast<int>(prhs.size()), prhs.data());
    result.warnings = detail::take_call_warnings();
  } catch (const detail::CallError& e) {
    result.identifier = e.identifier();
    result.message = e.message();
    result.warnings = detail::take_call_warnings();
    return result;
  } catch (abi::__forced_unwind&) {
    throw;  // thread cancellation must go on unwinding
  } catch (...) {
    result.message = name_ + ": an exception escaped mexFunction";
    return result;
  }

  // With nlhs 0, an empty slot 0 passes as a null output (0 < 0 is false); with nlhs 2, an empty
  // slot 1 fails as "output 2".
  for (size_t k = 0; k < slots; k++) {
    if (plhs[k] == nullptr) {
      if (static_cast<int>(k) < nlhs) {
        result.message = name_ + ": output " + std::to_string(k + 1) + " was not assigned";
        result.outputs.clear();
        return result;
      }
      result.outputs.emplace_back();
      continue;
    }
    // An array placed in two slots is released for the first only; the second release gives null
    // and fails the call.
    ArrayPtr output = scope.release(plhs[k]);
    if (output == nullptr) {
      result.message =
          name_ + ": output " + std::to_string(k + 1) + " is not an array created by the call";
      // Outputs already taken from the scope are destroyed here, so a failed result carries none.
      result.outputs.clear();
      return result;
    }
    result.outputs.push_back(std::move(output));
  }
  result.ok = true;
  return result;
}

}  // namespace mexhost
}  // namespace modesplit
