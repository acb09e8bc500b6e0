// Helpers of the tests that compare doubles bit for bit: NaN payloads and the
// sign of zero count, which == would not see.
#ifndef MODESPLIT_TESTS_SUPPORT_BIT_EXACT_H
#define MODESPLIT_TESTS_SUPPORT_BIT_EXACT_H

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

namespace modesplit {
namespace test_support {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

inline uint64_t bits(double v) {
  uint64_t b;
  std::memcpy(&b, &v, sizeof b);
  return b;
}

// The same result to the bit, except that any NaN matches any NaN: which NaN
// an operation returns when both of its operands are NaN is the processor's
// choice by operand position, and a compiler may swap the operands of a
// commutative operation. The sign of zero and every other bit must agree.
inline bool identical(double a, double b) {
  return bits(a) == bits(b) || (std::isnan(a) && std::isnan(b));
}

}  // namespace test_support
}  // namespace modesplit

#endif  // MODESPLIT_TESTS_SUPPORT_BIT_EXACT_H
