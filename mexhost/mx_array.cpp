// libmx: the host's arrays and the call scopes that own what a module creates.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "mexhost/call_error.h"
#include "mexhost/host.h"
#include "mexhost/mex_abi.h"
#include "mexhost/mx_classes.h"

struct mxArray_tag {
  mxClassID class_id = mxUNKNOWN_CLASS;
  std::vector<int> dims;
  bool sparse = false;
  bool complex = false;
  // Elements held in `real` (and `imag` when complex): all of them for a full
  // array, room for nzmax stored values for a sparse one. The buffers are
  // exactly this long so that a read past them is a real overrun.
  size_t stored = 0;
  struct Free {
    void operator()(unsigned char* data) const { std::free(data); }
  };
  std::unique_ptr<unsigned char, Free> real;
  std::unique_ptr<unsigned char, Free> imag;
  // A struct's field names, and its values: element k's value of field f at
  // k * names.size() + f, each owned by the struct (null: no value).
  std::vector<std::string> field_names;
  std::vector<std::unique_ptr<mxArray_tag>> field_values;
};

namespace modesplit {
namespace mexhost {

namespace {

thread_local CallScope* current_scope = nullptr;

// Zero-filled buffer of `count` elements of `bytes` each; null when empty.
// calloc: a large array costs no memory until its pages are written, as a
// module that fills its result touches each page once only.
std::unique_ptr<unsigned char, mxArray_tag::Free> zeroed(size_t count, size_t bytes) {
  if (count == 0) return nullptr;
  void* data = std::calloc(count, bytes);
  if (data == nullptr) throw std::bad_alloc();
  return std::unique_ptr<unsigned char, mxArray_tag::Free>(static_cast<unsigned char*>(data));
}

}  // namespace

// The only code that touches a scope's list besides the scope itself.
struct ScopeAccess {
  static void adopt(mxArray* array) {
    if (current_scope != nullptr) current_scope->owned_.push_back(array);
  }
  static bool forget(mxArray* array) { return forget_in(&CallScope::owned_, array); }
  static void adopt_memory(void* memory) {
    if (current_scope != nullptr) current_scope->memory_.push_back(memory);
  }
  static void forget_memory(void* memory) { forget_in(&CallScope::memory_, memory); }
  static std::vector<std::pair<std::string, std::string>>& warnings(CallScope& scope) {
    return scope.warnings_;
  }

 private:
  // True when a scope held `item`, which it then no longer does.
  template <typename T>
  static bool forget_in(std::vector<T> CallScope::*list, T item) {
    for (CallScope* s = current_scope; s != nullptr; s = s->enclosing_) {
      std::vector<T>& items = s->*list;
      auto it = std::find(items.begin(), items.end(), item);
      if (it != items.end()) {
        items.erase(it);
        return true;
      }
    }
    return false;
  }
};

CallScope::CallScope() : enclosing_(current_scope) {
  current_scope = this;
}

CallScope::~CallScope() {
  current_scope = enclosing_;
  for (mxArray* array : owned_)
    delete array;
  for (void* memory : memory_)
    std::free(memory);
}

ArrayPtr CallScope::release(mxArray* array) {
  auto it = std::find(owned_.begin(), owned_.end(), array);
  if (array == nullptr || it == owned_.end()) return nullptr;
  owned_.erase(it);
  return ArrayPtr(array);
}

ArrayPtr adopt_array(mxClassID class_id, int rows, int cols, void* data) {
  std::unique_ptr<unsigned char, mxArray_tag::Free> elements(static_cast<unsigned char*>(data));
  const bool empty = rows == 0 || cols == 0;
  if (element_bytes(class_id) == 0 || rows < 0 || cols < 0 || empty != (data == nullptr))
    return nullptr;
  auto array = std::make_unique<mxArray_tag>();
  array->class_id = class_id;
  array->dims = {rows, cols};
  array->stored = static_cast<size_t>(rows) * static_cast<size_t>(cols);
  array->real = std::move(elements);
  return ArrayPtr(array.release());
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

void note_call_warning(std::string identifier, std::string message) {
  if (current_scope != nullptr)
    ScopeAccess::warnings(*current_scope).emplace_back(std::move(identifier), std::move(message));
}

std::vector<std::pair<std::string, std::string>> take_call_warnings() {
  if (current_scope == nullptr) return {};
  return std::move(ScopeAccess::warnings(*current_scope));
}

}  // namespace detail

namespace {

// Exhausted memory inside a call ends the call as an error, the way every mx
// call reports it; outside one the std::bad_alloc reaches the host program.
// Called from a handler of std::bad_alloc only.
[[noreturn]] void out_of_memory() {
  if (detail::in_call()) detail::raise_call_error("", kOutOfMemoryMessage);
  throw;
}

// Builds and registers an array.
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
    out_of_memory();
  }
}

// The slot of field `number` of element `index`, or null when either is out
// of range or the array is no struct.
std::unique_ptr<mxArray_tag>* field_slot(const mxArray* array, int index, int number) {
  if (array == nullptr || array->class_id != mxSTRUCT_CLASS) return nullptr;
  const size_t fields = array->field_names.size();
  if (index < 0 || number < 0 || static_cast<size_t>(number) >= fields) return nullptr;
  const size_t slot = static_cast<size_t>(index) * fields + static_cast<size_t>(number);
  if (slot >= array->field_values.size()) return nullptr;
  return const_cast<std::unique_ptr<mxArray_tag>*>(&array->field_values[slot]);
}

// Host memory of `bytes`, registered like an array.
void* host_memory(size_t bytes) {
  void* memory = std::malloc(bytes);
  try {
    if (memory == nullptr) throw std::bad_alloc();
    ScopeAccess::adopt_memory(memory);
  } catch (const std::bad_alloc&) {
    std::free(memory);
    out_of_memory();
  }
  return memory;
}

constexpr char32_t kReplacement = 0xFFFD;

// The code points of UTF-8 text. A byte that starts no valid sequence (a
// stray continuation byte, an overlong form, a surrogate, a value beyond
// U+10FFFF, a sequence cut short) gives one U+FFFD, and decoding goes on
// after the bytes it consumed.
std::u32string decode_utf8(const char* text) {
  std::u32string out;
  const unsigned char* p = reinterpret_cast<const unsigned char*>(text);
  while (*p != 0) {
    const unsigned char lead = *p;
    int extra;
    char32_t c;
    char32_t shortest;  // the smallest value that needs this many bytes
    if (lead < 0x80) {
      extra = 0, c = lead, shortest = 0;
    } else if (lead >= 0xC2 && lead < 0xE0) {
      extra = 1, c = lead & 0x1F, shortest = 0x80;
    } else if (lead >= 0xE0 && lead < 0xF0) {
      extra = 2, c = lead & 0x0F, shortest = 0x800;
    } else if (lead >= 0xF0 && lead < 0xF5) {
      extra = 3, c = lead & 0x07, shortest = 0x10000;
    } else {
      out.push_back(kReplacement);
      p++;
      continue;
    }
    int k = 1;  // the terminating NUL is no continuation byte, so this stops there
    for (; k <= extra && (p[k] & 0xC0) == 0x80; k++)
      c = (c << 6) | (p[k] & 0x3F);
    const bool valid =
        k == extra + 1 && c >= shortest && c <= 0x10FFFF && !(c >= 0xD800 && c < 0xE000);
    out.push_back(valid ? c : kReplacement);
    p += k;
  }
  return out;
}

void append_utf8(char32_t c, std::string* out) {
  if (c < 0x80) {
    out->push_back(static_cast<char>(c));
  } else if (c < 0x800) {
    out->push_back(static_cast<char>(0xC0 | (c >> 6)));
    out->push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else if (c < 0x10000) {
    out->push_back(static_cast<char>(0xE0 | (c >> 12)));
    out->push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out->push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else {
    out->push_back(static_cast<char>(0xF0 | (c >> 18)));
    out->push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
    out->push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out->push_back(static_cast<char>(0x80 | (c & 0x3F)));
  }
}

}  // namespace
}  // namespace mexhost
}  // namespace modesplit

using modesplit::mexhost::make_array;

extern "C" {

mxArray* mxCreateNumericArray_700(int ndim, const int* dims, mxClassID class_id,
                                  mxComplexity flag) {
  if (!modesplit::mexhost::is_numeric_class(class_id)) return nullptr;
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

mxArray* mxCreateDoubleScalar(double value) {
  const int dims[2] = {1, 1};
  mxArray* array = make_array(mxDOUBLE_CLASS, 2, dims, false, false, 0);
  std::memcpy(array->real.get(), &value, sizeof value);
  return array;
}

mxArray* mxCreateLogicalScalar(mxLogical value) {
  const int dims[2] = {1, 1};
  mxArray* array = make_array(mxLOGICAL_CLASS, 2, dims, false, false, 0);
  *array->real.get() = value ? 1 : 0;
  return array;
}

mxArray* mxCreateStructMatrix_700(int m, int n, int nfields, const char** fieldnames) {
  if (m < 0 || n < 0 || nfields < 0 || (nfields > 0 && fieldnames == nullptr)) return nullptr;
  for (int f = 0; f < nfields; f++)
    if (fieldnames[f] == nullptr) return nullptr;
  try {
    auto array = std::make_unique<mxArray_tag>();
    array->class_id = mxSTRUCT_CLASS;
    array->dims = {m, n};
    array->field_names.assign(fieldnames, fieldnames + nfields);
    array->field_values.resize(static_cast<size_t>(m) * static_cast<size_t>(n) *
                               static_cast<size_t>(nfields));
    mxArray* raw = array.get();
    modesplit::mexhost::ScopeAccess::adopt(raw);
    array.release();
    return raw;
  } catch (const std::bad_alloc&) {
    modesplit::mexhost::out_of_memory();
  }
}

void mxSetFieldByNumber_700(mxArray* array, int index, int fieldnumber, mxArray* value) {
  std::unique_ptr<mxArray_tag>* slot = modesplit::mexhost::field_slot(array, index, fieldnumber);
  if (slot == nullptr || value == array) return;
  // During a call only the call's own free arrays may be handed over: an
  // input, or a value another struct holds, would be destroyed twice.
  const bool in_call = modesplit::mexhost::detail::in_call();
  if (value != nullptr && in_call && !modesplit::mexhost::ScopeAccess::forget(value)) return;
  std::unique_ptr<mxArray_tag> replaced(slot->release());
  slot->reset(value);
  if (replaced != nullptr && in_call) {
    try {
      modesplit::mexhost::ScopeAccess::adopt(replaced.get());
      replaced.release();
    } catch (const std::bad_alloc&) {
      modesplit::mexhost::out_of_memory();
    }
  }
}

mxArray* mxGetFieldByNumber_700(const mxArray* array, int index, int fieldnumber) {
  std::unique_ptr<mxArray_tag>* slot = modesplit::mexhost::field_slot(array, index, fieldnumber);
  return slot == nullptr ? nullptr : slot->get();
}

mxArray* mxGetField_700(const mxArray* array, int index, const char* name) {
  const int count = mxGetNumberOfFields(array);
  for (int f = 0; name != nullptr && f < count; f++)
    if (array->field_names[static_cast<size_t>(f)] == name)
      return mxGetFieldByNumber_700(array, index, f);
  return nullptr;
}

int mxGetNumberOfFields(const mxArray* array) {
  return array->class_id == mxSTRUCT_CLASS ? static_cast<int>(array->field_names.size()) : 0;
}

const char* mxGetFieldNameByNumber(const mxArray* array, int number) {
  if (number < 0 || number >= mxGetNumberOfFields(array)) return nullptr;
  return array->field_names[static_cast<size_t>(number)].c_str();
}

mxArray* mxCreateString(const char* text) {
  if (text == nullptr) return nullptr;
  std::u16string units;
  try {
    for (const char32_t c : modesplit::mexhost::decode_utf8(text)) {
      if (c < 0x10000) {
        units.push_back(static_cast<char16_t>(c));
      } else {
        units.push_back(static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10)));
        units.push_back(static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF)));
      }
    }
  } catch (const std::bad_alloc&) {
    modesplit::mexhost::out_of_memory();
  }
  if (units.size() > static_cast<size_t>(std::numeric_limits<int>::max())) return nullptr;
  const int dims[2] = {1, static_cast<int>(units.size())};
  mxArray* array = make_array(mxCHAR_CLASS, 2, dims, false, false, 0);
  if (!units.empty()) std::memcpy(array->real.get(), units.data(), units.size() * sizeof(mxChar));
  return array;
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

char* mxArrayToString(const mxArray* array) {
  if (array->class_id != mxCHAR_CLASS) return nullptr;
  std::string text;
  try {
    const mxChar* units = reinterpret_cast<const mxChar*>(array->real.get());
    const size_t count = array->stored;
    for (size_t i = 0; i < count; i++) {
      char32_t c = units[i];
      const bool high = c >= 0xD800 && c < 0xDC00;
      const bool low_next = i + 1 < count && units[i + 1] >= 0xDC00 && units[i + 1] < 0xE000;
      if (high && low_next) {
        c = 0x10000 + ((c - 0xD800) << 10) + (units[++i] - 0xDC00);
      } else if (c >= 0xD800 && c < 0xE000) {
        c = modesplit::mexhost::kReplacement;
      }
      modesplit::mexhost::append_utf8(c, &text);
    }
  } catch (const std::bad_alloc&) {
    modesplit::mexhost::out_of_memory();
  }
  char* out = static_cast<char*>(modesplit::mexhost::host_memory(text.size() + 1));
  std::memcpy(out, text.c_str(), text.size() + 1);
  return out;
}

void mxFree(void* memory) {
  if (memory == nullptr) return;
  modesplit::mexhost::ScopeAccess::forget_memory(memory);
  std::free(memory);
}

}  // extern "C"
