#pragma once
// What the built-in modules' commands get from the application: one object,
// made once by the application and shared by every call, plus the calling
// window of each call. Any thread.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "bridge/events.hpp"
#include "bridge/reply.hpp"
#include "core/regex.hpp"
#include "platform/ask_dialog.hpp"
#include "platform/platform.hpp"
#include "window/window.hpp"

namespace tirvon::bridge {

inline constexpr std::string_view window_not_found = "webview not found: invalid label or it was closed";

// What the commands ask of the application while they run. Any thread.
class ModuleHost {
 public:
  virtual ~ModuleHost() = default;
  // Starts a task on the application's task runner; every command runs as one.
  virtual void run_task(std::function<void()> task) = 0;
  // Runs `operation` on the main thread with the open window labelled
  // `label` while the calling task waits; fails with `window_not_found`
  // when there is no such window (or the loop has ended).
  [[nodiscard]] virtual Reply on_window(std::string_view label, std::function<Reply(window::Window&)> operation) = 0;
  // A uniformly drawn random number (event ids).
  [[nodiscard]] virtual std::uint32_t random_u32() = 0;
  // Puts the question in a modal dialog owned by the window labelled
  // `owner_label` and returns at once; `answered` hears the answer once,
  // from any thread (false when it cannot be shown).
  virtual void ask(std::string_view owner_label, platform::AskRequest request, std::function<void(bool)> answered) = 0;
};

struct ModuleContext {
  // The package's name and version ("getAppName", "getAppVersion").
  std::string app_name;
  std::string app_version;
  // Page events: the listener record, emit.
  std::shared_ptr<PageEvents> events;
  // The backend whose desktop services (shell open, notifications) the
  // commands call from their tasks; set once the event loop runs.
  platform::Platform* system = nullptr;
  // The pattern every shell-open path must match; none: every path passes.
  std::shared_ptr<const core::Regex> shell_open_scope;
  // The application identifier that tags notifications.
  std::string identifier;
  // Never null while commands run.
  std::shared_ptr<ModuleHost> host;
};

// One call: the application's services and the window the call came from.
struct CommandContext {
  const ModuleContext& app;
  std::string window_label;
};

}  // namespace tirvon::bridge
