// Helpers of the tests that compare doubles bit for bit: NaN payloads and the
// sign of zero count, which == would not see.
#ifndef MODESPLIT_TESTS_SUPPORT_BIT_EXACT_H
#define MODESPLIT_TESTS_SUPPORT_BIT_EXACT_H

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

}  // namespace test_support
}  // namespace modesplit

#endif  // MODESPLIT_TESTS_SUPPORT_BIT_EXACT_H
