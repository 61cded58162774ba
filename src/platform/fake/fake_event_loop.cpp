/*
 * Drives the main thread from a condition variable: a post sets one flag, a stop sets another, and
 * each wake-up drains the posted queue until an exit is decided.
 */
#include "platform/fake/fake_platform.hpp"

namespace tirvon::platform::fake {

FakeEventLoop::FakeEventLoop(FakePlatform& platform) : platform_(platform) {}

FakeEventLoop::~FakeEventLoop() {
  // Must come before the mutex and condition variable that wake_impl() uses are destroyed.
  close_queue();
  if (platform_.loop == this) platform_.loop = nullptr;
}

void FakeEventLoop::wake_impl() {
  std::lock_guard lock(mutex_);
  woken_ = true;
  wake_.notify_one();
}

void FakeEventLoop::stop_impl() {
  std::lock_guard lock(mutex_);
  stop_ = true;
  wake_.notify_one();
}

void FakeEventLoop::run_impl() {
  platform_.log("loop: run");
  for (;;) {
    {
      std::unique_lock lock(mutex_);
      const bool ready = wake_.wait_for(lock, platform_.idle_limit, [this] { return woken_ || stop_; });
      if (stop_) break;
      if (!ready) {
        // raise_fatal() can call stop_impl(), which takes this same mutex.
        lock.unlock();
        raise_fatal(fatal(PlatformError{PlatformErrorKind::ThreadChannel, "fake event loop idle for too long"}));
        break;
      }
      // Cleared before the tasks run, so a post made by one of them wakes the next round.
      woken_ = false;
    }
    run_posted_tasks();
    if (stop_requested()) break;
  }
  platform_.log("loop: end");
}

}  // namespace tirvon::platform::fake
