// Comparisons of doubles bit for bit: the sign of zero counts, which == would
// not see, and so, unless the comparison says otherwise, does a NaN's payload.
#ifndef MODESPLIT_TESTS_SUPPORT_BIT_EXACT_H
#define MODESPLIT_TESTS_SUPPORT_BIT_EXACT_H

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <vector>

namespace modesplit {
namespace test_support {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

inline uint64_t bits(double v) {
  uint64_t b;
  std::memcpy(&b, &v, sizeof b);
  return b;
}

inline double from_bits(uint64_t b) {
  double v;
  std::memcpy(&v, &b, sizeof v);
  return v;
}

// The same result to the bit, except that any NaN matches any NaN: which NaN
// an operation returns when both of its operands are NaN is the processor's
// choice by operand position, and a compiler may swap the operands of a
// commutative operation. The sign of zero and every other bit must agree.
inline bool identical(double a, double b) {
  return bits(a) == bits(b) || (std::isnan(a) && std::isnan(b));
}

// Whether two NaNs of different payloads match: they must where the values
// come out of arithmetic (see identical), and must not where values are only
// moved (a sort, a file written and read back).
enum class NanPayload { kCounts, kAnyNanMatches };

// Equal element for element to the bit, with the first difference, values
// and bits, in the failure message.
inline ::testing::AssertionResult same_bits(const std::vector<double>& actual,
                                            const std::vector<double>& expected,
                                            NanPayload nan = NanPayload::kCounts) {
  if (actual.size() != expected.size()) {
    return ::testing::AssertionFailure()
           << actual.size() << " elements, expected " << expected.size();
  }
  for (size_t i = 0; i < actual.size(); i++) {
    const bool same = nan == NanPayload::kCounts ? bits(actual[i]) == bits(expected[i])
                                                 : identical(actual[i], expected[i]);
    if (!same) {
      char hex[64];
      std::snprintf(hex, sizeof hex, " (%016llx, expected %016llx)",
                    static_cast<unsigned long long>(bits(actual[i])),
                    static_cast<unsigned long long>(bits(expected[i])));
      return ::testing::AssertionFailure() << "first difference at " << i << ": " << actual[i]
                                           << ", expected " << expected[i] << hex;
    }
  }
  return ::testing::AssertionSuccess();
}

}  // namespace test_support
}  // namespace modesplit

#endif  // MODESPLIT_TESTS_SUPPORT_BIT_EXACT_H
