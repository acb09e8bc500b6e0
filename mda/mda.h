// Mda: a multi-dimensional array of doubles with its own binary file format.
//
// An array has 50 dimension sizes (sizes past the last one that matters are 1)
// and holds totalSize() elements as doubles, first index fastest. Its data
// type code decides only how the elements are encoded in a file, never how
// they are held in memory. Every array owns its sizes and its element buffer;
// copies are deep, and an array is never moved or shares its storage.
//
// Limits: at most MDA_MAX_DIMS sizes, at most MDA_MAX_ELEMENTS elements, so
// every flat position fits an int. Refusals are reported by a 0 result or by
// the shape left behind, and most print one line to standard output; nothing
// throws except the allocator (std::bad_alloc), after which the array is a
// valid 1x1 array holding 0.
//
// Calls outside a contract are refused with a defined result and touch no
// memory outside the arrays: allocate() with more than MDA_MAX_DIMS sizes, a
// slice with a count below its minimum. What stays the caller's to respect:
// value1()/setValue1() positions in [0, totalSize()), at least totalSize()
// values behind setValues(), at least n entries behind every (n, pointer) pair.
//
// Not thread-safe per array; distinct arrays share nothing. The file format
// is little-endian and the library builds only for little-endian hosts.
#ifndef MODESPLIT_MDA_MDA_H
#define MODESPLIT_MDA_MDA_H

#include <memory>

namespace modesplit {

// Data type codes: the encoding of one element in a file.
constexpr int MDA_TYPE_COMPLEX = -1;  // float32 real part, float32 imaginary part
constexpr int MDA_TYPE_BYTE = -2;     // uint8
constexpr int MDA_TYPE_FLOAT32 = -3;  // float32; the type of every new array
constexpr int MDA_TYPE_INT16 = -4;    // int16
constexpr int MDA_TYPE_INT32 = -5;    // int32
constexpr int MDA_TYPE_UINT16 = -6;   // uint16

constexpr int MDA_MAX_DIMS = 50;
constexpr int MDA_MAX_ELEMENTS = 134217728;  // 2^27 doubles: 1 GiB

class MdaPrivate;

class Mda {
 public:
  // A 1x1 array holding 0.0, of type MDA_TYPE_FLOAT32.
  Mda();
  Mda(const Mda& other);
  // Deep copy: type, the first dimCount() sizes and the elements. Self
  // assignment does nothing.
  Mda& operator=(const Mda& other);
  virtual ~Mda();

  // --- Shape -----------------------------------------------------------------

  // New shape from the first n sizes (the others become 1) and a fresh buffer
  // of zeros; the old elements are gone, the data type stays. A size of 0 or
  // less becomes 1, and is also written back as 1 into `sizes`. n <= 0 gives a
  // 1x1 array without reading `sizes`. A product above MDA_MAX_ELEMENTS (formed
  // without wrap-around) prints "Unable to allocate mda. Size is too large:
  // %d.\n" with the product, or 2147483647 when the product exceeds an int, and
  // leaves a 1x1 array. n above MDA_MAX_DIMS is refused silently: 1x1 array,
  // `sizes` neither read nor written. Cost: O(count) to zero the buffer.
  void allocate(int n, int* sizes);
  void allocate(int s1, int s2, int s3, int s4, int s5, int s6);

  // Stores the code unchecked (any value is kept) and resets to a 1x1 array
  // holding 0.0.
  void setDataType(int code);
  int dataType() const;

  // Size along dimension i (from 0): 1 for i >= MDA_MAX_DIMS, 0 for i < 0.
  int size(int i) const;
  int N1() const;
  int N2() const;
  int N3() const;
  int N4() const;
  int N5() const;
  int N6() const;
  // One more than the last dimension of size 2 or more, and at least 2.
  int dimCount() const;
  int totalSize() const;

  // New sizes for the first six dimensions (the rest become 1), keeping the
  // buffer and the flat order of the elements. Refused, with "WARNING: Unable
  // to reshape. Inconsistent size. %d,%d,%d,%d,%d,%d %d" (the six sizes and
  // totalSize(), no line end) and no change, when a size is below 1 or the
  // product differs from totalSize().
  void reshape(int s1, int s2, int s3, int s4, int s5, int s6);

  // --- Elements --------------------------------------------------------------

  // Element at flat position i; no range test.
  double value1(int i) const;
  // Element (i, j, k, l) with every later index 0, or 0.0 when an index is out
  // of range.
  double value(int i, int j, int k, int l) const;
  // Element at the n indices in `index` (later ones 0), or 0.0 when one is out
  // of range (indices past the 50th dimension must be 0). n <= 0 reads element
  // 0 and does not read `index`.
  double value(int n, const int* index) const;
  void setValue1(double v, int i);
  // Writes as value() reads; out of range, nothing is written.
  void setValue(double v, int i, int j, int k, int l);
  void setValue(double v, int n, const int* index);

  // Fill all totalSize() elements from `src`, in storage order. Doubles are
  // copied; ints go through the nearest float (exact up to 2^24 in
  // magnitude: 16777217 becomes 16777216.0); shorts and bytes arrive exactly.
  void setValues(const double* src);
  void setValues(const int* src);
  void setValues(const short* src);
  void setValues(const unsigned char* src);

  // The element buffer. Valid until allocate(), setDataType(), assignment or
  // read() replaces it (a call that keeps the element count may keep the
  // buffer too; rely on neither); reshape() keeps it.
  double* dataPtr();

  // --- Files -----------------------------------------------------------------
  // A file: int32 type code, int32 bytes per element, int32 N, N int32 sizes,
  // then every element in storage order in the type's encoding. The reader also
  // takes the untyped header (N, then the sizes; complex elements), recognised
  // by a first integer of 0 or more. Writing converts each double: float32 and
  // complex narrow to the nearest float (the imaginary part written is +0.0);
  // the integer types truncate toward zero to int32 (NaN and out-of-range
  // values give -2147483648) and then keep the low 16 or 8 bits.
  // mda/mda_io.h reads and writes the same files without printing, straight
  // into and out of a buffer of the caller's, replacing a file whole where
  // write() rewrites it in place, and says why it stopped.

  // Replaces type, shape and elements with those of the file. Returns 1 when
  // the header was accepted and every element was read, 0 otherwise:
  // - the file cannot be opened: silent; 1x1 holding 0, data type as before;
  // - N above 50, or N of 0 or less (an empty file): a message; 1x1 as above;
  // - a negative code outside the table: "Unrecognized data type %d\n"; the
  //   header's type and sizes, every element 0;
  // - sizes whose product exceeds MDA_MAX_ELEMENTS: the allocate() message;
  //   1x1 of the header's type holding the file's first element;
  // - the file ends (or fails) before every header size or element arrived:
  //   "Truncated mda file: %s\n" with the path; the header's type and sizes,
  //   the elements that arrived (a partial last one with zeros for its
  //   missing bytes), zeros after them. A missing size counts as 1.
  // Nothing past the last element is read. Allocates only the element buffer.
  int read(const char* path);

  // Creates or empties the file and writes the array. Returns 1 when the file
  // holds all of it. 0 when the path cannot be opened, when a write or closing
  // the file fails (a full device), both with "Unable to write mda file:
  // %s\n", or for a code outside the table, which writes the header alone
  // (with 4 bytes per element) and prints "Problem in do_write... unexpected
  // data type: %d\n". The array is not changed. Allocates nothing.
  int write(const char* path) const;

  // --- Planes and transpose ----------------------------------------------------
  // New arrays of type MDA_TYPE_FLOAT32 whatever this array's type; the source
  // is not changed. Dimensions are numbered from 1 (X, Y, Z).

  // The N1 x N2 plane at the indices idx[0 .. n-1] of dimensions 3 .. n+2
  // (dimensions past n+2 at index 0). An index out of range gives a plane of
  // zeros of the full shape. n < 0 is refused: a 1x1 array holding 0.
  Mda getDataXY(int n, const int* idx) const;
  // The N1 x N3 plane at idx[0] in dimension 2 and idx[1 .. n-1] in dimensions
  // 4 .. n+2. n < 1 is refused as above.
  Mda getDataXZ(int n, const int* idx) const;
  // The N2 x N3 plane at idx[0] in dimension 1 and idx[1 .. n-1] in dimensions
  // 4 .. n+2. n < 1 is refused as above.
  Mda getDataYZ(int n, const int* idx) const;
  // Swaps the first two dimensions of every N1 x N2 page: result(j, k, rest) =
  // this(k, j, rest), sizes N2, N1, N3, ... Cost: O(totalSize()).
  Mda transpose() const;

 private:
  friend class MdaPrivate;
  std::unique_ptr<MdaPrivate> priv;
};

}  // namespace modesplit

#endif  // MODESPLIT_MDA_MDA_H
