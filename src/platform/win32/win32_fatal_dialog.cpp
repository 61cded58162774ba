// The dialog of a failed start on Windows: a task dialog from common
// controls 6 owned by no window, with the error icon, the heading as its
// main instruction, what failed and what to do as its content, and the
// technical details in its expanded information, which the user opens with
// the dialog's own control. The application's loop has ended by now, so
// the dialog's modal loop runs on the main thread.

#include <string>

#include "platform/win32/task_dialog_abi.hpp"
#include "platform/win32/wide_text.hpp"
#include "platform/win32/win32_backend.hpp"

namespace tirvon::platform::win32 {
namespace {

// The one button; Escape and the close button end the dialog the same way.
constexpr int close_button_id = IDCLOSE;
// Flags of the task dialog not declared in task_dialog_abi.hpp.
constexpr int size_to_content = 0x01000000;

}  // namespace

bool Win32Platform::show_fatal_impl(const FatalDialog& shown) {
  const auto show = find_task_dialog();
  if (!show) return false;
  const std::wstring title = widen(shown.title);
  const std::wstring heading = widen(shown.heading);
  const std::wstring text = widen(shown.text);
  const std::wstring details = widen(shown.details);
  const std::wstring show_details = widen(shown.show_details_label);
  const std::wstring hide_details = widen(shown.hide_details_label);
  const std::wstring close = widen(shown.close_label);
  const task_dialog::Button buttons[] = {{close_button_id, close.c_str()}};

  task_dialog::Config config{};
  config.size = sizeof(config);
  config.owner = nullptr;
  config.flags = task_dialog::allow_dialog_cancellation | size_to_content;
  config.window_title = title.c_str();
  config.main_icon = MAKEINTRESOURCEW(task_dialog::error_icon);
  config.main_instruction = heading.c_str();
  config.content = text.c_str();
  config.button_count = 1;
  config.buttons = buttons;
  config.default_button = close_button_id;
  config.expanded_information = details.c_str();
  config.collapsed_control_text = show_details.c_str();
  config.expanded_control_text = hide_details.c_str();
  int pressed = 0;
  return SUCCEEDED(show(&config, &pressed, nullptr, nullptr));
}

}  // namespace tirvon::platform::win32
