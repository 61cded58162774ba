// Dialog: the Yes/No question; the other dialogs are not allowed.
#include "bridge/modules/modules.hpp"

namespace tirvon::bridge {

ReadCommand read_dialog_command(const Json& message) {
  auto cmd = read_tag(message, "cmd", {"openDialog", "saveDialog", "messageDialog", "askDialog", "confirmDialog"});
  if (!cmd) return std::unexpected(cmd.error());
  if (*cmd == "askDialog") {
    // The ask-dialog service plugs in here: read "message", "title", "type"
    // and "buttonLabels", ask on a thread of its own, answer true or false.
    return [](const CommandContext&) { return service_not_available("askDialog"); };
  }
  if (*cmd == "openDialog") return std::unexpected(not_allowed("dialog > open"));
  if (*cmd == "saveDialog") return std::unexpected(not_allowed("dialog > save"));
  if (*cmd == "messageDialog") return std::unexpected(not_allowed("dialog > message"));
  return std::unexpected(not_allowed("dialog > confirm"));
}

}  // namespace tirvon::bridge
