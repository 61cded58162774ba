#include "core/thread_pool.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <future>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

namespace tirvon::core {
namespace {

TEST(ThreadPool, SizeDefaultsToLogicalProcessors) {
  const std::size_t expected = std::max<std::size_t>(1, std::thread::hardware_concurrency());
  EXPECT_EQ(ThreadPool().size(), expected);
  EXPECT_EQ(ThreadPool(3).size(), 3u);
}

TEST(ThreadPool, RunsEveryTaskOffTheCallingThread) {
  const auto caller = std::this_thread::get_id();
  std::atomic<int> ran{0};
  std::atomic<int> inline_runs{0};
  {
    ThreadPool pool(4);
    for (int i = 0; i < 2000; ++i) {
      pool.post([&] {
        if (std::this_thread::get_id() == caller) ++inline_runs;
        ++ran;
      });
    }
  }
  EXPECT_EQ(ran.load(), 2000);
  EXPECT_EQ(inline_runs.load(), 0);
}

TEST(ThreadPool, SingleWorkerStartsTasksInPostingOrder) {
  std::vector<int> order;
  std::mutex mutex;
  {
    ThreadPool pool(1);
    for (int i = 0; i < 200; ++i) {
      pool.post([&, i] {
        std::lock_guard lock(mutex);
        order.push_back(i);
      });
    }
  }
  ASSERT_EQ(order.size(), 200u);
  for (int i = 0; i < 200; ++i) EXPECT_EQ(order[static_cast<std::size_t>(i)], i);
}

TEST(ThreadPool, DestructorDrainsQueuedWork) {
  std::promise<void> release;
  std::shared_future<void> gate = release.get_future().share();
  std::atomic<int> ran{0};
  std::thread opener;
  {
    ThreadPool pool(1);
    // The first task holds the only worker, so everything after it is still
    // queued when the destructor starts.
    pool.post([gate] { gate.wait(); });
    for (int i = 0; i < 100; ++i) pool.post([&] { ++ran; });
    // Tasks posted from a task while draining run too.
    pool.post([&] { pool.post([&] { ran += 1000; }); });
    // Open the gate only once the destructor is (very likely) waiting.
    opener = std::thread([&release] {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
      release.set_value();
    });
  }
  opener.join();
  EXPECT_EQ(ran.load(), 1100);
}

TEST(ThreadPool, ThrowingTaskDoesNotStopTheWorker) {
  std::atomic<int> ran{0};
  {
    ThreadPool pool(1);
    pool.post([] { throw std::runtime_error("expected by the test"); });
    pool.post([&] { ++ran; });
    pool.post({});  // an empty task is ignored
    pool.post([&] { ++ran; });
  }
  EXPECT_EQ(ran.load(), 2);
}

}  // namespace
}  // namespace tirvon::core
