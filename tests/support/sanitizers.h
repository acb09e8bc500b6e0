// Whether this test binary runs under AddressSanitizer, for the tests that
// cannot: the sanitizers reserve terabytes of address space up front, so an
// address-space cap stops them before the program under test starts, and
// their allocator aborts where the C library's would fail.
#ifndef MODESPLIT_TESTS_SUPPORT_SANITIZERS_H
#define MODESPLIT_TESTS_SUPPORT_SANITIZERS_H

namespace modesplit {
namespace test_support {

#if defined(__SANITIZE_ADDRESS__)
inline constexpr bool kSanitized = true;
#else
inline constexpr bool kSanitized = false;
#endif

}  // namespace test_support
}  // namespace modesplit

#endif  // MODESPLIT_TESTS_SUPPORT_SANITIZERS_H
