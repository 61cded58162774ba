#pragma once
// Errors that stop start-up: a closed set of kinds, each rendered for the
// fatal line that the process writes before it exits with status 101.

#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "app/settings.hpp"
#include "platform/platform_error.hpp"

namespace tirvon::app {

enum class AppErrorKind {
  Settings,      // a compiled-in value did not parse
  RandomSource,  // the per-run values could not be drawn
  InvalidLabel,  // a window label with a character outside the name rule
  LabelExists,   // two windows with one label
  Platform,      // the OS or the web engine refused (window, web view, event loop...)
  Setup,         // the setup hook failed
  Callback,      // the application's event callback failed while the loop ran
};

struct AppError {
  AppErrorKind kind;
  std::string message;
  std::optional<SettingsError> settings;
  std::optional<platform::PlatformError> platform;
};

// The label check's text, exactly as users may see it.
inline constexpr std::string_view invalid_label_message =
    "Window label must include only alphanumeric characters, `-`, `/`, `:` and `_`.";

// What the application's own hooks (the setup hook, the event callback) fail
// with: their reason, which start-up reports as a Setup or Callback error
// without changing a word of it.
struct HookError {
  std::string reason;
  friend bool operator==(const HookError&, const HookError&) = default;
};
using HookResult = std::expected<void, HookError>;

[[nodiscard]] AppError settings_error(SettingsError error);
[[nodiscard]] AppError platform_error(platform::PlatformError error);

// Kind and detail on one line, for example
// `Platform(WebViewCreation("..."))` or `InvalidLabel { label: "a b", message: "..." }`.
[[nodiscard]] std::string debug_string(const AppError& error);

}  // namespace tirvon::app
