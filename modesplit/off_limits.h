// Internal: spans of a call's work memory that the running phase must not
// touch. Not installed.
//
// In a build with AddressSanitizer the spans are poisoned from construction
// until lift() or destruction, whichever comes first, so that a phase that
// reads or writes one fails the sanitizer's run; in any other build the
// class is empty and costs nothing. At most kMaxSpans spans; a span of no
// doubles is left alone. The spans must be within memory that outlives the
// guard, and no two guards may cover the same span at once.
#ifndef MODESPLIT_MODESPLIT_OFF_LIMITS_H
#define MODESPLIT_MODESPLIT_OFF_LIMITS_H

#include <cstddef>
#include <initializer_list>

#if defined(__SANITIZE_ADDRESS__)
#define MODESPLIT_POISONS_WORK 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define MODESPLIT_POISONS_WORK 1
#endif
#endif

#if defined(MODESPLIT_POISONS_WORK)
#include <sanitizer/asan_interface.h>
#endif

namespace modesplit {
namespace detail {

struct WorkSpan {
  const double* begin;
  std::ptrdiff_t count;  // of doubles; none when 0 or less
};

#if defined(MODESPLIT_POISONS_WORK)
class OffLimits {
 public:
  static constexpr int kMaxSpans = 4;

  OffLimits(std::initializer_list<WorkSpan> spans) {
    for (const WorkSpan& span : spans) {
      if (span.count <= 0 || count_ == kMaxSpans) continue;
      spans_[count_++] = span;
      ASAN_POISON_MEMORY_REGION(span.begin, bytes(span));
    }
  }
  ~OffLimits() { lift(); }
  OffLimits(const OffLimits&) = delete;
  OffLimits& operator=(const OffLimits&) = delete;

  void lift() {
    for (int s = 0; s < count_; s++)
      ASAN_UNPOISON_MEMORY_REGION(spans_[s].begin, bytes(spans_[s]));
    count_ = 0;
  }

 private:
  static std::size_t bytes(const WorkSpan& span) {
    return static_cast<std::size_t>(span.count) * sizeof(double);
  }

  WorkSpan spans_[kMaxSpans];
  int count_ = 0;
};
#else
class OffLimits {
 public:
  OffLimits(std::initializer_list<WorkSpan>) {}
  ~OffLimits() {}  // a guard, not an unused variable
  OffLimits(const OffLimits&) = delete;
  OffLimits& operator=(const OffLimits&) = delete;
  void lift() {}
};
#endif

}  // namespace detail
}  // namespace modesplit

#endif  // MODESPLIT_MODESPLIT_OFF_LIMITS_H
