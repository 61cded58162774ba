#pragma once
// What the application's own event callback hears while the loop runs, in
// this order of first appearance: ready, window events, exit requested, exit.

#include <atomic>
#include <memory>
#include <string>
#include <variant>

#include "platform/native_window.hpp"

namespace tirvon::app {

// The one-shot answer to an exit request: the callback may ask, while it
// handles the request, for the loop to keep running with no window.
class ExitRequestReply {
 public:
  void prevent_exit() const { prevented_->store(true); }
  [[nodiscard]] bool prevented() const { return prevented_->load(); }

 private:
  std::shared_ptr<std::atomic<bool>> prevented_ = std::make_shared<std::atomic<bool>>(false);
};

namespace run_event {
struct Ready {};
struct WindowEvent {
  std::string label;
  platform::NativeWindowEvent event;
};
struct ExitRequested {
  ExitRequestReply reply;
};
struct Exit {
  int code;
};
}  // namespace run_event

using RunEvent = std::variant<run_event::Ready, run_event::WindowEvent, run_event::ExitRequested, run_event::Exit>;

}  // namespace tirvon::app
