// Planes and transpose: the worked tables, refusals, and random shapes
// against a literal element-by-element construction.
#include <random>
#include <string>
#include <vector>

#include "mda/mda.h"
#include "support/mda_arrays.h"

namespace {

using modesplit::Mda;
using modesplit::MDA_TYPE_FLOAT32;
using modesplit::MDA_TYPE_INT16;
using modesplit::test_support::elements_of;
using modesplit::test_support::make_counting;
using modesplit::test_support::same_bits;
using modesplit::test_support::shape_of;

// Each plane keeps two of the first three dimensions free and fixes the remaining one: kXY fixes
// the third, kXZ the second, kYZ the first.
enum class Plane { kXY, kXZ, kYZ };

Mda slice(const Mda& a, Plane p, const std::vector<int>& idx) {
  const int n = static_cast<int>(idx.size());
  switch (p) {
    case Plane::kXY:
      return a.getDataXY(n, idx.data());
    case Plane::kXZ:
      return a.getDataXZ(n, idx.data());
    // kYZ shares the default branch, so every path returns a value; a new enumerator without its
    // own case would silently be sliced as YZ.
    default:
      return a.getDataYZ(n, idx.data());
  }
}

// The plane built one element at a time through value(n + 2, index).
Mda reference_slice(const Mda& a, Plane p, const std::vector<int>& idx) {
  const int n = static_cast<int>(idx.size());
  // The free dimensions, counted from 0: XY gives (0, 1), XZ (0, 2), YZ (1, 2). In the result,
  // dim_a becomes the first dimension and dim_b the second.
  const int dim_a = p == Plane::kYZ ? 1 : 0, dim_b = p == Plane::kXY ? 1 : 2;
  // Slots that idx does not fill stay 0. XZ and YZ need at least one index here: with n = 0 the
  // vector has two slots, and dim_b = 2 would write past its end.
  std::vector<int> index(static_cast<size_t>(n) + 2, 0);
  const int fixed_first = p == Plane::kXY ? 2 : (p == Plane::kXZ ? 1 : 0);
  for (int m = 0; m < n; ++m) {
    // The first index goes to the fixed dimension, and later ones to dimension 3 onwards. For XZ
    // with {1, 0}, index[1] = 1 and index[3] = 0.
    index[static_cast<size_t>(m == 0 ? fixed_first : m + 2)] = idx[m];
  }
  Mda result;
  result.allocate(a.size(dim_a), a.size(dim_b), 1, 1, 1, 1);
  for (int b = 0; b < a.size(dim_b); ++b) {
    for (int i = 0; i < a.size(dim_a); ++i) {
      index[static_cast<size_t>(dim_a)] = i;
      index[static_cast<size_t>(dim_b)] = b;
      result.setValue(a.value(n + 2, index.data()), i, b, 0, 0);
    }
  }
  return result;
}

struct SliceCase {
  const char* name;
  Plane plane;
  std::vector<int> idx;
  std::vector<int> shape;
  std::vector<double> elements;
};

TEST(MdaSlices, WorkedTable) {
  const Mda source = make_counting(MDA_TYPE_INT16, {2, 3, 4});  // (i, j, k) holds i + 2j + 6k
  const std::vector<double> zeros(6, 0.0);
  // Elements are listed with the first dimension running fastest. XZ at 1 holds i + 2 + 6k, so it
  // starts 2, 3 and then jumps to 8, 9. An index outside its dimension gives zeros but keeps the
  // plane's full shape, while an empty XY list reads the plane at 0.
  const SliceCase cases[] = {
      {"XY at 2", Plane::kXY, {2}, {2, 3}, {12, 13, 14, 15, 16, 17}},
      {"XY past the end", Plane::kXY, {4}, {2, 3}, zeros},
      {"XY at -1", Plane::kXY, {-1}, {2, 3}, zeros},
      {"XY at 2, then 0 in dimension 4", Plane::kXY, {2, 0}, {2, 3}, {12, 13, 14, 15, 16, 17}},
      {"XY at 2, then 1 in dimension 4 of size 1", Plane::kXY, {2, 1}, {2, 3}, zeros},
      {"XY with no index", Plane::kXY, {}, {2, 3}, {0, 1, 2, 3, 4, 5}},
      {"XZ at 1", Plane::kXZ, {1}, {2, 4}, {2, 3, 8, 9, 14, 15, 20, 21}},
      {"XZ at 3", Plane::kXZ, {3}, {2, 4}, std::vector<double>(8, 0.0)},
      {"YZ at 1", Plane::kYZ, {1}, {3, 4}, {1, 3, 5, 7, 9, 11, 13, 15, 17, 19, 21, 23}},
  };
  for (const SliceCase& c : cases) {
    SCOPED_TRACE(c.name);
    const Mda got = slice(source, c.plane, c.idx);
    EXPECT_EQ(got.dataType(), MDA_TYPE_FLOAT32);
    EXPECT_EQ(shape_of(got), c.shape);
    EXPECT_TRUE(same_bits(elements_of(got), c.elements));
  }
  // Slicing must leave the source's type and shape as they were, even though the planes come back
  // as float32.
  EXPECT_EQ(source.dataType(), MDA_TYPE_INT16);
  EXPECT_EQ(shape_of(source), (std::vector<int>{2, 3, 4}));
}

TEST(MdaSlices, FourthDimension) {
  const Mda source = make_counting(MDA_TYPE_FLOAT32, {2, 3, 4, 2});
  // A step in the fourth dimension adds 2 * 3 * 4 = 24, so XY at 3 starts at 3 * 6 = 18, and at
  // {3, 1} it starts at 18 + 24 = 42.
  EXPECT_TRUE(same_bits(elements_of(slice(source, Plane::kXY, {3})), {18, 19, 20, 21, 22, 23}));
  EXPECT_TRUE(same_bits(elements_of(slice(source, Plane::kXY, {3, 1})), {42, 43, 44, 45, 46, 47}));
  EXPECT_TRUE(same_bits(elements_of(slice(source, Plane::kYZ, {1, 1})),
                        {25, 27, 29, 31, 33, 35, 37, 39, 41, 43, 45, 47}));
}

TEST(MdaSlices, CountsBelowTheMinimumAreRefused) {
  // Counting from 1 leaves no zero in the source, so the 0 expected below cannot be an element
  // read from it.
  const Mda source = make_counting(MDA_TYPE_FLOAT32, {2, 3, 4}, 1.0);
  const int idx[] = {0};
  // XY accepts a count of 0 but XZ and YZ need at least 1, so 0 is refused for those two and
  // negative counts for the planes tried with them.
  const Mda refused[] = {source.getDataXY(-1, idx), source.getDataXZ(0, idx),
                         source.getDataYZ(0, nullptr), source.getDataYZ(-5, idx)};
  for (const Mda& r : refused) {
    EXPECT_EQ(r.dataType(), MDA_TYPE_FLOAT32);
    EXPECT_EQ(shape_of(r), (std::vector<int>{1, 1}));
    EXPECT_TRUE(same_bits(elements_of(r), {0}));
  }
}

// Random shapes of up to 5 dimensions, counts and indices (in range or one
// outside), every plane: the same array as the literal construction.
TEST(MdaSlices, MatchTheElementByElementConstruction) {
  const unsigned seed = 90210;
  SCOPED_TRACE("seed " + std::to_string(seed));
  // One generator feeds every draw, so adding or reordering a draw changes all the shapes and
  // indices that follow.
  std::mt19937 rng(seed);
  std::uniform_int_distribution<int> rank(1, 5), size_of(1, 4), count_of(0, 4);
  for (int trial = 0; trial < 400; ++trial) {
    SCOPED_TRACE("trial " + std::to_string(trial));
    std::vector<int> shape(static_cast<size_t>(rank(rng)));
    for (int& s : shape) {
      s = size_of(rng);
    }
    const Mda source = make_counting(MDA_TYPE_INT16, shape, 1.0);
    for (Plane p : {Plane::kXY, Plane::kXZ, Plane::kYZ}) {
      // XY gets 0 to 4 indices, the others 1 to 5, which keeps each count at or above the plane's
      // minimum and lets some lists run past the source's rank.
      std::vector<int> idx(static_cast<size_t>(count_of(rng) + (p == Plane::kXY ? 0 : 1)));
      for (int& i : idx) {
        // Sizes are at most 4, so -1 and 4 are out of range in any dimension, and smaller values
        // are too when the dimension is short.
        i = std::uniform_int_distribution<int>(-1, 4)(rng);
      }
      const Mda got = slice(source, p, idx), want = reference_slice(source, p, idx);
      EXPECT_EQ(got.dataType(), MDA_TYPE_FLOAT32);
      EXPECT_EQ(shape_of(got), shape_of(want));
      EXPECT_TRUE(same_bits(elements_of(got), elements_of(want)));
    }
  }
}

TEST(MdaTranspose, WorkedTable) {
  // For 2x3 the source holds 1 + i + 2j, so walking j first gives 1, 3, 5 and then 2, 4, 6. A
  // third dimension is transposed page by page: the second page repeats the pattern with 6 added.
  const std::pair<std::vector<int>, std::vector<double>> rows[] = {
      {{2, 3}, {1, 3, 5, 2, 4, 6}},
      {{2, 3, 2}, {1, 3, 5, 2, 4, 6, 7, 9, 11, 8, 10, 12}},
      {{1, 4}, {1, 2, 3, 4}},
  };
  for (const auto& [shape, elements] : rows) {
    SCOPED_TRACE(std::to_string(shape[0]) + "x" + std::to_string(shape[1]));
    const Mda t = make_counting(MDA_TYPE_INT16, shape, 1.0).transpose();
    std::vector<int> want_shape = shape;
    // Only the first two dimensions trade places, so every row needs a shape of at least two
    // entries.
    std::swap(want_shape[0], want_shape[1]);
    EXPECT_EQ(shape_of(t), want_shape);
    EXPECT_EQ(t.dataType(), MDA_TYPE_FLOAT32);
    EXPECT_TRUE(same_bits(elements_of(t), elements));
  }
}

// Random shapes, pages larger than one tile included: result(j, k, rest) =
// source(k, j, rest), and transposing twice gives the source back.
TEST(MdaTranspose, RandomShapes) {
  const unsigned seed = 31337;
  SCOPED_TRACE("seed " + std::to_string(seed));
  std::mt19937 rng(seed);
  std::uniform_int_distribution<int> rank(1, 4), small(1, 4), large(1, 80);
  for (int trial = 0; trial < 60; ++trial) {
    SCOPED_TRACE("trial " + std::to_string(trial));
    std::vector<int> shape(static_cast<size_t>(rank(rng)));
    for (size_t k = 0; k < shape.size(); ++k) {
      // Only the page dimensions are large; keeping the others at 4 or less bounds a trial at 80 *
      // 80 * 4 * 4 = 102400 elements.
      shape[k] = k < 2 ? large(rng) : small(rng);
    }
    const Mda source = make_counting(MDA_TYPE_INT16, shape, 1.0);
    const Mda t = source.transpose();
    // A size mismatch ends the test here, before the loops below index t using the source's
    // bounds.
    ASSERT_EQ(t.N1(), source.N2());
    ASSERT_EQ(t.N2(), source.N1());
    // Sizes are compared well past the highest rank drawn, so the transpose must also agree with
    // its source on dimensions neither was given.
    for (int k = 2; k < 50; ++k) {
      ASSERT_EQ(t.size(k), source.size(k));
    }
    // The array's own entries serve as loop counters, so index is always the complete source
    // coordinate; four levels cover the largest rank drawn.
    int index[4] = {0, 0, 0, 0};
    for (index[3] = 0; index[3] < source.N4(); ++index[3]) {
      for (index[2] = 0; index[2] < source.N3(); ++index[2]) {
        for (index[1] = 0; index[1] < source.N2(); ++index[1]) {
          for (index[0] = 0; index[0] < source.N1(); ++index[0]) {
            const int swapped[4] = {index[1], index[0], index[2], index[3]};
            ASSERT_EQ(t.value(4, swapped), source.value(4, index));
          }
        }
      }
    }
    const Mda back = t.transpose();
    EXPECT_EQ(shape_of(back), shape_of(source));
    EXPECT_TRUE(same_bits(elements_of(back), elements_of(source)));
  }
}

}  // namespace
