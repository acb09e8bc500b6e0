// Internal: a loop over task indices on a few threads. Not installed.
#ifndef MODESPLIT_MODESPLIT_PARALLEL_DETAIL_H
#define MODESPLIT_MODESPLIT_PARALLEL_DETAIL_H

#include <algorithm>
#include <atomic>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

namespace modesplit {
namespace detail {

// Runs body(task) for every task in 0 .. count-1, tasks taken in turn by
// `threads` threads (the caller's among them; < 1: one per core). The first
// exception thrown by a body stops the hand-out of tasks and is rethrown here
// once every thread has stopped, so nothing outlives the call.
template <class Body>
void parallel_for(int count, int threads, Body&& body) {
  if (count <= 0) return;
  if (threads < 1) threads = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
  threads = std::min(threads, count);
  std::atomic<int> next{0};
  std::atomic<bool> failed{false};
  std::exception_ptr error;
  std::mutex error_lock;
  auto work = [&] {
    try {
      for (int task; !failed.load(std::memory_order_relaxed) && (task = next++) < count;)
        body(task);
    } catch (...) {
      const std::lock_guard<std::mutex> hold(error_lock);
      if (!error) error = std::current_exception();
      failed = true;
    }
  };
  std::vector<std::thread> pool;
  try {
    for (int k = 1; k < threads; k++)
      pool.emplace_back(work);
  } catch (...) {
    failed = true;  // a thread that cannot start: those started stop at once
    for (std::thread& t : pool)
      t.join();
    throw;
  }
  work();
  for (std::thread& t : pool)
    t.join();
  if (error) std::rethrow_exception(error);
}

}  // namespace detail
}  // namespace modesplit

#endif  // MODESPLIT_MODESPLIT_PARALLEL_DETAIL_H
