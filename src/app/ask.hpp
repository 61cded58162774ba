#pragma once
// Puts a Yes/No question to the user and waits for the answer: the update
// offer and the pages' ask dialog both come through here.

#include <optional>
#include <string>

#include "app/application.hpp"
#include "platform/ask_dialog.hpp"

namespace tirvon::app {

// Any thread but the main one, which must keep running the dialog's owner
// (called there it answers false at once). The dialog is owned by the open
// window labelled `owner_label`, or by none when that is absent or names no
// open window. Blocks until the user answers; true only for Yes or the
// accepting button, false for No, Escape, the close button, and when the
// dialog cannot be shown (no event loop, the loop ended first).
[[nodiscard]] bool ask_yes_no(const AppHandle& app, std::optional<std::string> owner_label,
                              const platform::AskRequest& request);

}  // namespace tirvon::app
