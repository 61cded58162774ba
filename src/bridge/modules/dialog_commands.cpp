// Dialog: the Yes/No question; the other dialogs are not allowed.
#include "bridge/modules/dialog_module.hpp"
#include "bridge/modules/modules.hpp"

namespace tirvon::bridge {
namespace {

using Labels = std::optional<std::pair<std::string, std::string>>;

// "buttonLabels": absent or null, or exactly two texts.
std::expected<Labels, BridgeError> read_button_labels(const Json& message) {
  // Searching directly relies on `message` being an object; read_string has already failed for
  // anything else by the time this is called.
  const auto found = message.find("buttonLabels");
  if (found == message.end() || found->is_null()) return Labels();
  constexpr std::string_view pair = "a tuple of size 2";
  if (!found->is_array()) return std::unexpected(BridgeError::malformed(invalid_type(*found, pair)));
  // Three labels give "invalid length 3, expected a tuple of size 2"; an empty array is refused
  // too, unlike null.
  if (found->size() != 2) {
    return std::unexpected(
        BridgeError::malformed("invalid length " + std::to_string(found->size()) + ", expected " + std::string(pair)));
  }
  // Both elements are checked before either is extracted, since extracting text from a non-string
  // would throw.
  for (const auto& label : *found) {
    if (!label.is_string()) return std::unexpected(BridgeError::malformed(invalid_type(label, "a string")));
  }
  return Labels(std::pair{(*found)[0].get<std::string>(), (*found)[1].get<std::string>()});
}

// Members are read in a fixed order and the first failure is returned, so a call with several bad
// members reports only the earliest. All checks happen before the command exists, so a malformed
// question never reaches the user.
ReadCommand read_ask_dialog(const Json& message) {
  auto text = read_string(message, "message");
  if (!text) return std::unexpected(text.error());
  auto title = read_optional_string(message, "title");
  if (!title) return std::unexpected(title.error());
  auto type = read_optional_string(message, "type");
  if (!type) return std::unexpected(type.error());
  auto labels = read_button_labels(message);
  if (!labels) return std::unexpected(labels.error());
  // The command runs later, as a task, so it owns its texts instead of referring to `message`. It
  // is not built with `answers`, because that would respond as soon as the function returned; here
  // the responder is copied into the callback and lives on until the answer comes.
  return [text = *std::move(text), title = *std::move(title), type = *std::move(type), labels = *std::move(labels)](
             const CommandContext& c, const Responder& respond) {
    // The answer comes when the user gives it; the task ends now.
    c.app.host->ask(c.window_label, modules::ask_dialog_request(text, title, type, labels, c.app.app_name),
                    [respond](bool accepted) { respond(Json(accepted)); });
  };
}

}  // namespace

ReadCommand read_dialog_command(const Json& message) {
  auto cmd = read_tag(message, "cmd", {"openDialog", "saveDialog", "messageDialog", "askDialog", "confirmDialog"});
  if (!cmd) return std::unexpected(cmd.error());
  if (*cmd == "askDialog") return read_ask_dialog(message);
  // Every other name read_tag lets through is a disabled dialog.
  for (const auto& [name, operation] : modules::dialog_disabled_operations) {
    // "openDialog", for example, is refused under the operation name "dialog > open".
    if (*cmd == name) return std::unexpected(BridgeError::not_allowed(not_allowed(operation)));
  }
  // Reached only if a name is accepted by read_tag above but has no row in the table; the four
  // disabled names all have one today.
  return std::unexpected(BridgeError::not_allowed(not_allowed("dialog")));
}

}  // namespace tirvon::bridge
