#include "app/module_services.hpp"

#include <array>
#include <memory>

#include "app/ask.hpp"
#include "app/main_thread_answer.hpp"
#include "bridge/modules/dispatcher.hpp"
#include "core/os_random.hpp"

namespace tirvon::app {
namespace {

std::uint32_t random_u32() {
  std::uint32_t value = 0;
  std::array<std::uint8_t, 4> bytes{};
  // Without the system's random source there is nothing better to offer:
  // an id is only a name for a listener, not a secret.
  if (core::os_random_fill(bytes)) {
    for (const auto byte : bytes) value = (value << 8) | byte;
  }
  return value;
}

// The application as the modules' host. The context holding it is held by
// the application's pages: it refers back weakly.
class ApplicationHost final : public bridge::ModuleHost {
 public:
  explicit ApplicationHost(const AppHandle& app) : app_(app) {}

  void run_task(std::function<void()> task) override {
    if (auto app = app_.lock()) app->tasks().post(std::move(task));
  }

  bridge::Reply on_window(std::string_view label, std::function<bridge::Reply(window::Window&)> operation) override {
    const auto app = app_.lock();
    if (!app) return std::unexpected(bridge::Json(bridge::window_not_found));
    // No window is left to act on once the loop has ended.
    return wait_for_main_thread<bridge::Reply>(
        *app, std::unexpected(bridge::Json(bridge::window_not_found)),
        [label = std::string(label), operation = std::move(operation)](const AppHandle& app,
                                                                       std::function<void(bridge::Reply)> answer) {
          window::Window* window = app.window(label);
          answer(window ? operation(*window) : std::unexpected(bridge::Json(bridge::window_not_found)));
        });
  }

  std::uint32_t random_u32() override { return tirvon::app::random_u32(); }

  void ask(std::string_view owner_label, platform::AskRequest request, std::function<void(bool)> answered) override {
    const auto app = app_.lock();
    if (!app) {
      answered(false);
      return;
    }
    tirvon::app::ask(*app, std::string(owner_label), std::move(request), std::move(answered));
  }

 private:
  WeakAppHandle app_;
};

}  // namespace

bridge::ModuleContext module_context(const AppHandle& app) {
  bridge::ModuleContext context;
  context.app_name = app.settings().package.name;
  context.app_version = app.settings().package.version.to_string();
  context.events = app.events();
  context.system = app.platform();
  const auto settings = app.shared_settings();
  if (settings->bridge.shell_open_scope) {
    // Shares the settings' ownership, so the pattern lives as long as the context.
    context.shell_open_scope = std::shared_ptr<const core::Regex>(settings, &*settings->bridge.shell_open_scope);
  }
  context.identifier = settings->identifier;
  context.host = std::make_shared<ApplicationHost>(app);
  return context;
}

ModuleDispatcher built_in_modules(const AppHandle& app) {
  auto dispatcher = std::make_shared<const bridge::ModuleDispatcher>(
      std::make_shared<const bridge::ModuleContext>(module_context(app)));
  return [dispatcher](const AppHandle&, bridge::ModuleCall call, bridge::Responder respond) {
    dispatcher->dispatch(std::move(call), std::move(respond));
  };
}

}  // namespace tirvon::app
