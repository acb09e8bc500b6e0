// modesplit._core: the Python front end over the C++ libraries. Each function
// converts its arguments (refusing what the libraries cannot take, with a
// message that names the argument), calls the library with the GIL released,
// and hands back new Python objects. No numerics of its own.
//
// The pure-Python layer (modesplit/__init__.py) carries the documentation and
// the defaults; these functions are its only way into the libraries.
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <iterator>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "isotonic/isotonic.h"
#include "mda/mda.h"
#include "mda/mda_io.h"
#include "modesplit/cancel.h"
#include "modesplit/level_test_detail.h"
#include "modesplit/modes.h"
#include "modesplit/modesplit.h"
#include "modesplit/significance.h"
#include "modesplit/thread_pool_detail.h"
#include "modesplit/ties.h"

namespace py = pybind11;

namespace {

// Contiguous, aligned float64: what the libraries read. An array that already
// is one is used as it is; anything else is converted into a new one.
constexpr int kLibraryLayout =
    py::array::c_style | py::array::forcecast | py::detail::npy_api::NPY_ARRAY_ALIGNED_;
using LibraryArray = py::array_t<double, kLibraryLayout>;

// The library's counts are ints.
constexpr py::ssize_t kMaxCount = INT_MAX;

std::string shape_text(const py::array& a) {
  std::string text = "(";
  for (py::ssize_t d = 0; d < a.ndim(); d++) {
    text += std::to_string(a.shape(d));
    if (d + 1 < a.ndim() || a.ndim() == 1) text += d + 1 < a.ndim() ? ", " : ",";
  }
  return text + ")";
}

std::string type_name(py::handle obj) {
  return Py_TYPE(obj.ptr())->tp_name;
}

// np.asarray(obj), with NumPy's refusal (a ragged list, say) restated under
// the argument's name.
py::array as_ndarray(py::handle obj, const std::string& name) {
  if (py::isinstance<py::array>(obj)) return py::reinterpret_borrow<py::array>(obj);
  try {
    return py::module_::import("numpy").attr("asarray")(obj);
  } catch (py::error_already_set& e) {
    if (e.matches(PyExc_ValueError))
      throw py::value_error(name +
                            " cannot be made an array: " + py::str(e.value()).cast<std::string>());
    if (e.matches(PyExc_TypeError))
      throw py::type_error(name +
                           " cannot be made an array: " + py::str(e.value()).cast<std::string>());
    throw;
  }
}

// Real dtypes (bool, the integers, the floats) are accepted and converted;
// complex, object, text, dates and records are refused.
void require_real(const py::array& a, const std::string& name) {
  switch (a.dtype().kind()) {
    case 'b':
    case 'i':
    case 'u':
    case 'f':
      return;
    case 'c':
      throw py::type_error(name + " must hold real numbers, not complex ones (dtype " +
                           py::str(a.dtype()).cast<std::string>() + ")");
    case 'O':
      throw py::type_error(name +
                           " must hold real numbers, not Python objects (dtype object): "
                           "give numbers of one kind, or an array of a real dtype");
    default:
      throw py::type_error(name + " must hold real numbers, not dtype " +
                           py::str(a.dtype()).cast<std::string>());
  }
}

void require_count(py::ssize_t n, const std::string& name) {
  if (n > kMaxCount)
    throw py::value_error(name + " has " + std::to_string(n) + " values; at most " +
                          std::to_string(kMaxCount) + " are supported");
}

// numpy.ma.MaskedArray, taken when the module is imported: a lookup here,
// under a lock of its own, could wait on a thread that waits for the GIL.
PyObject* masked_array_type = nullptr;

bool is_masked_array(py::handle obj) {
  if (!py::isinstance<py::array>(obj)) return false;
  const int is = PyObject_IsInstance(obj.ptr(), masked_array_type);
  if (is < 0) throw py::error_already_set();
  return is == 1;
}

// A 1-D sample as the library reads it, and the array that holds it.
struct Sample {
  LibraryArray array;
  const double* data = nullptr;
  int count = 0;
  // For a masked array whose masked values were left out: the mask, one
  // entry per value given, so that what is told per value (a label) can be
  // put back in place. Empty otherwise.
  std::vector<char> masked_at;
};

// What a sample's masked values are: left out, as SciPy's statistics leave
// them (whatever NaN does), or refused, where a value's place matters (a fit).
enum class Masked { kLeftOut, kRefused };

Sample as_sample(py::handle obj, const std::string& name, Masked masked = Masked::kLeftOut) {
  py::object unmasked;
  std::vector<char> masked_at;
  if (is_masked_array(obj)) {
    const bool any = py::module_::import("numpy.ma").attr("is_masked")(obj).cast<bool>();
    if (any && masked == Masked::kRefused)
      throw py::value_error(name +
                            " has masked values, which a fit cannot leave out: fill them "
                            "(filled()) or drop them (compressed()) first");
    // A sample of another shape keeps it, for the refusal below.
    const bool one_d = py::reinterpret_borrow<py::array>(obj).ndim() == 1;
    if (any && one_d) {
      const py::array_t<char, py::array::c_style | py::array::forcecast> mask(
          py::module_::import("numpy.ma").attr("getmaskarray")(obj));
      masked_at.assign(mask.data(), mask.data() + mask.shape(0));
      unmasked = obj.attr("compressed")();
    } else {
      unmasked = obj.attr("data");
    }
    obj = unmasked;
  }
  py::array a = as_ndarray(obj, name);
  require_real(a, name);
  if (a.ndim() != 1) {
    if (a.ndim() == 0) throw py::value_error(name + " must be 1-D, not a scalar");
    std::string hint;
    if (a.ndim() == 2 && (a.shape(0) == 1 || a.shape(1) == 1))
      hint = "; for one row or column, pass it as a 1-D array (ravel())";
    throw py::value_error(name + " must be 1-D, not an array of shape " + shape_text(a) + hint);
  }
  require_count(a.shape(0), name);
  Sample s;
  s.array = LibraryArray(a);
  s.data = s.array.data();
  s.count = static_cast<int>(s.array.shape(0));
  s.masked_at = std::move(masked_at);
  return s;
}

// A real number: a Python float or int, a NumPy real scalar or 0-d array, or
// any numbers.Real.
double as_real(py::handle obj, const char* name) {
  PyObject* p = obj.ptr();
  if (PyFloat_Check(p)) return PyFloat_AS_DOUBLE(p);
  const bool is_array_like = py::hasattr(obj, "dtype") && py::hasattr(obj, "ndim");
  if (is_array_like) {
    py::array a = py::array::ensure(obj);
    if (!a)
      throw py::type_error(std::string(name) + " must be a real number, not " + type_name(obj));
    if (a.ndim() != 0)
      throw py::type_error(std::string(name) + " must be a real number, not an array of shape " +
                           shape_text(a));
    require_real(a, name);
  } else if (!PyLong_Check(p) &&
             !py::isinstance(obj, py::module_::import("numbers").attr("Real"))) {
    throw py::type_error(std::string(name) + " must be a real number, not " + type_name(obj));
  }
  const double v = PyFloat_AsDouble(p);
  if (v == -1.0 && PyErr_Occurred()) {
    PyErr_Clear();
    throw py::value_error(std::string(name) + " does not fit a float64");
  }
  return v;
}

// An integer in [low, high]: a Python int or any object with __index__
// (NumPy integers); bool and NumPy's bool are refused, as likely slips.
long long as_integer(py::handle obj, const char* name, long long low, long long high) {
  PyObject* p = obj.ptr();
  if (PyBool_Check(p) || !PyIndex_Check(p) ||
      py::isinstance(obj, py::module_::import("numpy").attr("bool_")))
    throw py::type_error(std::string(name) + " must be an integer, not " + type_name(obj));
  const py::object index = py::reinterpret_steal<py::object>(PyNumber_Index(p));
  if (!index) throw py::error_already_set();
  int overflow = 0;
  const long long v = PyLong_AsLongLongAndOverflow(index.ptr(), &overflow);
  if (overflow == 0 && v >= low && v <= high) return v;
  throw py::value_error(std::string(name) + " must be at least " + std::to_string(low) +
                        " and at most " + std::to_string(high) + ", not " +
                        py::str(index).cast<std::string>());
}

// An int in [1, INT_MAX].
int as_count(py::handle obj, const char* name) {
  return static_cast<int>(as_integer(obj, name, 1, INT_MAX));
}

double cut_point(const Sample& s, double threshold, int minsize) {
  double cut = 0;
  modesplit::modesplit(s.count, &cut, s.data, threshold, minsize);
  return cut;
}

double modesplit_one(py::handle x, py::handle threshold, py::handle minsize) {
  const Sample s = as_sample(x, "x");
  const double t = as_real(threshold, "threshold");
  const int m = as_count(minsize, "minsize");
  py::gil_scoped_release unlocked;
  return cut_point(s, t, m);
}

// The bench script's baseline, in this module so that it runs the very code
// that modesplit() runs: seconds for one direct call on each row of a
// C-ordered float64 array, in row order, with no Python inside the interval.
// Returns (seconds, the cut points).
py::tuple time_cut_points(const py::array_t<double, py::array::c_style>& rows, double threshold,
                          int minsize) {
  if (rows.ndim() != 2) throw py::value_error("rows must be 2-D");
  require_count(rows.shape(1), "each row of rows");
  const int n = static_cast<int>(rows.shape(1));
  py::array_t<double> cuts(rows.shape(0));
  double* const out = cuts.mutable_data();
  const double* const data = rows.data();
  double seconds = 0;
  {
    py::gil_scoped_release unlocked;
    const auto start = std::chrono::steady_clock::now();
    for (py::ssize_t r = 0; r < rows.shape(0); r++)
      modesplit::modesplit(n, &out[r], data + r * n, threshold, minsize);
    seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  }
  return py::make_tuple(seconds, std::move(cuts));
}

// --- modesplit_many ------------------------------------------------------------

// The samples of modesplit_many: the rows of one 2-D array, or one array per
// item of a sequence.
std::vector<Sample> as_samples(py::handle obj) {
  const std::string name = "samples";
  if (py::isinstance<py::str>(obj) || py::isinstance<py::bytes>(obj))
    throw py::type_error("samples must be a 2-D array or a sequence of 1-D samples, not " +
                         type_name(obj));
  std::vector<Sample> samples;
  // An array, or any object with a buffer of its own shape (a memoryview,
  // say), which iterating would take apart into rows it cannot give.
  py::object as_array;
  if (is_masked_array(obj) && py::reinterpret_borrow<py::array>(obj).ndim() == 2) {
    // Rows that keep their masks, each a sample of its own length.
  } else if (py::isinstance<py::array>(obj)) {
    as_array = py::reinterpret_borrow<py::object>(obj);
  } else if (PyObject_CheckBuffer(obj.ptr())) {
    as_array = as_ndarray(obj, name);
  }
  if (as_array) {
    const py::array a = py::reinterpret_borrow<py::array>(as_array);
    if (a.ndim() == 2) {
      require_real(a, name);
      require_count(a.shape(1), "each row of samples");
      // One conversion for the whole array (none for C-ordered float64); the
      // rows are views into it.
      const LibraryArray rows(a);
      samples.resize(static_cast<size_t>(rows.shape(0)));
      for (py::ssize_t r = 0; r < rows.shape(0); r++) {
        Sample& s = samples[static_cast<size_t>(r)];
        s.array = rows;
        s.count = static_cast<int>(rows.shape(1));
        s.data = rows.data() + r * rows.shape(1);
      }
      return samples;
    }
    // An object array of 1-D arrays (a ragged collection) is a sequence.
    if (!(a.ndim() == 1 && a.dtype().kind() == 'O'))
      throw py::value_error(
          "samples must be a 2-D array (one sample per row) or a sequence of 1-D samples, not "
          "an array of shape " +
          shape_text(a));
  }
  if (!py::isinstance<py::iterable>(obj))
    throw py::type_error("samples must be a 2-D array or a sequence of 1-D samples, not " +
                         type_name(obj));
  size_t i = 0;
  for (py::handle item : py::reinterpret_borrow<py::iterable>(obj)) {
    samples.push_back(as_sample(item, "samples[" + std::to_string(i) + "]"));
    i++;
  }
  return samples;
}

// Runs the handlers of the signals that have arrived (Ctrl-C), which only the
// main thread can run, from a thread without the GIL; true when one raised
// (KeyboardInterrupt), whose exception is then pending.
bool signal_raised() {
  const py::gil_scoped_acquire locked;
  return PyErr_CheckSignals() != 0;
}

// Runs task(0, cancel), ..., task(count - 1, cancel) without the GIL on
// `workers` threads of their own, each index once. The calling thread, which
// holds the GIL on entry and on return, watches them and runs the signal
// handlers. A handler that raises (KeyboardInterrupt) stops every thread from
// taking more and requests `cancel`, which the long tasks look at as they go
// (cancel.h); its exception is raised here once the tasks under way have
// stopped, before any task's; the first exception of a task is rethrown. When
// no thread can be started, the calling thread works itself and looks for
// signals between tasks.
template <class Task>
void run_on_threads(size_t count, int workers, const Task& task) {
  bool interrupted = false;
  modesplit::Cancel cancel;
  try {
    py::gil_scoped_release unlocked;
    modesplit::detail::parallel_for_watched(
        count, workers, [&task, &cancel](size_t i) { task(i, &cancel); },
        [&interrupted, &cancel] {
          interrupted = signal_raised();
          if (interrupted) cancel.request();
          return interrupted;
        });
  } catch (...) {
    if (interrupted) throw py::error_already_set();
    throw;
  }
  if (interrupted) throw py::error_already_set();
}

// Runs work(cancel), one long call, without the GIL on a thread of its own
// while the calling thread runs the signal handlers (run_cancellable); a
// handler's exception (KeyboardInterrupt) is raised once the work has
// stopped.
template <class Work>
void run_interruptible(const Work& work) {
  bool interrupted = false;
  try {
    py::gil_scoped_release unlocked;
    modesplit::detail::run_cancellable(work, [&interrupted] {
      interrupted = signal_raised();
      return interrupted;
    });
  } catch (...) {
    if (interrupted) throw py::error_already_set();
    throw;
  }
  if (interrupted) throw py::error_already_set();
}

py::array_t<double> modesplit_many(py::handle samples_obj, py::handle threshold, py::handle minsize,
                                   py::handle workers_obj) {
  const std::vector<Sample> samples = as_samples(samples_obj);
  const double t = as_real(threshold, "threshold");
  const int m = as_count(minsize, "minsize");
  const int workers = as_count(workers_obj, "workers");
  py::array_t<double> cuts(static_cast<py::ssize_t>(samples.size()));
  double* const out = cuts.mutable_data();
  if (!samples.empty())
    run_on_threads(samples.size(), workers, [&](size_t i, const modesplit::Cancel*) {
      out[i] = cut_point(samples[i], t, m);
    });
  return cuts;
}

// --- The fits ------------------------------------------------------------------

// The weights beside `values`: none, or as many as there are values.
Sample as_weights(py::handle obj, const Sample& values) {
  if (obj.is_none()) return Sample{};
  Sample w = as_sample(obj, "weights", Masked::kRefused);
  if (w.count != values.count)
    throw py::value_error("weights must have as many values as values (" +
                          std::to_string(values.count) + "), not " + std::to_string(w.count));
  return w;
}

py::tuple isotonic(py::handle values_obj, py::handle weights_obj) {
  const Sample values = as_sample(values_obj, "values", Masked::kRefused);
  const Sample weights = as_weights(weights_obj, values);
  py::array_t<double> fit(values.count);
  py::array_t<double> prefix_error(values.count);
  double* const f = fit.mutable_data();
  double* const e = prefix_error.mutable_data();
  {
    py::gil_scoped_release unlocked;
    modesplit::isotonic(values.count, f, e, values.data, weights.data);
  }
  return py::make_tuple(std::move(fit), std::move(prefix_error));
}

template <void (*Fit)(int, double*, const double*, const double*)>
py::array_t<double> unimodal_fit(py::handle values_obj, py::handle weights_obj) {
  const Sample values = as_sample(values_obj, "values", Masked::kRefused);
  const Sample weights = as_weights(weights_obj, values);
  py::array_t<double> fit(values.count);
  double* const f = fit.mutable_data();
  {
    py::gil_scoped_release unlocked;
    Fit(values.count, f, values.data, weights.data);
  }
  return fit;
}

// --- Mda files -------------------------------------------------------------------

// The two halves of a file operation, driven by the Python layer, which
// chooses the shape and the blocks and turns a status into an exception.
// Statuses travel as their names ("ok", "truncated", ...). A reader or writer
// is the Python layer's private object, but nothing stops two threads from
// sharing one: `busy` (touched only with the GIL held) refuses the second.
class BusyGuard {
 public:
  explicit BusyGuard(bool& busy) : busy_(busy) {
    if (busy_) throw py::value_error("this Mda file is already in use by another thread");
    busy_ = true;
  }
  ~BusyGuard() { busy_ = false; }
  BusyGuard(const BusyGuard&) = delete;
  BusyGuard& operator=(const BusyGuard&) = delete;

 private:
  bool& busy_;
};

// The path as the C string the library takes. A NUL byte would end it early,
// and the file of the part before it is not the one named: refused, with
// the words of Python's own open().
const char* c_path(const std::string& path) {
  if (path.find('\0') != std::string::npos)
    throw py::value_error("path must not hold a NUL byte: embedded null byte");
  return path.c_str();
}

class PyMdaReader {
 public:
  explicit PyMdaReader(const std::string& path) : reader_(c_path(path)) {}

  std::string status() const { return modesplit::mdaStatusName(reader_.status()); }
  int os_error() const { return reader_.osError(); }
  py::object file_kind() const {
    if (!reader_.fileKind()) return py::none();
    return py::str(reader_.fileKind());
  }
  int data_type() const { return reader_.dataType(); }
  py::tuple sizes() const {
    py::tuple t(reader_.dimCount());
    for (int k = 0; k < reader_.dimCount(); k++)
      t[static_cast<size_t>(k)] = reader_.sizes()[k];
    return t;
  }

  // The elements as float64 in Fortran order, in an array of `shape`, which
  // must hold exactly count() elements, and the status of the reading; None
  // for the array when it was read before.
  py::tuple read(const std::vector<py::ssize_t>& shape) {
    BusyGuard guard(busy_);
    // Sizes of 1 or more whose product, formed without overflow, is the count.
    long long product = 1;
    bool fits = true;
    for (const py::ssize_t s : shape)
      fits =
          fits && s >= 1 && !__builtin_mul_overflow(product, static_cast<long long>(s), &product);
    if (reader_.status() != modesplit::MdaStatus::kOk || !fits || product != reader_.count())
      throw py::value_error("internal: read() before a good header, or a shape of another count");
    py::array_t<double, py::array::f_style> out(shape);
    double* const data = out.mutable_data();
    modesplit::MdaStatus status;
    {
      py::gil_scoped_release unlocked;
      status = reader_.readElements(data);
    }
    const std::string name = modesplit::mdaStatusName(status);
    // A second read writes nothing: no array to give.
    if (status == modesplit::MdaStatus::kOutOfOrder) return py::make_tuple(name, py::none());
    return py::make_tuple(name, std::move(out));
  }

 private:
  modesplit::MdaFileReader reader_;
  bool busy_ = false;
};

class PyMdaWriter {
 public:
  PyMdaWriter(const std::string& path, int data_type, const std::vector<int>& sizes)
      : writer_(c_path(path), data_type, static_cast<int>(sizes.size()), sizes.data()) {}

  std::string status() const { return modesplit::mdaStatusName(writer_.status()); }
  int os_error() const { return writer_.osError(); }
  py::object file_kind() const {
    if (!writer_.fileKind()) return py::none();
    return py::str(writer_.fileKind());
  }

  // The next elements in storage order, from any real 1-D array.
  void write(py::handle block) {
    const Sample s = as_sample(block, "block");
    BusyGuard guard(busy_);
    py::gil_scoped_release unlocked;
    writer_.writeElements(s.data, s.count);
  }

  std::string close() {
    BusyGuard guard(busy_);
    modesplit::MdaStatus status;
    {
      py::gil_scoped_release unlocked;
      status = writer_.close();
    }
    return modesplit::mdaStatusName(status);
  }

 private:
  modesplit::MdaFileWriter writer_;
  bool busy_ = false;
};

std::string status_text(const std::string& name) {
  for (int k = 0; k < modesplit::kMdaStatusCount; k++) {
    const auto s = static_cast<modesplit::MdaStatus>(k);
    if (name == modesplit::mdaStatusName(s)) return modesplit::mdaStatusText(s);
  }
  return name;
}

// A name with a NUL byte is none of the table's, though the part before the
// byte may be ("int16\0junk").
int mda_type_code(const std::string& name) {
  return name.find('\0') != std::string::npos ? 0 : modesplit::mdaTypeCode(name.c_str());
}

py::object mda_type_name(int code) {
  const char* name = modesplit::mdaTypeName(code);
  if (!name) return py::none();
  return py::str(name);
}

// --- The test at a level ----------------------------------------------------------

using modesplit::detail::LevelTestOptions;
using modesplit::detail::LevelTestResult;

double as_alpha(py::handle obj) {
  const double alpha = as_real(obj, "alpha");
  if (!(alpha > 0 && alpha < 1))
    throw py::value_error("alpha must be above 0 and below 1, not " +
                          py::repr(obj).cast<std::string>());
  return alpha;
}

// A str option, compared exactly with the accepted names; a NUL within it
// matches none.
std::string as_choice(py::handle obj, const char* name, const std::string& accepted) {
  if (!py::isinstance<py::str>(obj))
    throw py::type_error(std::string(name) + " must be a string, " + accepted + "; not " +
                         type_name(obj));
  return obj.cast<std::string>();
}

[[noreturn]] void refuse_choice(py::handle obj, const char* name, const std::string& accepted) {
  throw py::value_error(std::string(name) + " must be " + accepted + ", not " +
                        py::repr(obj).cast<std::string>());
}

const modesplit::detail::NullDistribution* as_null(py::handle obj) {
  char names[modesplit::detail::kNullNamesSize];
  modesplit::detail::null_names(names, sizeof names);
  const std::string accepted = std::string("one of ") + names;
  const std::string name = as_choice(obj, "null", accepted);
  if (name.find('\0') == std::string::npos)
    if (const auto* null = modesplit::detail::find_null(name.c_str())) return null;
  refuse_choice(obj, "null", accepted);
}

modesplit::Ties as_ties(py::handle obj) {
  char names[modesplit::detail::kNullNamesSize];
  modesplit::detail::ties_names(names, sizeof names);
  const std::string accepted = names;
  const std::string name = as_choice(obj, "ties", accepted);
  if (name.find('\0') == std::string::npos)
    if (const auto* treatment = modesplit::detail::find_ties(name.c_str())) return treatment->ties;
  refuse_choice(obj, "ties", accepted);
}

bool as_nan_refusal(py::handle obj) {
  const char* accepted = "'omit' or 'raise'";
  const std::string policy = as_choice(obj, "nan_policy", accepted);
  if (policy == "omit") return false;
  if (policy == "raise") return true;
  refuse_choice(obj, "nan_policy", accepted);
}

// A seed: an integer in [0, 2**64 - 1], the generator's whole range.
std::uint64_t as_seed(py::handle obj) {
  PyObject* p = obj.ptr();
  if (PyBool_Check(p) || !PyIndex_Check(p))
    throw py::type_error("seed must be an integer or None, not " + type_name(obj));
  const py::object index = py::reinterpret_steal<py::object>(PyNumber_Index(p));
  if (!index) throw py::error_already_set();
  const unsigned long long v = PyLong_AsUnsignedLongLong(index.ptr());
  if (v == static_cast<unsigned long long>(-1) && PyErr_Occurred()) {
    PyErr_Clear();
    throw py::value_error("seed must be at least 0 and at most 18446744073709551615, not " +
                          py::str(index).cast<std::string>());
  }
  return v;
}

// The options of one call, checked in the order of the signature; the table
// rule last, as it concerns two of them.
LevelTestOptions as_level_options(py::handle alpha, py::handle null, py::handle minsize,
                                  py::handle simulate, py::handle seed, py::handle nan_policy,
                                  py::handle ties, int threads) {
  LevelTestOptions o = {};
  o.alpha = as_alpha(alpha);
  o.null = as_null(null);
  o.minsize = as_count(minsize, "minsize");
  o.replicates = static_cast<int>(as_integer(simulate, "simulate", 0, INT_MAX));
  o.seed = as_seed(seed);
  o.refuse_nan = as_nan_refusal(nan_policy);
  o.ties = as_ties(ties);
  o.threads = threads;
  if (o.replicates > 0 && !o.null->simulated)
    throw py::value_error(std::string("null='") + o.null->name +
                          "' has no simulation: "
                          "simulate draws uniform samples (leave simulate at 0 for its table)");
  if (o.replicates == 0 && !modesplit::detail::table_applies(o.minsize))
    throw py::value_error("minsize " + std::to_string(o.minsize) +
                          " needs simulate=R (R > 0 "
                          "replicates): the table of p-values is that of minsize " +
                          std::to_string(modesplit::kDefaultMinSize) + " only");
  return o;
}

const char* source_name(const LevelTestResult& r) {
  return r.simulated ? "simulation" : "table";
}

const char* const kNanRaised =
    " holds NaN values, which nan_policy='raise' refuses (the default, 'omit', leaves them out)";

py::tuple modesplit_test(py::handle x, py::handle alpha, py::handle null, py::handle minsize,
                         py::handle simulate, py::handle seed, py::handle nan_policy,
                         py::handle ties, py::handle threads) {
  const Sample s = as_sample(x, "x");
  const LevelTestOptions o = as_level_options(alpha, null, minsize, simulate, seed, nan_policy,
                                              ties, as_count(threads, "threads"));
  LevelTestResult r;
  if (o.replicates > 0) {
    // Only the simulation is long enough to need stopping, and can stop.
    run_interruptible([&](const modesplit::Cancel& cancel) {
      LevelTestOptions cancellable = o;
      cancellable.cancel = &cancel;
      r = modesplit::detail::level_test(s.count, s.data, cancellable);
    });
  } else {
    py::gil_scoped_release unlocked;
    r = modesplit::detail::level_test(s.count, s.data, o);
  }
  if (r.refused_nan) throw py::value_error(std::string("x") + kNanRaised);
  return py::make_tuple(r.statistic, r.pvalue, r.cutpoint, r.threshold, r.reject, r.n, r.window,
                        r.left_count, source_name(r), r.resolution, r.unchecked_n,
                        modesplit::detail::warn_of_ties(r, o), r.distinct);
}

// Every sample on one thread of `workers`: the simulation's threads would only
// contend with them, and its p-values do not depend on their number.
py::tuple modesplit_test_many(py::handle samples_obj, py::handle alpha, py::handle null,
                              py::handle minsize, py::handle simulate, py::handle seed,
                              py::handle nan_policy, py::handle ties, py::handle workers_obj) {
  const std::vector<Sample> samples = as_samples(samples_obj);
  const LevelTestOptions o =
      as_level_options(alpha, null, minsize, simulate, seed, nan_policy, ties, 1);
  const int workers = as_count(workers_obj, "workers");
  std::vector<LevelTestResult> results(samples.size());
  if (!samples.empty())
    run_on_threads(samples.size(), workers, [&](size_t i, const modesplit::Cancel* cancel) {
      LevelTestOptions cancellable = o;
      cancellable.cancel = cancel;
      results[i] = modesplit::detail::level_test(samples[i].count, samples[i].data, cancellable);
    });
  const auto count = static_cast<py::ssize_t>(results.size());
  py::array_t<double> statistic(count), pvalue(count), cutpoint(count), threshold(count),
      resolution(count);
  py::array_t<bool> reject(count);
  py::array_t<std::int64_t> n(count), window(count), left_count(count), distinct(count);
  py::array_t<bool> ties_matter(count), unchecked_n(count);
  for (py::ssize_t i = 0; i < count; i++) {
    const LevelTestResult& r = results[static_cast<size_t>(i)];
    if (r.refused_nan) throw py::value_error("samples[" + std::to_string(i) + "]" + kNanRaised);
    statistic.mutable_at(i) = r.statistic;
    pvalue.mutable_at(i) = r.pvalue;
    cutpoint.mutable_at(i) = r.cutpoint;
    threshold.mutable_at(i) = r.threshold;
    reject.mutable_at(i) = r.reject;
    n.mutable_at(i) = r.n;
    window.mutable_at(i) = r.window;
    left_count.mutable_at(i) = r.left_count;
    resolution.mutable_at(i) = r.resolution;
    ties_matter.mutable_at(i) = modesplit::detail::warn_of_ties(r, o);
    distinct.mutable_at(i) = r.distinct;
    unchecked_n.mutable_at(i) = r.unchecked_n;
  }
  const char* source = o.replicates > 0 ? "simulation" : "table";
  return py::make_tuple(statistic, pvalue, cutpoint, threshold, reject, n, window, left_count,
                        source, resolution, unchecked_n, ties_matter, distinct);
}

// --- Every mode -------------------------------------------------------------------

struct ModesOptions {
  double alpha;
  modesplit::Null null;
  int minsize;
  int max_modes;  // 0: no limit
  bool refuse_nan;
  modesplit::Ties ties;
  bool with_pvalues;
};

// True (measured in the call), False or None (measured later, if at all: the
// split itself measures nothing), and nothing else.
bool as_pvalues_flag(py::handle obj) {
  if (obj.is_none()) return false;
  if (!PyBool_Check(obj.ptr()))
    throw py::type_error("pvalues must be True, False or None, not " + type_name(obj));
  return obj.ptr() == Py_True;
}

// The options of one call, checked in the order of the signature; minsize
// last, as the table holds 4 only, and there is no simulation here.
ModesOptions as_modes_options(py::handle alpha, py::handle null, py::handle minsize,
                              py::handle max_modes, py::handle nan_policy, py::handle ties,
                              py::handle pvalues) {
  ModesOptions o = {};
  o.alpha = as_alpha(alpha);
  o.null = as_null(null)->null;
  o.minsize = as_count(minsize, "minsize");
  o.max_modes = max_modes.is_none() ? 0 : as_count(max_modes, "max_modes");
  o.refuse_nan = as_nan_refusal(nan_policy);
  o.ties = as_ties(ties);
  o.with_pvalues = as_pvalues_flag(pvalues);
  if (!modesplit::detail::table_applies(o.minsize))
    throw py::value_error("minsize " + std::to_string(o.minsize) +
                          " has no p-values: the table "
                          "is that of minsize " +
                          std::to_string(modesplit::kDefaultMinSize) +
                          " only (modesplit_test takes another with simulate=R)");
  return o;
}

// One sample's modes and labels; refused is set, and nothing else, when
// NaN are refused and the sample holds one.
struct ModesAnswer {
  bool refused = false;
  modesplit::Modes modes;
  std::vector<int> labels;
};

ModesAnswer modes_of(const Sample& s, const ModesOptions& o, const modesplit::Cancel* cancel) {
  ModesAnswer a;
  if (o.refuse_nan && std::any_of(s.data, s.data + s.count, [](double v) { return v != v; })) {
    a.refused = true;
    return a;
  }
  modesplit::modesplit_modes(s.count, &a.modes, s.data, o.alpha, o.null, o.minsize, o.max_modes,
                             o.ties, cancel, o.with_pvalues);
  a.labels.resize(static_cast<size_t>(s.count));
  modesplit::modesplit_mode_labels(s.count, a.labels.data(), s.data, a.modes);
  if (!s.masked_at.empty()) {
    // Back in the places of the values given; a masked one gets 0, as NaN.
    std::vector<int> placed(s.masked_at.size(), 0);
    size_t next = 0;
    for (size_t i = 0; i < placed.size(); i++)
      if (!s.masked_at[i]) placed[i] = a.labels[next++];
    a.labels = std::move(placed);
  }
  return a;
}

template <class T, class Out = T>
py::array_t<Out> as_array(const std::vector<T>& values) {
  py::array_t<Out> a(static_cast<py::ssize_t>(values.size()));
  std::copy(values.begin(), values.end(), a.mutable_data());
  return a;
}

// (cutpoints, labels, pvalues, statistics, sizes, n, resolution, resolutions,
// the cuts of tied parts to warn of, what modes_pvalues needs to measure the
// cuts later or None: (a copy of the values split, the first value and the
// count of each cut's part))
py::tuple modes_tuple(const ModesAnswer& a, const Sample& s, const ModesOptions& o) {
  py::object later = py::none();
  if (!o.with_pvalues && o.max_modes == 0 && !a.modes.split.empty()) {
    std::vector<int> first, count;
    for (const modesplit::Modes::Part& part : a.modes.split) {
      first.push_back(part.first);
      count.push_back(part.count);
    }
    later = py::make_tuple(as_array(std::vector<double>(s.data, s.data + s.count)), as_array(first),
                           as_array(count));
  }
  return py::make_tuple(
      as_array(a.modes.cutpoints), as_array<int, std::int64_t>(a.labels), as_array(a.modes.pvalues),
      as_array(a.modes.statistics), as_array<int, std::int64_t>(a.modes.sizes), a.modes.used,
      a.modes.resolution, as_array(a.modes.resolutions), a.modes.tied_cuts, later);
}

py::tuple modesplit_modes_one(py::handle x, py::handle alpha, py::handle null, py::handle minsize,
                              py::handle max_modes, py::handle nan_policy, py::handle ties,
                              py::handle pvalues) {
  const Sample s = as_sample(x, "x");
  const ModesOptions o =
      as_modes_options(alpha, null, minsize, max_modes, nan_policy, ties, pvalues);
  ModesAnswer a;
  if (s.count >= modesplit::detail::kCancellableModesSize) {
    run_interruptible([&](const modesplit::Cancel& cancel) { a = modes_of(s, o, &cancel); });
  } else {
    py::gil_scoped_release unlocked;
    a = modes_of(s, o, nullptr);
  }
  if (a.refused) throw py::value_error(std::string("x") + kNanRaised);
  return modes_tuple(a, s, o);
}

py::list modesplit_modes_many(py::handle samples_obj, py::handle alpha, py::handle null,
                              py::handle minsize, py::handle max_modes, py::handle nan_policy,
                              py::handle ties, py::handle pvalues, py::handle workers_obj) {
  const std::vector<Sample> samples = as_samples(samples_obj);
  const ModesOptions o =
      as_modes_options(alpha, null, minsize, max_modes, nan_policy, ties, pvalues);
  const int workers = as_count(workers_obj, "workers");
  std::vector<ModesAnswer> answers(samples.size());
  if (!samples.empty())
    run_on_threads(samples.size(), workers, [&](size_t i, const modesplit::Cancel* cancel) {
      answers[i] = modes_of(samples[i], o, cancel);
    });
  py::list results;
  for (size_t i = 0; i < answers.size(); i++) {
    if (answers[i].refused)
      throw py::value_error("samples[" + std::to_string(i) + "]" + kNanRaised);
    results.append(modes_tuple(answers[i], samples[i], o));
  }
  return results;
}

// (pvalues, statistics) of a split made without them, from what modes_tuple
// kept of it: modesplit_mode_pvalues, without the GIL, answering Ctrl-C as
// the split does.
py::tuple modes_pvalues(py::array_t<double, py::array::c_style> values,
                        py::array_t<int, py::array::c_style> first,
                        py::array_t<int, py::array::c_style> count, py::handle null,
                        py::handle minsize, py::handle ties) {
  modesplit::Modes modes;
  const double nan = std::numeric_limits<double>::quiet_NaN();
  for (py::ssize_t k = 0; k < first.size(); k++)
    modes.split.push_back(modesplit::Modes::Part{first.at(k), count.at(k)});
  modes.pvalues.assign(modes.split.size(), nan);
  modes.statistics.assign(modes.split.size(), nan);
  const int N = static_cast<int>(values.size());
  const double* const data = values.data();
  const modesplit::Null n = as_null(null)->null;
  const int m = as_count(minsize, "minsize");
  const modesplit::Ties t = as_ties(ties);
  if (N >= modesplit::detail::kCancellableModesSize) {
    run_interruptible([&](const modesplit::Cancel& cancel) {
      modesplit::modesplit_mode_pvalues(N, &modes, data, n, m, t, &cancel);
    });
  } else {
    py::gil_scoped_release unlocked;
    modesplit::modesplit_mode_pvalues(N, &modes, data, n, m, t);
  }
  return py::make_tuple(as_array(modes.pvalues), as_array(modes.statistics));
}

// (the untied values, the resolution)
py::tuple untie(py::handle x) {
  const Sample s = as_sample(x, "x");
  py::array_t<double> untied(s.count);
  double* const out = untied.mutable_data();
  double resolution = 0;
  {
    py::gil_scoped_release unlocked;
    resolution = modesplit::modesplit_untie(s.count, out, s.data);
  }
  return py::make_tuple(std::move(untied), resolution);
}

double level_threshold(py::handle n, py::handle alpha, py::handle null) {
  const int count = static_cast<int>(as_integer(n, "n", 0, INT_MAX));
  const double a = as_alpha(alpha);
  return modesplit::modesplit_threshold(count, a, as_null(null)->null);
}

}  // namespace

PYBIND11_MODULE(_core, m) {
  m.doc() = "The C++ core of the modesplit package; use the functions of modesplit itself.";
  // Held for the life of the process, as the module is.
  masked_array_type =
      py::object(py::module_::import("numpy.ma").attr("MaskedArray")).release().ptr();
  m.attr("DEFAULT_MINSIZE") = modesplit::kDefaultMinSize;

  m.def("modesplit", &modesplit_one, py::arg("x"), py::arg("threshold"), py::arg("minsize"));
  m.def("modesplit_many", &modesplit_many, py::arg("samples"), py::arg("threshold"),
        py::arg("minsize"), py::arg("workers"));
  m.def("modesplit_test", &modesplit_test, py::arg("x"), py::arg("alpha"), py::arg("null"),
        py::arg("minsize"), py::arg("simulate"), py::arg("seed"), py::arg("nan_policy"),
        py::arg("ties"), py::arg("threads"));
  m.def("modesplit_test_many", &modesplit_test_many, py::arg("samples"), py::arg("alpha"),
        py::arg("null"), py::arg("minsize"), py::arg("simulate"), py::arg("seed"),
        py::arg("nan_policy"), py::arg("ties"), py::arg("workers"));
  m.def("modesplit_modes", &modesplit_modes_one, py::arg("x"), py::arg("alpha"), py::arg("null"),
        py::arg("minsize"), py::arg("max_modes"), py::arg("nan_policy"), py::arg("ties"),
        py::arg("pvalues"));
  m.def("modesplit_modes_many", &modesplit_modes_many, py::arg("samples"), py::arg("alpha"),
        py::arg("null"), py::arg("minsize"), py::arg("max_modes"), py::arg("nan_policy"),
        py::arg("ties"), py::arg("pvalues"), py::arg("workers"));
  m.def("modes_pvalues", &modes_pvalues, py::arg("values"), py::arg("first"), py::arg("count"),
        py::arg("null"), py::arg("minsize"), py::arg("ties"));
  m.def("modesplit_untie", &untie, py::arg("x"));
  m.def("threshold", &level_threshold, py::arg("n"), py::arg("alpha"), py::arg("null"));
  m.def("reads_like_level", &modesplit::detail::reads_like_level, py::arg("threshold"),
        py::arg("n"));
  m.attr("MAX_COUNT") = kMaxCount;
  m.def("isotonic", &isotonic, py::arg("values"), py::arg("weights"));
  m.def("isotonic_updown", &unimodal_fit<modesplit::isotonic_updown>, py::arg("values"),
        py::arg("weights"));
  m.def("isotonic_downup", &unimodal_fit<modesplit::isotonic_downup>, py::arg("values"),
        py::arg("weights"));

  // Not part of the package: for benchmarks/bench_python.py.
  m.def("_time_cut_points", &time_cut_points, py::arg("rows"), py::arg("threshold"),
        py::arg("minsize"));

  m.attr("MDA_MAX_DIMS") = modesplit::MDA_MAX_DIMS;
  m.attr("MDA_MAX_ELEMENTS") = modesplit::MDA_MAX_ELEMENTS;
  py::tuple type_names(std::size(modesplit::kMdaTypes));
  for (size_t i = 0; i < std::size(modesplit::kMdaTypes); ++i) {
    type_names[i] = py::str(modesplit::kMdaTypes[i].name);
  }
  m.attr("MDA_TYPES") = type_names;
  m.def("mda_type_name", &mda_type_name, py::arg("code"));
  m.def("mda_type_code", &mda_type_code, py::arg("name"));
  m.def("mda_status_text", &status_text, py::arg("status"));
  py::class_<PyMdaReader>(m, "MdaReader")
      .def(py::init<const std::string&>(), py::arg("path"))
      .def_property_readonly("status", &PyMdaReader::status)
      .def_property_readonly("os_error", &PyMdaReader::os_error)
      .def_property_readonly("file_kind", &PyMdaReader::file_kind)
      .def_property_readonly("data_type", &PyMdaReader::data_type)
      .def_property_readonly("sizes", &PyMdaReader::sizes)
      .def("read", &PyMdaReader::read, py::arg("shape"));
  py::class_<PyMdaWriter>(m, "MdaWriter")
      .def(py::init<const std::string&, int, const std::vector<int>&>(), py::arg("path"),
           py::arg("data_type"), py::arg("sizes"))
      .def_property_readonly("status", &PyMdaWriter::status)
      .def_property_readonly("os_error", &PyMdaWriter::os_error)
      .def_property_readonly("file_kind", &PyMdaWriter::file_kind)
      .def("write", &PyMdaWriter::write, py::arg("block"))
      .def("close", &PyMdaWriter::close);
}
