#pragma once
// The Shell module's "open": which program names a page may give, the
// check of the path against the shell-open scope, and the texts of its
// refusals and failures. The command's other names are disabled.

#include <array>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "bridge/bridge_error.hpp"
#include "core/regex.hpp"
#include "platform/platform.hpp"

namespace tirvon::bridge::modules {

inline constexpr std::array<std::string_view, 12> shell_open_programs = {
    "open",    "start",   "xdg-open",      "gio",    "gnome-open", "kde-open",
    "wslview", "firefox", "google chrome", "chrome", "chromium",   "safari"};

// The operation named by the refusal of "execute", "executeAndReturn",
// "stdinWrite" and "killChild".
inline constexpr std::string_view shell_disabled_operation = "shell > execute or shell > sidecar";

// Checks the request and hands the path to the desktop. Without a scope
// every path passes; with one, the path must match it.
[[nodiscard]] std::expected<void, BridgeError> shell_open(platform::Platform& platform, const core::Regex* scope,
                                                          const std::string& path,
                                                          const std::optional<std::string>& with);

}  // namespace tirvon::bridge::modules
