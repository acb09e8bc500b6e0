// Caps this process's address space at what it maps now plus `headroom`
// bytes, for the tests that make an allocation (or a thread's stack) fail in
// a child of their own. POSIX only.
#ifndef MODESPLIT_TESTS_SUPPORT_ADDRESS_SPACE_H
#define MODESPLIT_TESTS_SUPPORT_ADDRESS_SPACE_H

#include <sys/resource.h>
#include <unistd.h>

#include <cstddef>
#include <cstdio>

namespace modesplit {
namespace test_support {

// 0 once the cap is set; else the exit status for EXPECT_EXIT that says why
// not: 10 when /proc/self/statm cannot be read, 11 when setrlimit refuses.
inline int cap_address_space(std::size_t headroom) {
  long pages = 0;
  if (FILE* statm = std::fopen("/proc/self/statm", "r")) {
    if (std::fscanf(statm, "%ld", &pages) != 1) pages = 0;
    std::fclose(statm);
  }
  if (pages <= 0) return 10;
  const rlim_t cap =
      static_cast<rlim_t>(pages) * static_cast<rlim_t>(sysconf(_SC_PAGESIZE)) + headroom;
  const struct rlimit limit = {cap, cap};
  return setrlimit(RLIMIT_AS, &limit) == 0 ? 0 : 11;
}

}  // namespace test_support
}  // namespace modesplit

#endif  // MODESPLIT_TESTS_SUPPORT_ADDRESS_SPACE_H
