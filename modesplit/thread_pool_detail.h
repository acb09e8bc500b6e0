// Internal: tasks 0 .. count-1 run on a few threads, for the library, its
// tools and its front ends. Not installed.
//
// Every form hands each index to exactly one thread, the next index to the
// next thread that becomes free, so a body whose work on an index depends on
// that index alone (its own seed, its own output slot) gives the same results
// for any number of threads. The first exception a body throws stops the
// hand-out of indices; it is rethrown in the caller once every thread has
// stopped, so nothing outlives the call. A thread that cannot be started
// leaves its share to those that could, down to the calling thread alone.
//
// Nothing here waits on a condition variable: a timed wait on one would bind
// a module built with this header to glibc 2.34's pthread_cond_clockwait,
// above the floor that tools/module_audit checks. A watcher sleeps instead.
#ifndef MODESPLIT_MODESPLIT_THREAD_POOL_DETAIL_H
#define MODESPLIT_MODESPLIT_THREAD_POOL_DETAIL_H

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstddef>
#include <exception>
#include <thread>
#include <utility>
#include <vector>

#include "modesplit/cancel.h"

namespace modesplit {
namespace detail {

// The indices of one call, handed out in turn, and its first error.
class TaskHandout {
 public:
  explicit TaskHandout(std::size_t count) : count_(count) {}
  TaskHandout(const TaskHandout&) = delete;
  TaskHandout& operator=(const TaskHandout&) = delete;

  // Runs body on the next index; false when none is left, the hand-out has
  // stopped, or body threw (its exception is kept when it is the first).
  template <class Body>
  bool run_next(Body& body) noexcept {
    const std::size_t i = next_.fetch_add(1, std::memory_order_relaxed);
    if (i >= count_ || stopped_.load(std::memory_order_relaxed)) return false;
    try {
      body(i);
    } catch (...) {
      if (!error_taken_.test_and_set()) error_ = std::current_exception();
      stop();
      return false;
    }
    return true;
  }
  template <class Body>
  void run_all(Body& body) noexcept {
    while (run_next(body)) {
    }
  }
  // No index is handed out after this; those under way run to their end.
  void stop() noexcept { stopped_.store(true, std::memory_order_relaxed); }
  // Only once every thread that ran tasks has been joined.
  void rethrow_first_error() const {
    if (error_) std::rethrow_exception(error_);
  }

 private:
  const std::size_t count_;
  std::atomic<std::size_t> next_{0};
  std::atomic<bool> stopped_{false};
  std::atomic_flag error_taken_ = ATOMIC_FLAG_INIT;
  std::exception_ptr error_;
};

// Up to `wanted` threads running work(), joined on destruction. Fewer when the
// system will start no more: std::thread reports that as std::system_error,
// and the allocation of a thread's state as std::bad_alloc.
class WorkerThreads {
 public:
  template <class Work>
  WorkerThreads(std::size_t wanted, const Work& work) {
    try {
      threads_.reserve(wanted);
      for (std::size_t t = 0; t < wanted; t++)
        threads_.emplace_back(work);
    } catch (const std::exception&) {
    }
  }
  WorkerThreads(const WorkerThreads&) = delete;
  WorkerThreads& operator=(const WorkerThreads&) = delete;
  ~WorkerThreads() {
    for (std::thread& t : threads_)
      t.join();
  }
  std::size_t size() const { return threads_.size(); }

 private:
  std::vector<std::thread> threads_;
};

// A count of threads as the callers give it: < 1 is one per core.
inline std::size_t thread_count(int threads) {
  if (threads >= 1) return static_cast<std::size_t>(threads);
  return std::max(1u, std::thread::hardware_concurrency());
}

// Runs body(task) for every task in 0 .. count-1 on `threads` threads, the
// caller's among them (< 1: one per core).
template <class Body>
void parallel_for(int count, int threads, Body&& body) {
  if (count <= 0) return;
  const std::size_t n = static_cast<std::size_t>(count);
  auto task = [&body](std::size_t i) { body(static_cast<int>(i)); };
  TaskHandout handout(n);
  {
    const WorkerThreads helpers(std::min(n, thread_count(threads)) - 1,
                                [&handout, &task] { handout.run_all(task); });
    handout.run_all(task);
  }
  handout.rethrow_first_error();
}

// The watcher looks for the end of the work, and asks whether to stop, after
// pauses that double from kFirstPause up to kLongestPause: a short call ends
// at once, and a long one answers a stop request within a fraction of a
// second at no cost next to the work.
constexpr std::chrono::microseconds kFirstPause{50};
constexpr std::chrono::microseconds kLongestPause{20000};

// Runs body(task) for every task in 0 .. count-1 on `workers` threads of their
// own (< 1: one per core) while the calling thread watches, calling
// stop_requested() between pauses. When it returns true no task is started
// any more, and the call returns false once the tasks under way are done.
// When no thread can be started the calling thread runs the tasks itself and
// calls stop_requested() after each. Returns true when every task ran. A
// task's exception is rethrown as in parallel_for, whether or not a stop was
// requested; one from stop_requested() stops the tasks and is let through
// once the workers are joined.
template <class Body, class StopRequested>
bool parallel_for_watched(std::size_t count, int workers, Body&& body,
                          StopRequested&& stop_requested) {
  TaskHandout handout(count);
  std::atomic<std::size_t> finished{0};  // workers out of tasks
  bool stopped = false;
  {
    const WorkerThreads threads(std::min(count, thread_count(workers)), [&] {
      handout.run_all(body);
      finished.fetch_add(1, std::memory_order_release);
    });
    try {
      if (threads.size() == 0) {
        while (!stopped && handout.run_next(body))
          stopped = stop_requested();
      } else {
        for (std::chrono::microseconds pause = kFirstPause;;
             pause = std::min(2 * pause, kLongestPause)) {
          std::this_thread::sleep_for(pause);
          if (finished.load(std::memory_order_acquire) == threads.size()) break;
          if (stop_requested()) {
            stopped = true;
            break;
          }
        }
      }
    } catch (...) {
      handout.stop();
      throw;
    }
    if (stopped) handout.stop();
  }
  handout.rethrow_first_error();
  return !stopped;
}

// Runs work(cancel) on a thread of its own while the calling thread calls
// interrupted() between the watcher's pauses; once that returns true the
// Cancel is requested, and the call returns false when the work has ended
// (its Cancelled swallowed). True when the work ran to its end uninterrupted.
// Any other exception of the work is rethrown, and one from interrupted()
// once the work has ended. The front ends' way to let a single long call
// (cancel.h) answer an interrupt that only their main thread can see. When
// no thread can be started the calling thread does the work, and looks for
// an interrupt only at its end.
template <class Work, class Interrupted>
bool run_cancellable(Work&& work, Interrupted&& interrupted) {
  Cancel cancel;
  auto task = [&work, &cancel](std::size_t) { work(static_cast<const Cancel&>(cancel)); };
  try {
    parallel_for_watched(1, 1, task, [&interrupted, &cancel] {
      bool now = true;
      try {
        now = interrupted();
      } catch (...) {
        cancel.request();  // the work stops before the exception goes on
        throw;
      }
      if (now) cancel.request();
      return now;
    });
  } catch (const Cancelled&) {
    if (!cancel.requested()) throw;
  }
  return !cancel.requested();
}

}  // namespace detail
}  // namespace modesplit

#endif  // MODESPLIT_MODESPLIT_THREAD_POOL_DETAIL_H
