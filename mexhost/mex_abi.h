// The MEX calls of the 64-bit host ABI of Linux and Windows, in the variant
// whose dimension counts and sizes are 32-bit `int`s (the entry points with
// the `_700` suffix), as a module and the host both see them.
//
// This header is the whole contract between modesplit.mexa64 and whatever
// loads it: the module is compiled against these declarations only, and our
// own host (libmx.so, libmex.so) defines exactly them, so a signature that
// drifts on either side fails to compile. Nothing here is specific to the
// modesplit module.
//
// Ownership: every mxArray is owned by the host. Arrays that the mx calls
// create while a module runs belong to that call (see mexhost/host.h) unless
// they are handed back through the output slots; host memory (mxFree) that
// they hand out belongs to the call in the same way. Data pointers stay valid
// as long as their array lives; an array without elements has null data.
#ifndef MODESPLIT_MEXHOST_MEX_ABI_H
#define MODESPLIT_MEXHOST_MEX_ABI_H

#include <cstddef>
#include <cstdint>

// What the host libraries export. A Windows DLL exports what is marked so and
// nothing else; the module and the programs import from libmx.dll and
// libmex.dll through their import libraries.
#if defined(MODESPLIT_MEXHOST_BUILD) && defined(_WIN32)
#define MODESPLIT_MEXHOST_API __declspec(dllexport)
#elif defined(MODESPLIT_MEXHOST_BUILD)
#define MODESPLIT_MEXHOST_API __attribute__((visibility("default")))
#else
#define MODESPLIT_MEXHOST_API
#endif

extern "C" {

// The host's array; its layout is private to the host.
typedef struct mxArray_tag mxArray;

// Class codes of host arrays. The numeric classes are double to uint64.
typedef enum {
  mxUNKNOWN_CLASS = 0,
  mxCELL_CLASS,
  mxSTRUCT_CLASS,
  mxLOGICAL_CLASS,
  mxCHAR_CLASS,
  mxVOID_CLASS,
  mxDOUBLE_CLASS,
  mxSINGLE_CLASS,
  mxINT8_CLASS,
  mxUINT8_CLASS,
  mxINT16_CLASS,
  mxUINT16_CLASS,
  mxINT32_CLASS,
  mxUINT32_CLASS,
  mxINT64_CLASS,
  mxUINT64_CLASS,
  mxFUNCTION_CLASS
} mxClassID;

typedef enum { mxREAL = 0, mxCOMPLEX = 1 } mxComplexity;

// Element types of the logical and char classes (1 and 2 bytes).
typedef unsigned char mxLogical;
typedef uint16_t mxChar;

// --- libmx: host arrays ---

// Numeric array of `ndim` sizes (fewer than 2 are padded with 1, trailing
// sizes of 1 beyond the second are dropped), elements set to 0. Null for a
// class that is not numeric or a negative size.
MODESPLIT_MEXHOST_API mxArray* mxCreateNumericArray_700(int ndim, const int* dims,
                                                        mxClassID class_id, mxComplexity flag);
MODESPLIT_MEXHOST_API mxArray* mxCreateLogicalArray_700(int ndim, const int* dims);
MODESPLIT_MEXHOST_API mxArray* mxCreateCharArray_700(int ndim, const int* dims);
// m-by-n sparse double array with room for nzmax (at least 1) stored values.
MODESPLIT_MEXHOST_API mxArray* mxCreateSparse_700(int m, int n, int nzmax, mxComplexity flag);
// 1x1 real arrays holding `value`.
MODESPLIT_MEXHOST_API mxArray* mxCreateDoubleScalar(double value);
MODESPLIT_MEXHOST_API mxArray* mxCreateLogicalScalar(mxLogical value);
// An m-by-n struct array with the `nfields` fields named (the names are
// copied), every value empty (null). Null for a negative size or count, or a
// null name.
MODESPLIT_MEXHOST_API mxArray* mxCreateStructMatrix_700(int m, int n, int nfields,
                                                        const char** fieldnames);
// Destroys the array; a struct with the values of its fields.
MODESPLIT_MEXHOST_API void mxDestroyArray(mxArray* array);
// A 1xN char row holding `text`, read as UTF-8 and stored as UTF-16 code
// units (a byte that is not valid UTF-8 gives U+FFFD). Null for null text.
MODESPLIT_MEXHOST_API mxArray* mxCreateString(const char* text);

MODESPLIT_MEXHOST_API int mxGetNumberOfDimensions_700(const mxArray* array);
// A read-only run of mxGetNumberOfDimensions_700(array) sizes, first first.
MODESPLIT_MEXHOST_API const int* mxGetDimensions_700(const mxArray* array);
MODESPLIT_MEXHOST_API size_t mxGetNumberOfElements(const mxArray* array);
MODESPLIT_MEXHOST_API mxClassID mxGetClassID(const mxArray* array);
MODESPLIT_MEXHOST_API bool mxIsComplex(const mxArray* array);
MODESPLIT_MEXHOST_API bool mxIsSparse(const mxArray* array);

// Real and imaginary element data in column-major order (the stored values
// of a sparse array). mxGetPr and mxGetPi are the same pointers typed as
// double, meaningful for double arrays only.
MODESPLIT_MEXHOST_API void* mxGetData(const mxArray* array);
MODESPLIT_MEXHOST_API void* mxGetImagData(const mxArray* array);
MODESPLIT_MEXHOST_API double* mxGetPr(const mxArray* array);
MODESPLIT_MEXHOST_API double* mxGetPi(const mxArray* array);

// Struct fields, by element `index` (column-major) and field number (0 ..
// mxGetNumberOfFields - 1). Setting a value hands it to the struct, which
// destroys it with itself: during a call, only an array of that call that no
// struct holds yet may be set (any other is left where it is, and the field
// as it was); a value that it replaces goes back to the call. Null (no
// value) may be set. An index or number out of range, or an array that is no
// struct, sets nothing and gets null.
MODESPLIT_MEXHOST_API void mxSetFieldByNumber_700(mxArray* array, int index, int fieldnumber,
                                                  mxArray* value);
MODESPLIT_MEXHOST_API mxArray* mxGetFieldByNumber_700(const mxArray* array, int index,
                                                      int fieldnumber);
// The value of the field named `name`; null also when there is no such field.
MODESPLIT_MEXHOST_API mxArray* mxGetField_700(const mxArray* array, int index, const char* name);
// 0 for an array that is no struct; null for a number out of range.
MODESPLIT_MEXHOST_API int mxGetNumberOfFields(const mxArray* array);
MODESPLIT_MEXHOST_API const char* mxGetFieldNameByNumber(const mxArray* array, int number);

// The characters of a char array, column by column, as a NUL-terminated
// UTF-8 string (an unpaired surrogate gives U+FFFD) in host memory. Null for
// an array of another class.
MODESPLIT_MEXHOST_API char* mxArrayToString(const mxArray* array);
// Releases host memory (what mxArrayToString gave). Memory obtained during
// a call belongs to that call, like its arrays: what the module does not
// release is released when the call ends, on success and on error alike.
// Null is ignored.
MODESPLIT_MEXHOST_API void mxFree(void* memory);

// --- libmex: calls back into the host from a running module ---

// Both end the module's call with the message (and identifier): they never
// return to the module. The Id form takes a printf format and its arguments.
MODESPLIT_MEXHOST_API void mexErrMsgTxt(const char* message);
MODESPLIT_MEXHOST_API void mexErrMsgIdAndTxt(const char* identifier, const char* format, ...)
    __attribute__((format(printf, 2, 3)));

// A warning: the call goes on. The host keeps it with the call's result.
MODESPLIT_MEXHOST_API void mexWarnMsgIdAndTxt(const char* identifier, const char* format, ...)
    __attribute__((format(printf, 2, 3)));

// The entry point that every module exports.
typedef void (*mexFunction_t)(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[]);

}  // extern "C"

#endif  // MODESPLIT_MEXHOST_MEX_ABI_H
