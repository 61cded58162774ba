#include "app/ask.hpp"

#include <future>
#include <memory>

#include "platform/main_thread.hpp"

namespace tirvon::app {

bool ask_yes_no(const AppHandle& app, std::optional<std::string> owner_label, const platform::AskRequest& request) {
  // Waiting here on the main thread would stop the loop the dialog needs.
  if (platform::is_main_thread()) return false;

  auto answer = std::make_shared<std::promise<bool>>();
  auto answered = answer->get_future();
  const bool posted = app.post_to_main([app, owner_label = std::move(owner_label), request, answer]() mutable {
    platform::Platform* platform = app.platform();
    if (!platform) {
      answer->set_value(false);
      return;
    }
    platform::NativeWindow* owner = nullptr;
    if (owner_label) {
      if (window::Window* window = app.window(*owner_label)) owner = &window->native();
    }
    platform->ask(owner, request, [answer](bool accepted) { answer->set_value(accepted); });
  });
  if (!posted) return false;
  // A posted task dropped unrun (the loop ended first) breaks the promise.
  try {
    return answered.get();
  } catch (const std::future_error&) {
    return false;
  }
}

}  // namespace tirvon::app
