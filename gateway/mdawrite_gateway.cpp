// The host entry point of mdawrite: mdawrite(A, path) and mdawrite(A, path,
// dtype) write the real array A as an Mda file with the library's writer
// (mda/mda_io.h), so the bytes are those that Mda::write gives.
//
// Check, write, return. Doubles go to the writer as they are; every other
// class is converted to doubles a block at a time, so no full copy of A is
// ever made. The writer lives in write_file() alone: when an error is raised
// in mexFunction, the file is already closed.
#include <climits>
#include <cstddef>

#include "gateway/host_values.h"
#include "gateway/mda_gateway.h"
#include "gateway/mex_binding.h"
#include "mda/mda_io.h"

namespace modesplit {
namespace detail {
namespace {

constexpr Failure kInputCount = {
    "mdawrite:inputCount",
    "mdawrite takes two or three inputs: the array, the path and the data type name."};
constexpr Failure kOutputCount = {"mdawrite:outputCount", "mdawrite gives no output."};
constexpr Failure kNotNumeric = {"mdawrite:notNumeric",
                                 "Input A must be a numeric or logical array."};
constexpr Failure kSparse = {"mdawrite:sparse", "Input A must be full, not sparse."};
constexpr Failure kComplex = {"mdawrite:complex", "Input A must be real, not complex."};
constexpr Failure kTooManyDimensions = {"mdawrite:tooManyDimensions",
                                        "Input A must have at most 50 dimensions."};
constexpr Failure kEmpty = {
    "mdawrite:empty", "Input A must have at least one element: an Mda file holds no empty array."};
constexpr Failure kTooLarge = {
    "mdawrite:tooLarge", "Input A must have at most 2^27 elements, the most an Mda array holds."};
constexpr Failure kPathNotText = {"mdawrite:pathNotText", "Input PATH must be a character row."};
constexpr Failure kNulInPath = {"mdawrite:nulInPath",
                                "Input PATH must not hold char(0), which no file name holds."};
constexpr Failure kTypeNotText = {"mdawrite:dtypeNotText", "Input DTYPE must be a character row."};
constexpr Failure kUnknownType = {
    "mdawrite:unknownType",
    "Input DTYPE must be one of 'complex', 'byte', 'float32', 'int16', 'int32', 'uint16'."};
constexpr Failure kNoDefaultType = {
    "mdawrite:noDefaultType",
    "Input A of class int8, uint32, int64 or uint64 needs DTYPE: its class has no default."};

constexpr int kMinInputs = 2;
constexpr int kMaxInputs = 3;

static_assert(MDA_MAX_DIMS == 50 && MDA_MAX_ELEMENTS == 1 << 27,
              "the limits are stated in the messages above");

// The data type that each class is written as when no DTYPE is given.
struct DefaultType {
  mxClassID class_id;
  int type;
};
constexpr DefaultType kDefaultTypes[] = {
    {mxDOUBLE_CLASS, MDA_TYPE_FLOAT32}, {mxSINGLE_CLASS, MDA_TYPE_FLOAT32},
    {mxINT16_CLASS, MDA_TYPE_INT16},    {mxINT32_CLASS, MDA_TYPE_INT32},
    {mxUINT16_CLASS, MDA_TYPE_UINT16},  {mxUINT8_CLASS, MDA_TYPE_BYTE},
    {mxLOGICAL_CLASS, MDA_TYPE_BYTE},
};

int default_type(mxClassID class_id) {
  for (const DefaultType& d : kDefaultTypes)
    if (d.class_id == class_id) return d.type;
  return 0;
}

bool is_numeric_or_logical(mxClassID class_id) {
  return class_id == mxLOGICAL_CLASS || is_numeric_class(class_id);
}

// A's shape, checked: 1 .. MDA_MAX_DIMS sizes, none 0, at most
// MDA_MAX_ELEMENTS elements (so each size fits an int).
const Failure* check_shape(const mxArray* a, int* ndim, int* sizes, long long* count) {
  const int n = host_dim_count(a);
  if (n > MDA_MAX_DIMS) return &kTooManyDimensions;
  const HostSize* dims = host_dims(a);
  for (int k = 0; k < n; k++)
    if (dims[k] == 0) return &kEmpty;
  long long product = 1;
  for (int k = 0; k < n; k++) {
    // Stops as soon as the limit is passed, so the product never wraps.
    if (static_cast<unsigned long long>(dims[k]) >
        static_cast<unsigned long long>(MDA_MAX_ELEMENTS / product))
      return &kTooLarge;
    product *= static_cast<long long>(dims[k]);
    sizes[k] = static_cast<int>(dims[k]);
  }
  *ndim = n;
  *count = product;
  return nullptr;
}

// Elements handed to the writer per call when A is not double: 32 KiB of
// doubles on the stack, enough that the writer's own 64 KiB blocks stay full.
constexpr long long kBlock = 4096;

void write_elements(MdaFileWriter& writer, mxClassID class_id, const void* data, long long count) {
  if (class_id == mxDOUBLE_CLASS) {
    writer.writeElements(static_cast<const double*>(data), count);
    return;
  }
  double block[kBlock];
  for (long long first = 0; first < count && writer.status() == MdaStatus::kOk; first += kBlock) {
    const long long n = count - first < kBlock ? count - first : kBlock;
    if (!to_double(class_id, data, first, n, block)) return;  // refused before the file was opened
    writer.writeElements(block, n);
  }
}

// Writes the file; false, with the reason in *error, when it is not complete.
// A file that cannot be opened counts as a failed write.
bool write_file(const mxArray* a, const char* path, int type, int ndim, const int* sizes,
                long long count, FileError* error) noexcept {
  MdaFileWriter writer(path, type, ndim, sizes);
  write_elements(writer, mxGetClassID(a), mxGetData(a), count);
  const MdaStatus status = writer.close();
  if (status == MdaStatus::kOk) return true;
  *error = file_error(status, writer.osError(), writer.fileKind());
  if (status == MdaStatus::kCannotOpen) error->reason = mdaStatusName(MdaStatus::kWriteFailed);
  return false;
}

}  // namespace
}  // namespace detail
}  // namespace modesplit

MODESPLIT_MEX_ENTRY void mexFunction(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[]) {
  using namespace modesplit;
  using namespace modesplit::detail;
  static_cast<void>(plhs);
  if (nrhs < kMinInputs || nrhs > kMaxInputs) return raise(kInputCount);
  if (nlhs > 0) return raise(kOutputCount);

  const mxArray* a = prhs[0];
  const mxClassID class_id = mxGetClassID(a);
  if (!is_numeric_or_logical(class_id)) return raise(kNotNumeric);
  if (mxIsSparse(a)) return raise(kSparse);
  if (mxIsComplex(a)) return raise(kComplex);
  int ndim = 0;
  int sizes[MDA_MAX_DIMS];
  long long count = 0;
  if (const Failure* failure = check_shape(a, &ndim, sizes, &count)) return raise(*failure);

  char* path = text_argument(prhs[1]);
  if (path == nullptr) return raise(kPathNotText);
  if (text_stops_early(prhs[1], path)) return raise(kNulInPath);
  int type = default_type(class_id);
  if (nrhs == kMaxInputs) {
    char* name = text_argument(prhs[2]);
    if (name == nullptr) return raise(kTypeNotText);
    // A name cut short at char(0) ('int16' of 'int16\0x') is no name of the six.
    type = text_stops_early(prhs[2], name) ? 0 : mdaTypeCode(name);
    mxFree(name);
    if (type == 0) return raise(kUnknownType);
  } else if (type == 0) {
    return raise(kNoDefaultType);
  }

  FileError error = {};
  if (!write_file(a, path, type, ndim, sizes, count, &error))
    return raise_file_error("mdawrite", error, path);
  mxFree(path);
}
