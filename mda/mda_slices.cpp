#include <algorithm>

#include "mda/mda.h"
#include "mda/mda_private.h"

namespace modesplit {

namespace {

// Tiles of this many rows and columns keep both the rows read and the rows
// written of a transposed page in the first-level cache.
constexpr int kTransposeTile = 32;

// Distance in flat positions between neighbours along dimension d (from 0).
// At most totalSize(), since the sizes multiplied are those of one array.
int stride_of(const Mda& a, int d) {
  int stride = 1;
  for (int k = 0; k < d && k < MDA_MAX_DIMS; ++k) {
    stride *= a.size(k);
  }
  return stride;
}

// Flat position of the plane's first element: idx[0] fixes dimension
// lead_dim, idx[m] for m >= 1 fixes dimension m + 2. Returns -1 when an index
// is outside its dimension, which turns the whole plane into zeros. Every
// index tested in range keeps the sum below totalSize().
int plane_origin(const Mda& a, int n, const int* idx, int lead_dim) {
  int origin = 0;
  for (int m = 0; m < n; ++m) {
    // Dimensions past the last have size 1; clamping keeps d from overflowing.
    const int d = m == 0 ? lead_dim : std::min(m, MDA_MAX_DIMS) + 2;
    if (idx[m] < 0 || idx[m] >= a.size(d)) return -1;
    if (d < MDA_MAX_DIMS) origin += idx[m] * stride_of(a, d);
  }
  return origin;
}

// The plane spanned by dimensions dim_a and dim_b of `source`, first element
// at `origin` (or zeros for a negative origin), into `result`.
void copy_plane(const Mda& source, const double* in, int origin, int dim_a, int dim_b,
                Mda& result) {
  int sizes[2] = {source.size(dim_a), source.size(dim_b)};
  const int A = sizes[0], B = sizes[1];
  // Zeros only for an index out of range; otherwise every element is copied.
  MdaPrivate::of(result).shape(2, sizes, origin < 0);
  if (origin < 0) return;
  const int stride_a = stride_of(source, dim_a), stride_b = stride_of(source, dim_b);
  double* out = result.dataPtr();
  for (int b = 0; b < B; ++b) {
    const double* line = in + origin + b * stride_b;
    double* dest = out + b * A;
    if (stride_a == 1) {
      std::copy(line, line + A, dest);
    } else {
      for (int a = 0; a < A; ++a) {
        dest[a] = line[a * stride_a];
      }
    }
  }
}

void transpose_page(const double* in, double* out, int n1, int n2) {
  for (int j0 = 0; j0 < n2; j0 += kTransposeTile) {
    const int j1 = std::min(j0 + kTransposeTile, n2);
    for (int k0 = 0; k0 < n1; k0 += kTransposeTile) {
      const int k1 = std::min(k0 + kTransposeTile, n1);
      for (int j = j0; j < j1; ++j) {
        for (int k = k0; k < k1; ++k) {
          out[j + k * n2] = in[k + j * n1];
        }
      }
    }
  }
}

}  // namespace

Mda Mda::getDataXY(int n, const int* idx) const {
  Mda result;
  if (n < 0) return result;
  copy_plane(*this, priv->data.get(), plane_origin(*this, n, idx, 2), 0, 1, result);
  return result;
}

Mda Mda::getDataXZ(int n, const int* idx) const {
  Mda result;
  if (n < 1) return result;
  copy_plane(*this, priv->data.get(), plane_origin(*this, n, idx, 1), 0, 2, result);
  return result;
}

Mda Mda::getDataYZ(int n, const int* idx) const {
  Mda result;
  if (n < 1) return result;
  copy_plane(*this, priv->data.get(), plane_origin(*this, n, idx, 0), 1, 2, result);
  return result;
}

Mda Mda::transpose() const {
  Mda result;
  int sizes[MDA_MAX_DIMS];
  std::copy(priv->dims.get(), priv->dims.get() + MDA_MAX_DIMS, sizes);
  std::swap(sizes[0], sizes[1]);
  MdaPrivate::of(result).shape(MDA_MAX_DIMS, sizes, false);  // every element is written
  const int n1 = N1(), n2 = N2();
  const int page = n1 * n2, pages = totalSize() / page;
  const double* in = priv->data.get();
  double* out = result.priv->data.get();
  for (int p = 0; p < pages; ++p) {
    transpose_page(in + p * page, out + p * page, n1, n2);
  }
  return result;
}

}  // namespace modesplit
