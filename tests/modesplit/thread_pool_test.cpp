#include "modesplit/thread_pool_detail.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <climits>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "modesplit/cancel.h"
#include "modesplit/modes.h"
#include "modesplit/null_simulation.h"
#include "support/address_space.h"
#include "support/sanitizers.h"

namespace {

using modesplit::detail::parallel_for;
using modesplit::detail::parallel_for_watched;

// Both forms behind one signature, so that each property is checked on both.
struct Form {
  const char* name;
  void (*run)(int count, int threads, const std::function<void(std::size_t)>& body);
};
const Form kForms[] = {
    {"parallel_for",
     [](int count, int threads, const std::function<void(std::size_t)>& body) {
       parallel_for(count, threads, [&](int i) { body(static_cast<std::size_t>(i)); });
     }},
    {"parallel_for_watched",
     [](int count, int threads, const std::function<void(std::size_t)>& body) {
       const bool finished = parallel_for_watched(static_cast<std::size_t>(count), threads, body,
                                                  [] { return false; });
       if (!finished) throw std::logic_error("stopped with no stop requested");
     }},
};

// Bodies under way, and bodies ever started: what runs after a call returns
// shows in either. Once the work has been told to end, a body that still
// starts returns at once, so that a pool that fails to stop fails fast.
struct Activity {
  std::atomic<int> in_flight{0};
  std::atomic<long> started{0};
  std::atomic<bool> ended{false};

  void slow_task() const {
    if (!ended.load()) std::this_thread::sleep_for(std::chrono::microseconds(100));
  }
};
struct InFlight {
  explicit InFlight(Activity& a) : a_(a) {
    a_.in_flight++;
    a_.started++;
  }
  ~InFlight() { a_.in_flight--; }
  Activity& a_;
};

TEST(ThreadPool, EachIndexRunsExactlyOnce) {
  // Tiny tasks on many threads: the hand-out is contended throughout.
  const struct {
    int count, threads;
  } rows[] = {{1, 1}, {1, 8}, {2, 16}, {7, 3}, {1000, 4}, {100000, 16}, {5000, 0}};
  for (const Form& form : kForms) {
    for (const auto& row : rows) {
      SCOPED_TRACE(std::string(form.name) + ": " + std::to_string(row.count) + " tasks on " +
                   std::to_string(row.threads) + " threads");
      std::vector<std::atomic<int>> runs(static_cast<std::size_t>(row.count));
      form.run(row.count, row.threads, [&](std::size_t i) { runs.at(i)++; });
      long wrong = 0;
      for (const std::atomic<int>& r : runs)
        wrong += r.load() != 1;
      EXPECT_EQ(wrong, 0);
    }
  }
}

// As many threads as asked, one included, and no more: the threads seen
// running tasks that each take a while, so that every thread started gets
// some.
TEST(ThreadPool, NoMoreThreadsThanAsked) {
  for (const Form& form : kForms) {
    for (const int threads : {1, 2, 3}) {
      SCOPED_TRACE(std::string(form.name) + ": " + std::to_string(threads) + " threads");
      std::mutex lock;
      std::set<std::thread::id> seen;
      std::atomic<double> sink{0};
      form.run(20000, threads, [&](std::size_t i) {
        double x = static_cast<double>(i);
        for (int k = 0; k < 200; k++)
          x = x * 0.999 + 1;
        sink = sink + x;
        const std::lock_guard<std::mutex> held(lock);
        seen.insert(std::this_thread::get_id());
      });
      EXPECT_GE(static_cast<int>(seen.size()), 1);
      EXPECT_LE(static_cast<int>(seen.size()), threads);
    }
  }
}

TEST(ThreadPool, FirstExceptionComesBackOnceEveryThreadHasStopped) {
  constexpr int kCount = 1000000;
  const struct {
    const char* name;
    bool (*throws)(std::size_t);
  } rows[] = {
      {"the first task", [](std::size_t i) { return i == 0; }},
      {"a task past the first threads' share", [](std::size_t i) { return i == 40; }},
      {"every task", [](std::size_t) { return true; }},
  };
  for (const Form& form : kForms) {
    for (const auto& row : rows) {
      SCOPED_TRACE(std::string(form.name) + ", throwing: " + row.name);
      Activity activity;
      std::string message;
      try {
        form.run(kCount, 4, [&](std::size_t i) {
          const InFlight busy(activity);
          if (row.throws(i)) {
            activity.ended = true;
            throw std::runtime_error("task " + std::to_string(i));
          }
          activity.slow_task();
        });
      } catch (const std::runtime_error& e) {
        message = e.what();
        EXPECT_EQ(activity.in_flight.load(), 0);
      }
      EXPECT_EQ(message.rfind("task ", 0), 0u) << "no exception, or another: " << message;
      // The hand-out stopped: far from every task ran, and none starts later.
      const long started = activity.started.load();
      EXPECT_LT(started, kCount / 2);
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
      EXPECT_EQ(activity.started.load(), started);
    }
  }
}

TEST(ThreadPool, WatchedRunEndsAtAStopRequest) {
  constexpr std::size_t kCount = 1000000;
  Activity activity;
  int asked = 0;
  const bool finished = parallel_for_watched(
      kCount, 4,
      [&](std::size_t) {
        const InFlight busy(activity);
        activity.slow_task();
      },
      [&] {
        activity.ended = ++asked == 3;
        return activity.ended.load();
      });
  EXPECT_FALSE(finished);
  EXPECT_EQ(asked, 3);
  EXPECT_EQ(activity.in_flight.load(), 0);
  EXPECT_LT(activity.started.load(), static_cast<long>(kCount / 2));

  // A watcher that throws stops the workers the same way, and its exception
  // comes through.
  Activity thrown;
  EXPECT_THROW(parallel_for_watched(
                   kCount, 4,
                   [&](std::size_t) {
                     const InFlight busy(thrown);
                     thrown.slow_task();
                   },
                   [&]() -> bool {
                     thrown.ended = true;
                     throw std::runtime_error("watcher");
                   }),
               std::runtime_error);
  EXPECT_EQ(thrown.in_flight.load(), 0);
  EXPECT_LT(thrown.started.load(), static_cast<long>(kCount / 2));
}

// In a process whose address space is capped just above what it uses, no
// thread's stack can be mapped: every task must run on the calling thread,
// and the watched form must ask after each one. Returns the exit status for
// EXPECT_EXIT.
int run_without_threads() {
  constexpr std::size_t kHeadroom = std::size_t{1} << 20;  // well below one thread's stack
  if (const int failed = modesplit::test_support::cap_address_space(kHeadroom)) return failed;

  const std::thread::id caller = std::this_thread::get_id();
  int elsewhere = 0, ran = 0;
  parallel_for(100, 8, [&](int) {
    ran++;
    elsewhere += std::this_thread::get_id() != caller;
  });
  if (ran != 100 || elsewhere != 0) return 12;

  // Stopped at the third request: exactly three tasks ran, one per request.
  ran = 0;
  int asked = 0;
  const bool finished = parallel_for_watched(
      100, 8,
      [&](std::size_t) {
        ran++;
        elsewhere += std::this_thread::get_id() != caller;
      },
      [&] { return ++asked == 3; });
  if (finished || ran != 3 || asked != 3 || elsewhere != 0) return 13;
  return 0;
}

TEST(ThreadPoolDeathTest, WithoutThreadsTheCallerRunsEveryTask) {
  if (modesplit::test_support::kSanitized) GTEST_SKIP() << "the sanitizers need the address space";
#ifdef MODESPLIT_TEST_EMULATOR
  GTEST_SKIP() << "an emulated program can neither start itself again nor cap its own address "
                  "space";
#endif
  // A child of its own, not a fork of this process: a fork would inherit the
  // stacks of threads that earlier tests joined, which glibc keeps for reuse.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(std::exit(run_without_threads()), ::testing::ExitedWithCode(0), "");
}

// The library's hook for Ctrl-C: a requested Cancel ends the long calls with
// Cancelled, and run_cancellable stops a call that would otherwise run for
// hours once interrupted() says so, its threads joined when it returns.
TEST(Cancellation, ARequestEndsTheLongCalls) {
  modesplit::Cancel cancel;
  cancel.request();
  std::vector<double> x;
  for (int i = 0; i < 16; i++)
    x.push_back(i % 8 + 20 * (i / 8));
  EXPECT_THROW(modesplit::modesplit_pvalue_simulated(64, 1.0, 4, 100, 1, 2, &cancel),
               modesplit::Cancelled);
  modesplit::Modes modes;
  EXPECT_THROW(modesplit::modesplit_modes(16, &modes, x.data(), 0.05, modesplit::Null::kUniform, 4,
                                          0, modesplit::Ties::kSpread, &cancel),
               modesplit::Cancelled);
  EXPECT_EQ(1, modesplit::modesplit_modes(16, &modes, x.data(), 0.05));
  EXPECT_THROW(modesplit::modesplit_mode_pvalues(16, &modes, x.data(), modesplit::Null::kUniform, 4,
                                                 modesplit::Ties::kSpread, &cancel),
               modesplit::Cancelled);

  int polls = 0;
  bool ran_out = false;
  const bool finished = modesplit::detail::run_cancellable(
      [&](const modesplit::Cancel& c) {
        modesplit::modesplit_pvalue_simulated(1000, 1.0, 4, INT_MAX, 1, 2, &c);
        ran_out = true;
      },
      [&polls] { return ++polls == 3; });
  EXPECT_FALSE(finished);
  EXPECT_FALSE(ran_out);
  EXPECT_EQ(3, polls);
  EXPECT_TRUE(
      modesplit::detail::run_cancellable([](const modesplit::Cancel&) {}, [] { return false; }));
}

}  // namespace
