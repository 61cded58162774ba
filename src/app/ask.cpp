#include "app/ask.hpp"

#include "app/main_thread_answer.hpp"
#include "platform/main_thread.hpp"

namespace tirvon::app {

bool ask_yes_no(const AppHandle& app, std::optional<std::string> owner_label, const platform::AskRequest& request) {
  // Waiting here on the main thread would stop the loop the dialog needs.
  if (platform::is_main_thread()) return false;

  return wait_for_main_thread<bool>(
      app, false,
      [owner_label = std::move(owner_label), request](const AppHandle& app, std::function<void(bool)> answer) {
        platform::Platform* platform = app.platform();
        if (!platform) {
          answer(false);
          return;
        }
        platform::NativeWindow* owner = nullptr;
        if (owner_label) {
          if (window::Window* window = app.window(*owner_label)) owner = &window->native();
        }
        platform->ask(owner, request, std::move(answer));
      });
}

}  // namespace tirvon::app
