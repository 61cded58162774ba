#pragma once
// Puts a Yes/No question to the user: the update offer and the pages' ask
// dialog both come through here. Nothing waits for the answer: a person may
// take all day, and a task runner worker held meanwhile would be one fewer
// for every other page call and download.

#include <functional>
#include <optional>
#include <string>

#include "app/application.hpp"
#include "platform/ask_dialog.hpp"

namespace tirvon::app {

// What hears the answer, exactly once, on whichever thread the dialog ended
// on (or the caller's, when it cannot be shown). Work that goes on after it
// posts itself to where it belongs.
using Answered = std::function<void(bool accepted)>;

// Any thread; returns at once. The dialog is owned by the open window
// labelled `owner_label`, or by none when that is absent or names no open
// window. `answered` hears true only for Yes or the accepting button, false
// for No, Escape, the close button, and when the dialog cannot be shown (no
// event loop, the loop ended first).
void ask(const AppHandle& app, std::optional<std::string> owner_label, platform::AskRequest request, Answered answered);

}  // namespace tirvon::app
