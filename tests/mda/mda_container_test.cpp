// The array container: shape, limits, element access, conversions, copies.
#include <algorithm>
#include <climits>
#include <cmath>
#include <memory>
#include <numeric>
#include <random>
#include <string>
#include <vector>

#include "mda/mda.h"
#include "support/mda_arrays.h"

namespace {

using modesplit::Mda;
using modesplit::MDA_MAX_ELEMENTS;
using modesplit::MDA_TYPE_BYTE;
using modesplit::MDA_TYPE_FLOAT32;
using modesplit::MDA_TYPE_INT16;
using modesplit::MDA_TYPE_INT32;
using modesplit::test_support::elements_of;
using modesplit::test_support::make_counting;
using modesplit::test_support::output_of;
using modesplit::test_support::same_bits;
using modesplit::test_support::shape_of;

// Every element 0.0 and the element count that the sizes promise.
void expect_fresh(const Mda& a, const std::vector<int>& shape) {
  // The shape is compared as shape_of reports it, which starts at two dimensions, so a fresh
  // single-element array is passed here as {1, 1}.
  EXPECT_EQ(shape_of(a), shape);
  long long count = 1;
  for (int s : shape) {
    count *= s;
  }
  // A wrong count ends the helper before the element comparison. ASSERT leaves just this function,
  // so the calling test carries on with its next check.
  ASSERT_EQ(a.totalSize(), count);
  // The comparison is by bits because == would take -0.0 for 0.0, and a fresh array must hold
  // positive zeros.
  EXPECT_TRUE(same_bits(elements_of(a), std::vector<double>(static_cast<size_t>(count), 0.0)));
}

TEST(MdaShape, NewArrayIsOneFloat32Zero) {
  Mda a;
  EXPECT_EQ(a.dataType(), MDA_TYPE_FLOAT32);
  EXPECT_EQ(a.dimCount(), 2);
  // The loop runs past dimCount() on purpose: sizes 2 to 5 lie beyond the two counted dimensions
  // and must still read as 1, so that products such as the one below work.
  for (int i = 0; i < 6; ++i) {
    EXPECT_EQ(a.size(i), 1) << i;
  }
  EXPECT_EQ(a.N1() * a.N2() * a.N3() * a.N4() * a.N5() * a.N6(), 1);
  EXPECT_EQ(a.totalSize(), 1);
  EXPECT_TRUE(same_bits(elements_of(a), {0.0}));
}

struct AllocateCase {
  const char* name;
  std::vector<int> sizes;
  std::vector<int> shape;        // the first dimCount() sizes afterwards
  std::vector<int> sizes_after;  // the caller's array afterwards
  std::string message;
};

TEST(MdaShape, AllocateTable) {
  const std::vector<int> ones49(49, 1);
  // Forty-nine ones followed by a 2 put the significant size in the last permitted place. If the
  // fiftieth size were dropped, the array would shrink to {1, 1} with one element.
  std::vector<int> last_of_50 = ones49;
  last_of_50.push_back(2);
  const std::string too_large = "Unable to allocate mda. Size is too large: ";
  // The refused rows sit around the limit of 134217728 elements: 8192 x 16385 is 134225920, just
  // above it. A product too large for an int is reported as 2147483647. In 32-bit arithmetic 65536
  // x 65536 would become 0 and 65536 x 65537 would become 65536, and both would then pass a plain
  // limit check.
  const AllocateCase cases[] = {
      {"sizes of 0 or less become 1", {4, 0, -7}, {4, 1}, {4, 1, 1}, ""},
      {"inner ones count, trailing ones do not", {2, 1, 3, 1}, {2, 1, 3}, {2, 1, 3, 1}, ""},
      {"the fiftieth size", last_of_50, last_of_50, last_of_50, ""},
      {"one past the limit", {134217729}, {1, 1}, {134217729}, too_large + "134217729.\n"},
      {"past the limit by a product",
       {8192, 16385},
       {1, 1},
       {8192, 16385},
       too_large + "134225920.\n"},
      {"65536 x 65536 does not wrap to 0",
       {65536, 65536},
       {1, 1},
       {65536, 65536},
       too_large + "2147483647.\n"},
      {"65536 x 65537 does not wrap to 65536",
       {65536, 65537},
       {1, 1},
       {65536, 65537},
       too_large + "2147483647.\n"},
      {"a product past 64 bits",
       {INT_MAX, INT_MAX, INT_MAX},
       {1, 1},
       {INT_MAX, INT_MAX, INT_MAX},
       too_large + "2147483647.\n"},
      {"fifty sizes of 2",
       std::vector<int>(50, 2),
       {1, 1},
       std::vector<int>(50, 2),
       too_large + "2147483647.\n"},
      {"a refused size is still replaced by 1",
       {0, 65536, 65536},
       {1, 1},
       {1, 65536, 65536},
       too_large + "2147483647.\n"},
  };
  for (const AllocateCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Starting from a filled 3 x 4 array makes leftovers visible: a refused allocation must still
    // drop the old elements and end as a single zero, while the data type stays.
    Mda a = make_counting(MDA_TYPE_INT32, {3, 4});
    // allocate() writes to the array it is given, turning sizes of 0 or less into 1, so the call
    // works on a copy. {4, 0, -7} comes back as {4, 1, 1}.
    std::vector<int> sizes = c.sizes;
    EXPECT_EQ(output_of([&] { a.allocate(static_cast<int>(sizes.size()), sizes.data()); }),
              c.message);
    EXPECT_EQ(sizes, c.sizes_after);
    EXPECT_EQ(a.dataType(), MDA_TYPE_INT32);
    expect_fresh(a, c.shape);
  }
}

TEST(MdaShape, AllocateWithoutSizesReadsNothing) {
  Mda a = make_counting(MDA_TYPE_INT16, {2, 2});
  // With a count of 0 or less the pointer must not be followed, so a null pointer is enough to
  // expose a read.
  a.allocate(0, nullptr);
  expect_fresh(a, {1, 1});
  a.allocate(-3, nullptr);
  expect_fresh(a, {1, 1});
}

TEST(MdaShape, AllocateOfMoreThanFiftySizesIsRefused) {
  Mda a = make_counting(MDA_TYPE_INT16, {2, 2});
  // The zeros act as markers. allocate() replaces a 0 by 1 when it processes the sizes, so finding
  // all 50 zeros afterwards shows that the refusal came before any size was touched.
  std::vector<int> sizes(51, 0);
  sizes[0] = 3;
  EXPECT_EQ(output_of([&] { a.allocate(51, sizes.data()); }), "");
  expect_fresh(a, {1, 1});
  EXPECT_EQ(a.dataType(), MDA_TYPE_INT16);
  EXPECT_EQ(std::count(sizes.begin(), sizes.end(), 0), 50) << "the sizes were rewritten";
}

TEST(MdaShape, AllocateAcceptsExactlyTheLimit) {
  Mda a;
  // 8192 x 16384 is 134217728, the largest count accepted. The write below goes to position 8191 +
  // 8192 x 16383 = 134217727, the last element.
  int sizes[] = {8192, 16384};
  EXPECT_EQ(output_of([&] { a.allocate(2, sizes); }), "");
  ASSERT_EQ(a.totalSize(), MDA_MAX_ELEMENTS);
  EXPECT_EQ(a.value1(MDA_MAX_ELEMENTS - 1), 0.0);
  a.setValue(2.5, 8191, 16383, 0, 0);
  EXPECT_EQ(a.dataPtr()[MDA_MAX_ELEMENTS - 1], 2.5);
}

TEST(MdaShape, SizeAndDimCount) {
  Mda a;
  std::vector<int> sizes(50, 1);
  sizes[0] = 2;
  sizes[49] = 7;
  a.allocate(50, sizes.data());
  // A dimension past the last one has size 1, however far past it is, while a negative dimension
  // has size 0.
  const std::pair<int, int> size_rows[] = {{0, 2}, {1, 1}, {49, 7}, {50, 1}, {1000, 1}, {-1, 0}};
  for (auto [i, want] : size_rows) {
    EXPECT_EQ(a.size(i), want) << "size(" << i << ")";
  }

  // dimCount() drops trailing ones but never goes below 2: {5} counts as 2, {2, 3, 1, 1, 4} keeps
  // its inner ones and counts as 5, and {2, 3, 1, 1, 1} falls back to 2.
  const std::pair<std::vector<int>, int> dim_rows[] = {
      {{5}, 2}, {{1, 1, 3}, 3}, {{2, 3, 1, 1, 4}, 5}, {{2, 3, 1, 1, 1}, 2}, {sizes, 50}};
  for (const auto& [shape, want] : dim_rows) {
    std::vector<int> s = shape;
    a.allocate(static_cast<int>(s.size()), s.data());
    EXPECT_EQ(a.dimCount(), want) << "shape of " << s.size() << " sizes";
  }
}

struct ReshapeCase {
  const char* name;
  int sizes[6];
  bool accepted;
};

TEST(MdaShape, ReshapeTable) {
  const ReshapeCase cases[] = {
      {"same count", {2, 3, 4, 1, 1, 1}, true},
      {"all in the sixth", {1, 1, 1, 1, 1, 24}, true},
      {"a different count", {5, 5, 1, 1, 1, 1}, false},
      {"a zero", {24, 0, 1, 1, 1, 1}, false},
      {"two negatives whose product matches", {-4, -6, 1, 1, 1, 1}, false},
      {"a negative and a positive", {-24, 1, 1, 1, 1, 1}, false},
      {"a product that wraps to 24 in 32 bits", {65536, 65536, 24, 1, 1, 1}, false},
  };
  for (const ReshapeCase& c : cases) {
    SCOPED_TRACE(c.name);
    Mda a = make_counting(MDA_TYPE_INT16, {4, 6});
    // The address is kept to show that reshape() leaves the buffer in place, whether it accepts
    // the sizes or refuses them.
    const double* buffer = a.dataPtr();
    const std::string printed = output_of(
        [&] { a.reshape(c.sizes[0], c.sizes[1], c.sizes[2], c.sizes[3], c.sizes[4], c.sizes[5]); });
    std::vector<int> want_shape = {4, 6};
    std::string want_message;
    if (c.accepted) {
      want_shape.assign(c.sizes, c.sizes + 6);
      // An accepted shape is reported without its trailing ones, down to two sizes: {2, 3, 4, 1,
      // 1, 1} becomes {2, 3, 4}, while a 24 in the sixth place keeps all six.
      while (want_shape.size() > 2 && want_shape.back() == 1) {
        want_shape.pop_back();
      }
    } else {
      want_message = "WARNING: Unable to reshape. Inconsistent size. ";
      for (int k = 0; k < 6; ++k) {
        want_message += std::to_string(c.sizes[k]) + (k < 5 ? "," : "");
      }
      want_message += " 24";
    }
    EXPECT_EQ(printed, want_message);
    EXPECT_EQ(shape_of(a), want_shape);
    EXPECT_EQ(a.dataPtr(), buffer);
    std::vector<double> counting(24);
    std::iota(counting.begin(), counting.end(), 0.0);
    EXPECT_TRUE(same_bits(elements_of(a), counting));
    EXPECT_EQ(a.dataType(), MDA_TYPE_INT16);
  }
}

TEST(MdaShape, ReshapeClearsTheSizesPastTheSixth) {
  // The 24 sits in the seventh dimension, which reshape() has no argument for. If that size were
  // left alone, the new shape would still count seven dimensions and promise 24 x 24 elements for
  // a buffer of 24.
  Mda a = make_counting(MDA_TYPE_FLOAT32, {1, 1, 1, 1, 1, 1, 24});
  ASSERT_EQ(a.dimCount(), 7);
  a.reshape(24, 1, 1, 1, 1, 1);
  EXPECT_EQ(shape_of(a), (std::vector<int>{24, 1}));
  EXPECT_EQ(a.value1(23), 23.0);
}

TEST(MdaShape, SetDataTypeDiscardsShapeAndElements) {
  Mda a = make_counting(MDA_TYPE_FLOAT32, {3, 4}, 1.0);
  // Changing the type throws the array away, so code that wants both a type and a shape has to set
  // the type first and allocate afterwards.
  a.setDataType(MDA_TYPE_BYTE);
  EXPECT_EQ(a.dataType(), MDA_TYPE_BYTE);
  expect_fresh(a, {1, 1});
  a.setDataType(12345);  // any code is stored
  EXPECT_EQ(a.dataType(), 12345);
}

// Flat position of the first n indices within `shape`, or -1 out of range.
int reference_position(const std::vector<int>& shape, int n, const int* index) {
  // The first index varies fastest. For shape {2, 3} and index {1, 2} the strides are 1 and 2,
  // which gives 1 + 2 x 2 = 5, the last of the six positions.
  int flat = 0, stride = 1;
  for (int k = 0; k < n; ++k) {
    if (index[k] < 0 || index[k] >= shape[static_cast<size_t>(k)]) return -1;
    flat += stride * index[k];
    stride *= shape[static_cast<size_t>(k)];
  }
  return flat;
}

// value() and setValue() in both index forms against the flat position
// computed here, for random indices in and out of range.
TEST(MdaElements, IndexedAccessMatchesFlatPositions) {
  const unsigned seed = 20240611;
  SCOPED_TRACE("seed " + std::to_string(seed));
  std::mt19937 rng(seed);
  std::uniform_int_distribution<int> size_of(1, 4);
  for (int trial = 0; trial < 300; ++trial) {
    SCOPED_TRACE("trial " + std::to_string(trial));
    std::vector<int> shape(5);
    for (int& s : shape) {
      s = size_of(rng);
    }
    // The values start at 1 so that element 0 cannot be mistaken for the 0.0 that an index out of
    // range returns.
    const Mda a = make_counting(MDA_TYPE_FLOAT32, shape, 1.0);  // position f holds f + 1
    int index[5];
    for (int k = 0; k < 5; ++k) {
      // Both bounds are inclusive, so the draw covers one step below the range and one step above
      // it as well as the valid indices.
      index[k] = std::uniform_int_distribution<int>(-1, shape[k])(rng);
    }
    // The four-index form reaches only the elements whose fifth index is 0.
    const int flat5 = reference_position(shape, 5, index);
    const int flat4 = reference_position(shape, 4, index);
    EXPECT_EQ(a.value(5, index), flat5 < 0 ? 0.0 : flat5 + 1.0);
    EXPECT_EQ(a.value(index[0], index[1], index[2], index[3]), flat4 < 0 ? 0.0 : flat4 + 1.0);

    for (const bool five : {true, false}) {
      // A fresh copy for each index form keeps the two writes apart and leaves the original to
      // build the expected elements from.
      Mda b = a;
      if (five) {
        b.setValue(-1.0, 5, index);
      } else {
        b.setValue(-1.0, index[0], index[1], index[2], index[3]);
      }
      const int flat = five ? flat5 : flat4;
      std::vector<double> want = elements_of(a);
      // For a position of -1 the expected elements stay as they were: a write out of range must
      // change nothing.
      if (flat >= 0) want[static_cast<size_t>(flat)] = -1.0;
      EXPECT_TRUE(same_bits(elements_of(b), want));
    }
  }
}

TEST(MdaElements, IndexRows) {
  Mda a = make_counting(MDA_TYPE_FLOAT32, {2, 3}, 1.0);  // positions 0..5 hold 1..6
  EXPECT_EQ(a.value(2, 0, 0, 0), 0.0);
  EXPECT_EQ(a.value(0, 3, 0, 0), 0.0);
  EXPECT_EQ(a.value(1, 2, 0, 0), 6.0);
  EXPECT_EQ(a.value(0, nullptr), 1.0) << "n = 0 reads element 0 without the index array";
  const int inner[] = {1, 2, 0};
  EXPECT_EQ(a.value(3, inner), 6.0);
  std::vector<int> far(60, 0);
  // Index 2 in the second dimension is position 2 x 2 = 4, which holds 5. The other 58 indices
  // past the array's two dimensions are 0 and do not matter.
  far[1] = 2;
  EXPECT_EQ(a.value(60, far.data()), 5.0) << "indices past the fiftieth dimension are 0";
  far[55] = 1;
  EXPECT_EQ(a.value(60, far.data()), 0.0) << "and anything else there is out of range";

  a.setValue(7.5, 1, 2, 0, 0);
  EXPECT_EQ(a.value1(5), 7.5);
  const std::vector<double> before = elements_of(a);
  // Three ways to miss: a negative index, a 1 in a dimension of size 1, and the long index array,
  // whose entry 55 is still 1.
  a.setValue(9.0, -1, 0, 0, 0);
  a.setValue(9.0, 0, 0, 1, 0);
  a.setValue(9.0, 60, far.data());
  EXPECT_TRUE(same_bits(elements_of(a), before));
}

TEST(MdaElements, SetValuesConvertsEachSourceType) {
  Mda a;
  a.allocate(5, 1, 1, 1, 1, 1);
  // Ints arrive rounded to float, which cannot hold all integers above 2^24 = 16777216: 16777217
  // lies halfway and goes to the even neighbour 16777216, and 123456789 becomes 123456792.
  const int ints[] = {16777216, 16777217, -16777217, 2147483647, 123456789};
  a.setValues(ints);
  EXPECT_TRUE(
      same_bits(elements_of(a), {16777216.0, 16777216.0, -16777216.0, 2147483648.0, 123456792.0}));

  a.allocate(2, 1, 1, 1, 1, 1);
  const short shorts[] = {-32768, 32767};
  a.setValues(shorts);
  EXPECT_TRUE(same_bits(elements_of(a), {-32768.0, 32767.0}));
  const unsigned char chars[] = {0, 255};
  a.setValues(chars);
  EXPECT_TRUE(same_bits(elements_of(a), {0.0, 255.0}));
  // Doubles are stored unrounded, and the sign of zero and NaN survive. This needs the bitwise
  // comparison, since NaN is not equal to itself.
  const double doubles[] = {-0.0, std::nan("")};
  a.setValues(doubles);
  EXPECT_TRUE(same_bits(elements_of(a), {-0.0, std::nan("")}));
  EXPECT_EQ(a.dataType(), MDA_TYPE_FLOAT32);
}

TEST(MdaCopy, CopiesAreDeepAndIndependent) {
  // The source is held by pointer so that it can be destroyed halfway through the test. A copy
  // that shared its buffer would then be left with freed memory.
  auto source = std::make_unique<Mda>(make_counting(modesplit::MDA_TYPE_INT32, {2, 3, 4}, 1.0));
  const std::vector<double> original = elements_of(*source);

  auto copy = std::make_unique<Mda>(*source);
  Mda assigned;
  assigned = *source;
  for (const Mda* c : {copy.get(), &assigned}) {
    EXPECT_EQ(c->dataType(), modesplit::MDA_TYPE_INT32);
    EXPECT_EQ(shape_of(*c), (std::vector<int>{2, 3, 4}));
    EXPECT_TRUE(same_bits(elements_of(*c), original));
    EXPECT_NE(c->value1(0), -1.0);
  }
  EXPECT_NE(copy->dataPtr(), source->dataPtr());

  // The two copies are changed at opposite ends with different values, so a buffer shared between
  // any two of the three arrays would show up in the checks that follow.
  copy->setValue1(-1.0, 0);
  assigned.setValue1(-2.0, 23);
  EXPECT_TRUE(same_bits(elements_of(*source), original));

  source.reset();
  EXPECT_EQ(copy->value1(0), -1.0);
  EXPECT_EQ(copy->value1(23), 24.0);
  Mda second(*copy);
  copy.reset();
  EXPECT_EQ(second.value1(0), -1.0);
  EXPECT_EQ(assigned.value1(23), -2.0);
}

TEST(MdaCopy, AssignmentReplacesShapeAndKeepsInnerOnes) {
  // The target starts with another type, another shape and 49 elements, so each of the three has
  // to be replaced to match the five-element source.
  Mda target = make_counting(MDA_TYPE_INT16, {7, 7});
  const Mda source = make_counting(MDA_TYPE_BYTE, {1, 1, 5}, 3.0);
  target = source;
  EXPECT_EQ(target.dimCount(), 3);
  EXPECT_EQ(shape_of(target), (std::vector<int>{1, 1, 5}));
  EXPECT_EQ(target.dataType(), MDA_TYPE_BYTE);
  EXPECT_TRUE(same_bits(elements_of(target), {3, 4, 5, 6, 7}));
}

TEST(MdaCopy, SelfAssignmentChangesNothing) {
  Mda a = make_counting(MDA_TYPE_INT16, {2, 3}, 1.0);
  const double* buffer = a.dataPtr();
  // Assigning through a reference gives a true self-assignment without spelling a = a, which
  // compilers may warn about. An operator that released its buffer before copying would lose the
  // elements here.
  Mda& same = a;
  a = same;
  EXPECT_EQ(a.dataType(), MDA_TYPE_INT16);
  EXPECT_EQ(shape_of(a), (std::vector<int>{2, 3}));
  EXPECT_TRUE(same_bits(elements_of(a), {1, 2, 3, 4, 5, 6}));
  EXPECT_EQ(a.dataPtr(), buffer);
}

}  // namespace
