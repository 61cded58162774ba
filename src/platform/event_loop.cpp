#include "platform/event_loop.hpp"

#include <utility>

namespace tirvon::platform {

namespace detail {

struct PostedQueue {
  std::mutex mutex;
  std::deque<Task> tasks;
  bool wake_pending = false;
  bool closed = false;
  std::function<void()> wake;  // calls the backend's wake_impl(); cleared when closed
};

}  // namespace detail

bool MainThreadPoster::post(Task task) const {
  if (!queue_ || !task) return false;
  std::lock_guard lock(queue_->mutex);
  if (queue_->closed) return false;
  queue_->tasks.push_back(std::move(task));
  if (!queue_->wake_pending) {
    queue_->wake_pending = true;
    queue_->wake();
  }
  return true;
}

EventLoop::EventLoop() : queue_(std::make_shared<detail::PostedQueue>()) {
  queue_->wake = [this] { wake_impl(); };
}

EventLoop::~EventLoop() { close_queue(); }

void EventLoop::close_queue() {
  std::deque<Task> dropped;
  {
    std::lock_guard lock(queue_->mutex);
    queue_->closed = true;
    queue_->wake = nullptr;
    dropped.swap(queue_->tasks);
  }
  // Dropped outside the lock: a task's captures may post again when destroyed.
}

void EventLoop::run_posted_tasks() {
  std::deque<Task> batch;
  {
    std::lock_guard lock(queue_->mutex);
    batch.swap(queue_->tasks);
    queue_->wake_pending = false;
  }
  while (!batch.empty() && !stop_requested()) {
    Task task = std::move(batch.front());
    batch.pop_front();
    task();
  }
  if (!batch.empty()) {
    // Stopped early: keep the rest ahead of anything posted meanwhile, so
    // the order holds if the queue is ever run again.
    std::lock_guard lock(queue_->mutex);
    while (!batch.empty()) {
      queue_->tasks.push_front(std::move(batch.back()));
      batch.pop_back();
    }
  }
}

std::expected<int, FatalError> EventLoop::run(std::move_only_function<void()> on_start) {
  running_ = true;
  if (on_start) on_start();
  if (!stop_requested()) run_impl();
  running_ = false;
  if (fatal_) return std::unexpected(*fatal_);
  return exit_code_.value_or(0);
}

void EventLoop::quit(int code) {
  if (exit_decided()) return;
  exit_code_ = code;
  request_stop();
}

void EventLoop::raise_fatal(FatalError error) {
  if (fatal_) return;
  fatal_ = std::move(error);
  request_stop();
}

void EventLoop::request_stop() {
  if (running_) stop_impl();
}

}  // namespace tirvon::platform
