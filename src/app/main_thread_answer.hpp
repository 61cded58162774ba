#pragma once
// Work that must run on the main thread, asked for from another thread
// that waits for its answer: a window command of a page, a question to the
// user. The answer may come later than the work itself (a dialog answers
// when the user does).

#include <functional>
#include <future>
#include <memory>
#include <utility>

#include "app/application.hpp"

namespace tirvon::app {

// Posts `work` to the main thread with a callable that takes its answer
// and blocks until the answer comes. `fallback` when the loop has ended
// (before or after taking the work) or the work let its answer go unsaid.
// Never call it on the main thread: the loop it waits for would stop.
template <typename T>
[[nodiscard]] T wait_for_main_thread(const AppHandle& app, T fallback,
                                     std::function<void(const AppHandle&, std::function<void(T)>)> work) {
  auto answer = std::make_shared<std::promise<T>>();
  auto answered = answer->get_future();
  const bool posted = app.post_to_main([app, work = std::move(work), answer]() mutable {
    work(app, [answer](T value) { answer->set_value(std::move(value)); });
  });
  if (!posted) return fallback;
  // A posted task dropped unrun, or an answer never given, breaks the promise.
  try {
    return answered.get();
  } catch (const std::future_error&) {
    return fallback;
  }
}

}  // namespace tirvon::app
