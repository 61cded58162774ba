#pragma once
// The built-in modules, one reader per module: each reads a command object
// into a command ready to run, or fails with the reader's message, which for
// a disabled command is its refusal text.

#include "bridge/modules/command_reader.hpp"

namespace tirvon::bridge {

[[nodiscard]] ReadCommand read_app_command(const Json& message);
[[nodiscard]] ReadCommand read_window_command(const Json& message);
[[nodiscard]] ReadCommand read_shell_command(const Json& message);
[[nodiscard]] ReadCommand read_event_command(const Json& message);
[[nodiscard]] ReadCommand read_dialog_command(const Json& message);
[[nodiscard]] ReadCommand read_notification_command(const Json& message);

// The operation name that a refused window operation of type `type` names.
[[nodiscard]] std::string window_refusal_operation(std::string_view type);

}  // namespace tirvon::bridge
