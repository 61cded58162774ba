#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace tirvon::core {

// A fixed set of worker threads taking tasks from one FIFO queue. Background
// work (update checks, downloads) runs here so the window thread never blocks.
class ThreadPool {
 public:
  // 0 means one worker per logical processor (at least one).
  explicit ThreadPool(std::size_t workers = 0);
  // Lets every task already posted finish, then joins the workers.
  ~ThreadPool();

  ThreadPool(const ThreadPool&) = delete;
  ThreadPool& operator=(const ThreadPool&) = delete;

  // Queues a task; tasks start in posting order and never run on the caller's
  // thread. Tasks may post further tasks. An empty function is ignored. A
  // task that throws is reported on stderr and the worker carries on, since
  // background failures must not end the process.
  void post(std::function<void()> task);

  [[nodiscard]] std::size_t size() const;

 private:
  void work();

  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::function<void()>> queue_;
  bool stopping_ = false;
  std::vector<std::thread> workers_;
};

}  // namespace tirvon::core
