#include "mda/mda.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <new>

#include "mda/mda_private.h"

namespace modesplit {

namespace detail {

long long element_count(int n, const int* sizes) {
  long long count = 1;
  for (int k = 0; k < n; ++k) {
    // count <= 2^31 and a size < 2^31 keep the product below 2^62.
    count *= std::max(1, sizes[k]);
    if (count > kCountOverflow) count = kCountOverflow;
  }
  return count;
}

}  // namespace detail

MdaPrivate::MdaPrivate(Mda* array)
    : owner(array), dims(new int[MDA_MAX_DIMS]), data(new double[1]()), typeCode(MDA_TYPE_FLOAT32) {
  std::fill(dims.get(), dims.get() + MDA_MAX_DIMS, 1);
}

Mda::Mda() : priv(new MdaPrivate(this)) {}

Mda::Mda(const Mda& other) : Mda() {
  *this = other;
}

Mda& Mda::operator=(const Mda& other) {
  if (&other == this) return *this;
  setDataType(other.dataType());
  int sizes[MDA_MAX_DIMS];
  const int n = other.dimCount();
  std::copy(other.priv->dims.get(), other.priv->dims.get() + n, sizes);
  allocate(n, sizes);
  setValues(other.priv->data.get());
  return *this;
}

Mda::~Mda() = default;

void Mda::allocate(int n, int* sizes) {
  priv->shape(n, sizes, true);
}

void MdaPrivate::shape(int n, int* sizes, bool zero_fill) {
  const int previous = owner->totalSize();
  if (n > MDA_MAX_DIMS) n = 0;
  for (int k = 0; k < n; ++k) {
    if (sizes[k] <= 0) sizes[k] = 1;
  }
  long long count = detail::element_count(n, sizes);
  std::fill(dims.get(), dims.get() + MDA_MAX_DIMS, 1);
  if (count > MDA_MAX_ELEMENTS) {
    std::printf("Unable to allocate mda. Size is too large: %d.\n",
                count > INT_MAX ? INT_MAX : static_cast<int>(count));
    count = 1;
    zero_fill = true;
  } else if (n > 0) {
    std::copy(sizes, sizes + n, dims.get());
  }
  // A buffer of the same count is kept: nobody may hold its address across
  // this call, and a fresh one costs a page fault per 512 elements. Otherwise
  // the old buffer goes first, so that two buffers of up to 1 GiB never
  // coexist; if the new one cannot be had, the array falls back to 1x1 and
  // stays valid while std::bad_alloc travels on.
  if (count != previous) {
    data.reset();
    try {
      data.reset(new double[static_cast<size_t>(count)]);
    } catch (const std::bad_alloc&) {
      std::fill(dims.get(), dims.get() + MDA_MAX_DIMS, 1);
      data.reset(new double[1]());
      throw;
    }
  }
  if (zero_fill) std::fill(data.get(), data.get() + count, 0.0);
}

void Mda::allocate(int s1, int s2, int s3, int s4, int s5, int s6) {
  int sizes[6] = {s1, s2, s3, s4, s5, s6};
  allocate(6, sizes);
}

void Mda::setDataType(int code) {
  priv->typeCode = code;
  allocate(1, 1, 1, 1, 1, 1);
}

int Mda::dataType() const {
  return priv->typeCode;
}

int Mda::size(int i) const {
  if (i >= MDA_MAX_DIMS) return 1;
  if (i < 0) return 0;
  return priv->dims[i];
}

int Mda::N1() const {
  return size(0);
}
int Mda::N2() const {
  return size(1);
}
int Mda::N3() const {
  return size(2);
}
int Mda::N4() const {
  return size(3);
}
int Mda::N5() const {
  return size(4);
}
int Mda::N6() const {
  return size(5);
}

int Mda::dimCount() const {
  int count = 2;
  for (int k = 2; k < MDA_MAX_DIMS; ++k) {
    if (priv->dims[k] >= 2) count = k + 1;
  }
  return count;
}

int Mda::totalSize() const {
  // Every size is at least 1 and the product at most MDA_MAX_ELEMENTS.
  int count = 1;
  for (int k = 0; k < MDA_MAX_DIMS; ++k) {
    count *= priv->dims[k];
  }
  return count;
}

void Mda::reshape(int s1, int s2, int s3, int s4, int s5, int s6) {
  const int sizes[6] = {s1, s2, s3, s4, s5, s6};
  // A size below 1 could only pass in pairs of negatives, and copies and files
  // would then lose elements; the exact product is tested for the rest.
  const bool positive = std::all_of(sizes, sizes + 6, [](int s) { return s >= 1; });
  if (!positive || detail::element_count(6, sizes) != totalSize()) {
    std::printf("WARNING: Unable to reshape. Inconsistent size. %d,%d,%d,%d,%d,%d %d", s1, s2, s3,
                s4, s5, s6, totalSize());
    return;
  }
  int* dims = priv->dims.get();
  std::fill(dims, dims + MDA_MAX_DIMS, 1);
  std::copy(sizes, sizes + 6, dims);
}

double Mda::value1(int i) const {
  return priv->data[i];
}

void Mda::setValue1(double v, int i) {
  priv->data[i] = v;
}

namespace {

// Flat position of (i, j, k, l), or -1 when an index is out of range. Within
// range every partial sum stays below totalSize(), so int arithmetic is exact.
int flat_position(const Mda& a, int i, int j, int k, int l) {
  const int n1 = a.N1(), n2 = a.N2(), n3 = a.N3(), n4 = a.N4();
  if (i < 0 || i >= n1 || j < 0 || j >= n2 || k < 0 || k >= n3 || l < 0 || l >= n4) return -1;
  return i + n1 * (j + n2 * (k + n3 * l));
}

int flat_position(const Mda& a, int n, const int* index) {
  int position = 0, stride = 1;
  for (int k = 0; k < n; ++k) {
    const int size = a.size(k);
    if (index[k] < 0 || index[k] >= size) return -1;
    position += stride * index[k];
    stride *= size;
  }
  return position;
}

}  // namespace

double Mda::value(int i, int j, int k, int l) const {
  const int p = flat_position(*this, i, j, k, l);
  return p < 0 ? 0.0 : priv->data[p];
}

double Mda::value(int n, const int* index) const {
  const int p = flat_position(*this, n, index);
  return p < 0 ? 0.0 : priv->data[p];
}

void Mda::setValue(double v, int i, int j, int k, int l) {
  const int p = flat_position(*this, i, j, k, l);
  if (p >= 0) priv->data[p] = v;
}

void Mda::setValue(double v, int n, const int* index) {
  const int p = flat_position(*this, n, index);
  if (p >= 0) priv->data[p] = v;
}

void Mda::setValues(const double* src) {
  std::copy(src, src + totalSize(), priv->data.get());
}

void Mda::setValues(const int* src) {
  // Through the nearest float: exact up to 2^24 in magnitude, rounded beyond.
  std::transform(src, src + totalSize(), priv->data.get(),
                 [](int v) { return static_cast<double>(static_cast<float>(v)); });
}

void Mda::setValues(const short* src) {
  std::copy(src, src + totalSize(), priv->data.get());
}

void Mda::setValues(const unsigned char* src) {
  std::copy(src, src + totalSize(), priv->data.get());
}

double* Mda::dataPtr() {
  return priv->data.get();
}

}  // namespace modesplit
