// The host entry point of mdaread: A = mdaread(path) and [A, dtype] =
// mdaread(path) read an Mda file with the library's reader (mda/mda_io.h).
//
// Check, read the header, create the result, read the elements into it,
// return. The elements are decoded straight into the result's own data, so
// no second copy of them exists at any time, and a header that asks for too
// many is refused before anything is allocated.
//
// The host calls that may not return (the error calls, and creating an
// array, which ends the call when memory is exhausted) are made while no
// stream is open and no C++ object that owns anything is alive. So the
// header is read and the file closed again before the result is created;
// the file is then opened a second time to read the elements, and its header
// must not have changed in between.
#include "gateway/mda_gateway.h"
#include "gateway/mex_binding.h"
#include "mda/mda_io.h"

namespace modesplit {
namespace detail {
namespace {

constexpr Failure kInputCount = {"mdaread:inputCount",
                                 "mdaread takes one input: the path of the file."};
constexpr Failure kOutputCount = {
    "mdaread:outputCount", "mdaread gives at most two outputs: the array and its data type name."};
constexpr Failure kPathNotText = {"mdaread:pathNotText", "Input PATH must be a character row."};
constexpr Failure kNulInPath = {"mdaread:nulInPath",
                                "Input PATH must not hold char(0), which no file name holds."};
constexpr FileError kChanged = {"changed", "changed while it was read", 0, nullptr};

constexpr int kInputs = 1;
constexpr int kMaxOutputs = 2;

// A file's header as the result shows it.
struct Header {
  MdaStatus status = MdaStatus::kOk;
  int os_error = 0;
  const char* kind = nullptr;  // what a file that is not regular is
  int type = 0;
  // The header's sizes without the trailing 1s, and at least two.
  int ndim = 0;
  HostSize dims[MDA_MAX_DIMS] = {};
};

Header header_of(const MdaFileReader& reader) {
  Header h;
  h.status = reader.status();
  h.os_error = reader.osError();
  h.kind = reader.fileKind();
  if (h.status != MdaStatus::kOk) return h;
  h.type = reader.dataType();
  h.ndim = 2;
  for (int k = 0; k < MDA_MAX_DIMS; k++) {
    const int size = k < reader.dimCount() ? reader.sizes()[k] : 1;
    h.dims[k] = static_cast<HostSize>(size);
    if (size > 1 && k >= h.ndim) h.ndim = k + 1;
  }
  return h;
}

bool same_header(const Header& a, const Header& b) {
  if (a.type != b.type || a.ndim != b.ndim) return false;
  for (int k = 0; k < a.ndim; k++)
    if (a.dims[k] != b.dims[k]) return false;
  return true;
}

// The header of the file at `path`, which is closed again on return.
Header read_header(const char* path) noexcept {
  const MdaFileReader reader(path);
  return header_of(reader);
}

// Decodes the elements of the file at `path`, whose header must still be
// `expected`, into `out`; the file is closed on return. False, with the
// reason in *error, when they were not all read.
bool read_elements(const char* path, const Header& expected, double* out,
                   FileError* error) noexcept {
  MdaFileReader reader(path);
  const Header again = header_of(reader);
  if (again.status != MdaStatus::kOk) {
    *error = file_error(again.status, again.os_error, again.kind);
    return false;
  }
  if (!same_header(again, expected)) {
    *error = kChanged;
    return false;
  }
  const MdaStatus status = reader.readElements(out);
  if (status != MdaStatus::kOk) {
    *error = file_error(status, 0);
    return false;
  }
  return true;
}

}  // namespace
}  // namespace detail
}  // namespace modesplit

MODESPLIT_MEX_ENTRY void mexFunction(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[]) {
  using namespace modesplit;
  using namespace modesplit::detail;
  if (nrhs != kInputs) return raise(kInputCount);
  if (nlhs > kMaxOutputs) return raise(kOutputCount);
  char* path = text_argument(prhs[0]);
  if (path == nullptr) return raise(kPathNotText);
  if (text_stops_early(prhs[0], path)) return raise(kNulInPath);

  const Header header = read_header(path);
  if (header.status != MdaStatus::kOk)
    return raise_file_error("mdaread", file_error(header.status, header.os_error, header.kind),
                            path);

  mxArray* result = host_create_double_array_to_fill(header.ndim, header.dims);
  FileError error = {};
  if (!read_elements(path, header, mxGetPr(result), &error)) {
    // Not returned: released now rather than when the host ends the call.
    mxDestroyArray(result);
    return raise_file_error("mdaread", error, path);
  }
  plhs[0] = result;
  if (nlhs == kMaxOutputs) plhs[1] = mxCreateString(mdaTypeName(header.type));
  mxFree(path);
}
