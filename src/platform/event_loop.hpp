#pragma once
// The window event loop of the main thread, and the one way other threads
// hand it work. A backend fills in how the thread waits for and dispatches
// native messages and how it is woken; the queue of posted work, its order,
// the exit decision and fatal errors raised inside callbacks are kept here,
// the same for every backend.

#include <deque>
#include <expected>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

#include "platform/platform_error.hpp"

namespace tirvon::platform {

using Task = std::move_only_function<void()>;

namespace detail {
struct PostedQueue;
}

// A copyable handle through which any thread posts work to the main thread.
// It stays safe to use after the loop has gone: posting then does nothing.
class MainThreadPoster {
 public:
  // Queues `task` to run on the main thread after every task posted before
  // it. False when the loop has already ended and the task was dropped.
  bool post(Task task) const;

 private:
  friend class EventLoop;
  explicit MainThreadPoster(std::shared_ptr<detail::PostedQueue> queue) : queue_(std::move(queue)) {}
  std::shared_ptr<detail::PostedQueue> queue_;
};

class EventLoop {
 public:
  virtual ~EventLoop();
  EventLoop(const EventLoop&) = delete;
  EventLoop& operator=(const EventLoop&) = delete;

  // Any thread: see MainThreadPoster::post.
  bool post(Task task) { return poster().post(std::move(task)); }
  [[nodiscard]] MainThreadPoster poster() const { return MainThreadPoster(queue_); }

  // Main thread. Calls `on_start` as the first thing of the first iteration,
  // then dispatches native messages and posted work until an exit is decided
  // (the code) or a callback raised a fatal error (the error). It does not
  // wait for anything else: with no window and no quit it runs for ever.
  [[nodiscard]] std::expected<int, FatalError> run(std::move_only_function<void()> on_start = {});

  // Main thread. Decides the exit: the loop stops after the current message
  // or task. The first decision stands; later ones are ignored.
  void quit(int code);

  // Main thread. A callback failed fatally: the loop stops right after the
  // current message or task and run() returns this error. The first wins.
  void raise_fatal(FatalError error);

  [[nodiscard]] bool exit_decided() const { return exit_code_.has_value() || fatal_.has_value(); }

 protected:
  EventLoop();

  // Make the main thread call run_posted_tasks() soon. Called from any
  // thread while the queue's lock is held, at most once until the main
  // thread has taken the queued work, so it must only signal (post a
  // message, add an idle source), never run anything.
  virtual void wake_impl() = 0;
  // Wait for and dispatch native messages until stop_impl(); when a
  // dispatched message leaves stop_requested() true, return.
  virtual void run_impl() = 0;
  // Make run_impl() return; called on the main thread.
  virtual void stop_impl() = 0;

  // For the backend, on the main thread: runs the work queued so far, in
  // posting order, stopping early once an exit or a fatal error is decided.
  void run_posted_tasks();
  [[nodiscard]] bool stop_requested() const { return exit_decided(); }

  // For the backend's destructor, before it tears down what wake_impl()
  // uses: drops queued work and refuses further posts.
  void close_queue();

 private:
  void request_stop();

  std::shared_ptr<detail::PostedQueue> queue_;
  std::optional<int> exit_code_;
  std::optional<FatalError> fatal_;
  bool running_ = false;
};

}  // namespace tirvon::platform
