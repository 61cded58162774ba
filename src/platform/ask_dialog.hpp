#pragma once
// A Yes/No question put to the user in a modal dialog: the request and the
// rule that turns the pressed button into an answer, shared by every backend.

#include <functional>
#include <optional>
#include <string>
#include <utility>

namespace tirvon::platform {

enum class DialogLevel { Info, Warning, Error };

struct AskRequest {
  std::string title;    // the dialog window's caption
  std::string message;  // its content
  DialogLevel level = DialogLevel::Info;
  // Absent: the system's Yes and No buttons. Present: two buttons with these
  // texts, the first accepting and the second declining.
  std::optional<std::pair<std::string, std::string>> button_labels;
  // Whether Enter declines: for a question whose Yes cannot be undone.
  bool decline_by_default = false;
  friend bool operator==(const AskRequest&, const AskRequest&) = default;
};

// Button ids as the system's dialogs report them: OK and Yes, and the two
// labelled buttons.
inline constexpr int ask_ok_button = 1;
inline constexpr int ask_yes_button = 6;
inline constexpr int ask_no_button = 7;
inline constexpr int ask_accept_button = 1000;
inline constexpr int ask_decline_button = 1001;

// True only for the buttons that mean yes; No, cancelling, closing and a
// dialog that could not be shown (no button, 0) all mean no.
[[nodiscard]] constexpr bool ask_button_accepts(int button) {
  return button == ask_ok_button || button == ask_yes_button || button == ask_accept_button;
}

// Receives the answer exactly once, on whichever thread the backend's
// dialog ended on.
using AskAnswer = std::move_only_function<void(bool accepted)>;

}  // namespace tirvon::platform
