// _modesplit_testing: the C++ libraries called directly, for the Python tests,
// never installed. Samples arrive as raw bytes (native
// float64), so that the tests compare the package's conversions with values
// that went through none of them; files are written and read by Mda itself.
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "isotonic/isotonic.h"
#include "mda/mda.h"
#include "modesplit/modes.h"
#include "modesplit/modesplit.h"
#include "modesplit/significance.h"
#include "modesplit/ties.h"

namespace py = pybind11;

namespace {

// Takes native float64 bytes and returns them as doubles with every bit kept, so NaN payloads and
// the sign of zero survive. With 8-byte doubles, 24 bytes give 3 values, while 20 bytes leave a
// remainder of 4 and raise ValueError in Python. Empty input gives an empty vector.
std::vector<double> doubles_of(const py::bytes& raw) {
  const std::string bytes = raw;
  if (bytes.size() % sizeof(double) != 0) throw py::value_error("not a whole number of float64");
  std::vector<double> values(bytes.size() / sizeof(double));
  // memcpy avoids reading the char buffer through a double pointer, which would break the aliasing
  // rules and might be misaligned. The guard is there because data() of an empty vector may be
  // null, which memcpy does not accept even for zero bytes.
  if (!values.empty()) std::memcpy(values.data(), bytes.data(), bytes.size());
  return values;
}

// The inverse of doubles_of: py::bytes copies the buffer, so the result outlives the vector.
py::bytes bytes_of(const std::vector<double>& values) {
  return py::bytes(reinterpret_cast<const char*>(values.data()), values.size() * sizeof(double));
}

double cut_point(const py::bytes& raw, double threshold, int minsize) {
  const std::vector<double> x = doubles_of(raw);
  // The caller sees -1 if the library call leaves cut unwritten.
  double cut = -1;
  modesplit::modesplit(static_cast<int>(x.size()), &cut, x.data(), threshold, minsize);
  return cut;
}

// modesplit_modes and modesplit_mode_labels: (cut points, labels, p-values,
// statistics, sizes, values used), the doubles as bytes.
py::tuple modes(const py::bytes& raw, double alpha, bool conservative, int max_modes,
                bool keep_ties) {
  const std::vector<double> x = doubles_of(raw);
  const int n = static_cast<int>(x.size());
  modesplit::Modes found;
  // The two flags choose enum values here, so Python needs no binding for the enums. The minimum
  // size is fixed at the library's default and cannot be set from Python, unlike in cut_point.
  modesplit::modesplit_modes(
      n, &found, x.data(), alpha,
      conservative ? modesplit::Null::kConservative : modesplit::Null::kUniform,
      modesplit::kDefaultMinSize, max_modes,
      keep_ties ? modesplit::Ties::kKeep : modesplit::Ties::kSpread);
  std::vector<int> labels(x.size());
  // Labelling needs the filled-in found and the same x, so it has to follow the call above.
  modesplit::modesplit_mode_labels(n, labels.data(), x.data(), found);
  // Labels become a Python list through pybind11/stl.h. The tuple has seven items, the last being
  // the resolutions as bytes.
  return py::make_tuple(bytes_of(found.cutpoints), labels, bytes_of(found.pvalues),
                        bytes_of(found.statistics), found.sizes, found.used,
                        bytes_of(found.resolutions));
}

// modesplit_untie: (the untied values, the resolution), the doubles as bytes.
py::tuple untie(const py::bytes& raw) {
  const std::vector<double> x = doubles_of(raw);
  // The library writes through a bare pointer, so y gets its full length beforehand.
  std::vector<double> y(x.size());
  const double q = modesplit::modesplit_untie(static_cast<int>(x.size()), y.data(), x.data());
  return py::make_tuple(bytes_of(y), q);
}

// Empty bytes from Python mean no weights, passed to the library as a null pointer. The explicit
// test is needed because data() of an empty vector need not be null. The pointer is valid only
// while w lives.
const double* weights_or_null(const std::vector<double>& w) {
  return w.empty() ? nullptr : w.data();
}

py::tuple isotonic(const py::bytes& raw, const py::bytes& raw_weights) {
  const std::vector<double> v = doubles_of(raw);
  const std::vector<double> w = doubles_of(raw_weights);
  std::vector<double> fit(v.size()), error(v.size());
  modesplit::isotonic(static_cast<int>(v.size()), fit.data(), error.data(), v.data(),
                      weights_or_null(w));
  return py::make_tuple(bytes_of(fit), bytes_of(error));
}

template <void (*Fit)(int, double*, const double*, const double*)>
py::bytes unimodal(const py::bytes& raw, const py::bytes& raw_weights) {
  const std::vector<double> v = doubles_of(raw);
  const std::vector<double> w = doubles_of(raw_weights);
  std::vector<double> fit(v.size());
  Fit(static_cast<int>(v.size()), fit.data(), v.data(), weights_or_null(w));
  return bytes_of(fit);
}

// Mda::write of an array of this type, these sizes and these elements.
int library_write(const std::string& path, int type, std::vector<int> sizes, const py::bytes& raw) {
  const std::vector<double> values = doubles_of(raw);
  modesplit::Mda a;
  a.setDataType(type);
  a.allocate(static_cast<int>(sizes.size()), sizes.data());
  // setValues gets a pointer without a length, so the count is compared first. The total comes
  // from the array itself, hence the check after allocate.
  if (static_cast<size_t>(a.totalSize()) != values.size())
    throw py::value_error("the sizes do not hold that many elements");
  a.setValues(values.data());
  return a.write(path.c_str());
}

// Mda::read: (its result, type, the dimCount() sizes, the elements).
py::tuple library_read(const std::string& path) {
  modesplit::Mda a;
  // A failed read raises nothing here: its result is handed to Python along with whatever the
  // array then holds.
  const int ok = a.read(path.c_str());
  std::vector<int> sizes;
  for (int k = 0; k < a.dimCount(); k++)
    sizes.push_back(a.size(k));
  // Copies the elements out while the array is still alive.
  std::vector<double> values(a.dataPtr(), a.dataPtr() + a.totalSize());
  return py::make_tuple(ok, a.dataType(), sizes, bytes_of(values));
}

}  // namespace

// The name given here must match the extension module's file name, or Python cannot import it. No
// argument has a default, so a test passes each one, with b"" as raw_weights for an unweighted
// fit.
PYBIND11_MODULE(_modesplit_testing, m) {
  m.doc() = "The C++ libraries called directly, for the tests and the bench script.";
  m.def("cut_point", &cut_point, py::arg("raw"), py::arg("threshold"), py::arg("minsize"));
  m.def("modes", &modes, py::arg("raw"), py::arg("alpha"), py::arg("conservative"),
        py::arg("max_modes"), py::arg("keep_ties"));
  m.def("untie", &untie, py::arg("raw"));
  m.def("isotonic", &isotonic, py::arg("raw"), py::arg("raw_weights"));
  m.def("isotonic_updown", &unimodal<modesplit::isotonic_updown>, py::arg("raw"),
        py::arg("raw_weights"));
  m.def("isotonic_downup", &unimodal<modesplit::isotonic_downup>, py::arg("raw"),
        py::arg("raw_weights"));
  m.def("library_write", &library_write, py::arg("path"), py::arg("type"), py::arg("sizes"),
        py::arg("raw"));
  m.def("library_read", &library_read, py::arg("path"));
}
