// What the gateways of the significance level (modesplit_test_gateway.cpp,
// modesplit_modes_gateway.cpp, modesplit_threshold_gateway.cpp,
// modesplit_untie_gateway.cpp) share: how their errors are raised; how they
// read a scalar, a level, the name of a null or of a treatment of ties, an
// option's name and the NaN policy; and how the two that take a
// sample check it and read its values.
//
// Each gateway checks its arguments, runs what owns memory in a noexcept
// function that returns what went wrong instead of raising it, and only then
// raises the error or creates its outputs: no C++ object that owns memory is
// alive when the host ends the call.
#ifndef MODESPLIT_GATEWAY_LEVEL_GATEWAY_H
#define MODESPLIT_GATEWAY_LEVEL_GATEWAY_H

#include <climits>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "gateway/host_values.h"
#include "gateway/mex_binding.h"
#include "gateway/text_argument.h"
#include "modesplit/level_test_detail.h"
#include "modesplit/thread_pool_detail.h"

namespace modesplit {
namespace detail {

// What a message ends with, besides its static text: the accepted names of a
// closed set, taken from that set's table.
enum class Accepted { kNothing, kNulls, kOptions, kTies };

// An argument error; both texts static. A null identifier raises the message
// alone (the host's own "Out of memory.").
struct LevelFailure {
  const char* identifier;
  const char* message;
  Accepted accepted = Accepted::kNothing;
};

constexpr LevelFailure kLevelOutOfMemory = {nullptr, "Out of memory."};
constexpr LevelFailure kLevelInterrupted = {"modesplit:interrupted", "Interrupted."};

// Runs work(cancel), a long call of the library, on a thread of its own while
// the host's thread looks for the user's interrupt (run_cancellable); false
// when it was interrupted. `work` must call nothing of the host's.
template <class Work>
bool run_interruptible(const Work& work) {
  return run_cancellable(work, host_interrupt_pending);
}

// Raises `failure`, its message completed with `names` (the accepted names of
// its set, built on the caller's stack) when it lists some. Never returns.
inline void raise_level_failure(const LevelFailure& failure, const char* names) {
  const char* tail = failure.accepted == Accepted::kNothing ? "" : names;
  const char* end = failure.accepted == Accepted::kNothing ? "" : ".";
  if (failure.identifier == nullptr)
    mexErrMsgTxt(failure.message);
  else
    mexErrMsgIdAndTxt(failure.identifier, "%s%s%s", failure.message, tail, end);
}

inline long long element_count(const mxArray* array) {
  long long count = 1;
  const HostSize* dims = host_dims(array);
  for (int d = 0; d < host_dim_count(array); d++)
    count *= static_cast<long long>(dims[d]);
  return count;
}

// The value of a real, full numeric scalar of any class, as a double; false
// for anything else.
inline bool read_real_scalar(const mxArray* array, double* value) {
  const mxClassID class_id = mxGetClassID(array);
  if (!is_numeric_class(class_id) || mxIsSparse(array) || mxIsComplex(array) ||
      element_count(array) != 1)
    return false;
  return to_double(class_id, mxGetData(array), 0, 1, value);
}

// A real scalar whose value is a whole number in [low, high].
inline bool read_whole_number(const mxArray* array, double low, double high, double* value) {
  return read_real_scalar(array, value) && *value == std::floor(*value) && *value >= low &&
         *value <= high;
}

// A significance level: a real scalar above 0 and below 1.
inline bool read_alpha(const mxArray* array, double* alpha) {
  return read_real_scalar(array, alpha) && *alpha > 0 && *alpha < 1;
}

// A char row, in lower case in host memory (names are accepted in any case,
// as the host's own options are); null for anything else, and for a row
// with a NUL character, whose C string would stop short of its end.
inline char* lower_case_text(const mxArray* array) {
  char* text = text_argument(array);
  if (text == nullptr) return nullptr;
  if (text_stops_early(array, text)) {
    mxFree(text);
    return nullptr;
  }
  for (char* c = text; *c != '\0'; c++)
    if (*c >= 'A' && *c <= 'Z') *c = static_cast<char>(*c - 'A' + 'a');
  return text;
}

// True when `name` in lower case is `lower`.
inline bool same_in_lower_case(const char* name, const char* lower) {
  for (; *name != '\0'; name++, lower++) {
    const char c = *name >= 'A' && *name <= 'Z' ? static_cast<char>(*name - 'A' + 'a') : *name;
    if (c != *lower) return false;
  }
  return *lower == '\0';
}

// The null that a char row names, or null.
inline const NullDistribution* read_null(const mxArray* array) {
  char* name = lower_case_text(array);
  if (name == nullptr) return nullptr;
  const NullDistribution* null = find_null(name);
  mxFree(name);
  return null;
}

// The treatment of ties that a char row names, or null.
inline const TiesTreatment* read_ties(const mxArray* array) {
  char* name = lower_case_text(array);
  if (name == nullptr) return nullptr;
  const TiesTreatment* treatment = find_ties(name);
  mxFree(name);
  return treatment;
}

// The option of a table of options (rows with a `name`, as the help text
// writes it) that a char row names, in any case; null for none.
template <class Option, std::size_t count>
const Option* find_option(const mxArray* name_array, const Option (&options)[count]) {
  char* name = lower_case_text(name_array);
  if (name == nullptr) return nullptr;
  const Option* found = nullptr;
  for (const Option& option : options)
    if (same_in_lower_case(option.name, name)) found = &option;
  mxFree(name);
  return found;
}

// The value of 'NaN': 'omit' or 'raise' in any case (refuse is then true
// for 'raise'); false for anything else.
inline bool read_nan_policy(const mxArray* array, bool* refuse) {
  char* policy = lower_case_text(array);
  if (policy == nullptr) return false;
  const bool omit = std::strcmp(policy, "omit") == 0;
  const bool raise = std::strcmp(policy, "raise") == 0;
  mxFree(policy);
  if (!omit && !raise) return false;
  *refuse = raise;
  return true;
}

// A minsize: a real scalar whole number from 1 to INT_MAX.
inline bool read_minsize(const mxArray* array, int* minsize) {
  double value = 0;
  if (!read_whole_number(array, 1, INT_MAX, &value)) return false;
  *minsize = static_cast<int>(value);
  return true;
}

// The refusals of a sample X, one per gateway, in the order check_sample
// checks them.
struct SampleFailures {
  LevelFailure not_vector;
  LevelFailure too_long;
  LevelFailure not_numeric;
  LevelFailure sparse;
  LevelFailure complex;
};

// The SampleFailures of the gateway whose identifiers begin with `prefix`, a
// string literal ("modesplit_test"): every gateway refuses X in the same
// words, under its own identifiers. A macro, so that each identifier stays
// one static string.
#define MODESPLIT_SAMPLE_FAILURES(prefix)                                          \
  {                                                                                \
    {prefix ":xNotVector",                                                         \
     "Input X must be a row or a column of values; X(:) makes one of any array."}, \
        {prefix ":xTooLong", "Input X must have fewer than 2^31 elements."},       \
        {prefix ":xNotNumeric", "Input X must be numeric."},                       \
        {prefix ":xSparse", "Input X must be full, not sparse."},                  \
        {prefix ":xComplex", "Input X must be real, not complex."},                \
  }

// Checks that X is a row or a column of real, full numeric values, fewer
// than 2^31; sets *n to its count. Null when it is, else the refusal.
inline const LevelFailure* check_sample(const mxArray* x, const SampleFailures& failures, int* n) {
  if (host_dim_count(x) != 2 || (host_dims(x)[0] != 1 && host_dims(x)[1] != 1))
    return &failures.not_vector;
  const long long count = element_count(x);
  if (count > INT_MAX) return &failures.too_long;
  if (!is_numeric_class(mxGetClassID(x))) return &failures.not_numeric;
  if (mxIsSparse(x)) return &failures.sparse;
  if (mxIsComplex(x)) return &failures.complex;
  *n = static_cast<int>(count);
  return nullptr;
}

// The n values of a checked X as doubles: a double X in place, any other
// class copied into *converted. std::bad_alloc when that copy cannot be had.
inline const double* sample_values(const mxArray* x, int n, std::vector<double>* converted) {
  const mxClassID class_id = mxGetClassID(x);
  if (class_id == mxDOUBLE_CLASS) return mxGetPr(x);
  converted->resize(static_cast<std::size_t>(n));
  to_double(class_id, mxGetData(x), 0, n, converted->data());
  return converted->data();
}

// A row of a gateway's table of options: the option's name, as the help
// text writes it (accepted in any case), and what reads its value into the
// gateway's options, or says why it cannot.
template <class Options>
struct LevelOption {
  const char* name;
  const LevelFailure* (*read)(const mxArray* value, Options* options);
};

// The options that both gateways of a sample take, read into the members of
// those names; each refuses with its gateway's `failure`.
template <class Options, const LevelFailure& failure>
const LevelFailure* read_alpha_option(const mxArray* value, Options* o) {
  return read_alpha(value, &o->alpha) ? nullptr : &failure;
}

template <class Options, const LevelFailure& failure>
const LevelFailure* read_null_option(const mxArray* value, Options* o) {
  o->null = read_null(value);
  return o->null != nullptr ? nullptr : &failure;
}

template <class Options, const LevelFailure& failure>
const LevelFailure* read_minsize_option(const mxArray* value, Options* o) {
  return read_minsize(value, &o->minsize) ? nullptr : &failure;
}

template <class Options, const LevelFailure& failure>
const LevelFailure* read_ties_option(const mxArray* value, Options* o) {
  const TiesTreatment* treatment = read_ties(value);
  if (treatment == nullptr) return &failure;
  o->ties = treatment->ties;
  return nullptr;
}

template <class Options, const LevelFailure& failure>
const LevelFailure* read_nan_option(const mxArray* value, Options* o) {
  return read_nan_policy(value, &o->refuse_nan) ? nullptr : &failure;
}

// Room for the quoted names of a gateway's options or of the nulls.
constexpr std::size_t kNamesSize = 128;
static_assert(kNamesSize >= kNullNamesSize, "the names of the nulls fit");

// Raises `failure`, its message completed with the names of `options`, of
// the nulls or of the treatments of ties where it lists them. Never returns.
template <class Option, std::size_t count>
void raise_option_failure(const LevelFailure& failure, const Option (&options)[count]) {
  char names[kNamesSize];
  if (failure.accepted == Accepted::kOptions)
    quoted_names(names, sizeof names, options);
  else if (failure.accepted == Accepted::kTies)
    ties_names(names, sizeof names);
  else
    null_names(names, sizeof names);
  raise_level_failure(failure, names);
}

}  // namespace detail
}  // namespace modesplit

#endif  // MODESPLIT_GATEWAY_LEVEL_GATEWAY_H
