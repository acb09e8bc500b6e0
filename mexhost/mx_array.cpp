// libmx: the host's arrays and the call scopes that own what a module creates.
#include <algorithm>
#include <cstring>
#include <limits>
#include <memory>
#include <new>
#include <utility>
#include <vector>

#include "mexhost/call_error.h"
#include "mexhost/host.h"
#include "mexhost/mex_abi.h"

struct mxArray_tag {
  mxClassID class_id = mxUNKNOWN_CLASS;
  std::vector<int> dims;
  bool sparse = false;
  bool complex = false;
  // Elements held in `real` (and `imag` when complex): all of them for a full
  // array, room for nzmax stored values for a sparse one. The buffers are
  // exactly this long so that a read past them is a real overrun.
  size_t stored = 0;
  std::unique_ptr<unsigned char[]> real;
  std::unique_ptr<unsigned char[]> imag;
};

namespace modesplit {
namespace mexhost {

namespace {

thread_local CallScope* current_scope = nullptr;

size_t element_bytes(mxClassID class_id) {
  switch (class_id) {
    case mxDOUBLE_CLASS:
    case mxINT64_CLASS:
    case mxUINT64_CLASS:
      return 8;
    case mxSINGLE_CLASS:
    case mxINT32_CLASS:
    case mxUINT32_CLASS:
      return 4;
    case mxINT16_CLASS:
    case mxUINT16_CLASS:
    case mxCHAR_CLASS:
      return 2;
    case mxINT8_CLASS:
    case mxUINT8_CLASS:
    case mxLOGICAL_CLASS:
      return 1;
    default:
      return 0;
  }
}

bool is_numeric(mxClassID class_id) {
  return class_id >= mxDOUBLE_CLASS && class_id <= mxUINT64_CLASS;
}

// Zero-filled buffer of `count` elements of `bytes` each; null when empty.
std::unique_ptr<unsigned char[]> zeroed(size_t count, size_t bytes) {
  if (count == 0) return nullptr;
  if (count > std::numeric_limits<size_t>::max() / bytes) throw std::bad_alloc();
  return std::unique_ptr<unsigned char[]>(new unsigned char[count * bytes]());
}

}  // namespace

// The only code that touches a scope's list besides the scope itself.
struct ScopeAccess {
  static void adopt(mxArray* array) {
    if (current_scope != nullptr) current_scope->owned_.push_back(array);
  }
  static void forget(mxArray* array) {
    for (CallScope* s = current_scope; s != nullptr; s = s->enclosing_) {
      auto it = std::find(s->owned_.begin(), s->owned_.end(), array);
      if (it != s->owned_.end()) {
        s->owned_.erase(it);
        return;
      }
    }
  }
};

CallScope::CallScope() : enclosing_(current_scope) {
  current_scope = this;
}

CallScope::~CallScope() {
  current_scope = enclosing_;
  for (mxArray* array : owned_)
    delete array;
}

ArrayPtr CallScope::release(mxArray* array) {
  auto it = std::find(owned_.begin(), owned_.end(), array);
  if (array == nullptr || it == owned_.end()) return nullptr;
  owned_.erase(it);
  return ArrayPtr(array);
}

namespace detail {

CallError::CallError(std::string identifier, std::string message)
    : identifier_(std::move(identifier)), message_(std::move(message)) {}

CallError::~CallError() = default;

void raise_call_error(std::string identifier, std::string message) {
  throw CallError(std::move(identifier), std::move(message));
}

bool in_call() {
  return current_scope != nullptr;
}

}  // namespace detail

namespace {

// Builds and registers an array. Inside a call, exhausted memory ends the
// call as an error, the way every mx call reports it; outside one the
// std::bad_alloc reaches the host program.
mxArray* make_array(mxClassID class_id, int ndim, const int* dims, bool complex, bool sparse,
                    size_t sparse_room) {
  try {
    auto array = std::make_unique<mxArray_tag>();
    array->class_id = class_id;
    array->sparse = sparse;
    array->complex = complex;
    array->dims.assign(dims, dims + std::max(ndim, 0));
    while (array->dims.size() < 2)
      array->dims.push_back(1);
    while (array->dims.size() > 2 && array->dims.back() == 1)
      array->dims.pop_back();
    size_t count = 1;
    for (const int d : array->dims) {
      if (d < 0) return nullptr;
      if (d != 0 && count > std::numeric_limits<size_t>::max() / static_cast<size_t>(d))
        throw std::bad_alloc();
      count *= static_cast<size_t>(d);
    }
    array->stored = sparse ? sparse_room : count;
    const size_t bytes = element_bytes(class_id);
    array->real = zeroed(array->stored, bytes);
    if (complex) array->imag = zeroed(array->stored, bytes);
    mxArray* raw = array.get();
    ScopeAccess::adopt(raw);
    array.release();
    return raw;
  } catch (const std::bad_alloc&) {
    if (detail::in_call()) detail::raise_call_error("", "Out of memory.");
    throw;
  }
}

}  // namespace
}  // namespace mexhost
}  // namespace modesplit

using modesplit::mexhost::make_array;

extern "C" {

mxArray* mxCreateNumericArray_700(int ndim, const int* dims, mxClassID class_id,
                                  mxComplexity flag) {
  if (!modesplit::mexhost::is_numeric(class_id)) return nullptr;
  return make_array(class_id, ndim, dims, flag == mxCOMPLEX, false, 0);
}

mxArray* mxCreateLogicalArray_700(int ndim, const int* dims) {
  return make_array(mxLOGICAL_CLASS, ndim, dims, false, false, 0);
}

mxArray* mxCreateCharArray_700(int ndim, const int* dims) {
  return make_array(mxCHAR_CLASS, ndim, dims, false, false, 0);
}

mxArray* mxCreateSparse_700(int m, int n, int nzmax, mxComplexity flag) {
  const int dims[2] = {m, n};
  const size_t room = nzmax < 1 ? 1 : static_cast<size_t>(nzmax);
  return make_array(mxDOUBLE_CLASS, 2, dims, flag == mxCOMPLEX, true, room);
}

void mxDestroyArray(mxArray* array) {
  if (array == nullptr) return;
  modesplit::mexhost::ScopeAccess::forget(array);
  delete array;
}

int mxGetNumberOfDimensions_700(const mxArray* array) {
  return static_cast<int>(array->dims.size());
}

const int* mxGetDimensions_700(const mxArray* array) {
  return array->dims.data();
}

size_t mxGetNumberOfElements(const mxArray* array) {
  size_t count = 1;
  for (const int d : array->dims)
    count *= static_cast<size_t>(d);
  return count;
}

mxClassID mxGetClassID(const mxArray* array) {
  return array->class_id;
}

bool mxIsComplex(const mxArray* array) {
  return array->complex;
}

bool mxIsSparse(const mxArray* array) {
  return array->sparse;
}

void* mxGetData(const mxArray* array) {
  return array->real.get();
}

void* mxGetImagData(const mxArray* array) {
  return array->imag.get();
}

double* mxGetPr(const mxArray* array) {
  return static_cast<double*>(mxGetData(array));
}

double* mxGetPi(const mxArray* array) {
  return static_cast<double*>(mxGetImagData(array));
}

}  // extern "C"
