// Stopping a long call early, from another thread.
//
// The long calls (a p-value by simulation, the null's statistics, the split
// into every mode, the level test that holds them) take a `const Cancel*`,
// null for a call that runs to its end. They look at it between bounded
// pieces of their work (a replicate, a part of the sample) and, once it is
// requested, stop every thread they started and throw Cancelled: nothing they
// allocated outlives them, and none of their outputs is to be read. A single
// piece still runs to its end once started: a replicate or a part's test
// takes about as long as one modesplit_statistic of its values.
//
// A front end whose user interrupts through its own main thread (Ctrl-C in
// Python, Octave or R, where only that thread may look for the interrupt)
// runs the call on a thread of its own, looks for the interrupt on the main
// thread every few milliseconds, and calls request() when it sees one; one
// that runs nothing else meanwhile can let run_cancellable (below) do all
// of that.
#ifndef MODESPLIT_MODESPLIT_CANCEL_H
#define MODESPLIT_MODESPLIT_CANCEL_H

#include <atomic>
#include <exception>

namespace modesplit {

// A request to stop, made once and kept. request() and requested() are safe
// from any thread and from a signal handler (a lock-free atomic flag).
class Cancel {
 public:
  Cancel() = default;
  Cancel(const Cancel&) = delete;
  Cancel& operator=(const Cancel&) = delete;

  void request() noexcept { requested_.store(true, std::memory_order_relaxed); }
  bool requested() const noexcept { return requested_.load(std::memory_order_relaxed); }

 private:
  std::atomic<bool> requested_{false};
};

// What a long call throws when its Cancel was requested.
class Cancelled : public std::exception {
 public:
  const char* what() const noexcept override { return "modesplit: the call was cancelled"; }
};

// Throws Cancelled when `cancel` is given and requested.
inline void throw_if_cancelled(const Cancel* cancel) {
  if (cancel != nullptr && cancel->requested()) throw Cancelled();
}

}  // namespace modesplit

#endif  // MODESPLIT_MODESPLIT_CANCEL_H
