// The dialog of a failed start on Windows: a task dialog from common
// controls 6 owned by no window, with the error icon, the heading as its
// main instruction, what failed and what to do as its content, and the
// technical details in its expanded information, which the user opens with
// the dialog's own control. The application's loop has ended by now, so
// the dialog's modal loop runs on the main thread.
//
// When it offers to install what is missing, Install turns the same dialog
// into a page with a bar while the work runs on a thread of its own; the
// work's progress reaches the dialog through messages sent to it, and its
// end either closes the dialog (installed) or shows why it failed, with
// Close.

#include <optional>
#include <string>
#include <thread>

#include "platform/win32/task_dialog_abi.hpp"
#include "platform/win32/wide_text.hpp"
#include "platform/win32/win32_backend.hpp"

namespace tirvon::platform::win32 {
namespace {

constexpr int close_button_id = IDCLOSE;
constexpr int install_button_id = 1000;
// Pressed by the work, never by the user: the installation succeeded.
constexpr int installed_button_id = 1001;
// Flags and a message of the task dialog not declared in task_dialog_abi.hpp.
constexpr int show_progress_bar = 0x0200;
constexpr int size_to_content = 0x01000000;
constexpr UINT click_button = WM_USER + 102;
constexpr UINT marquee_step_ms = 30;

struct Pages {
  const FatalDialog* shown = nullptr;
  const FatalInstall* install = nullptr;
  std::wstring title, heading, text, details, show_details, hide_details, close, install_label, install_heading;
  std::wstring progress_text = L" ";
  std::wstring failure_heading, failure_text, failure_details;
  task_dialog::Button first_buttons[2]{};
  task_dialog::Button close_only[1]{};
  task_dialog::Config progress_page{};
  task_dialog::Config failure_page{};
  bool working = false;
  bool marquee = true;
  std::thread work;
};

HRESULT CALLBACK on_notification(HWND window, UINT notification, WPARAM wparam, LPARAM lparam, LONG_PTR data);

task_dialog::Config page(Pages& pages) {
  task_dialog::Config config{};
  config.size = sizeof(config);
  config.window_title = pages.title.c_str();
  config.main_icon = MAKEINTRESOURCEW(task_dialog::error_icon);
  config.callback = on_notification;
  config.callback_data = reinterpret_cast<LONG_PTR>(&pages);
  config.flags = size_to_content;
  return config;
}

// On the work's thread: each call waits until the dialog's thread has
// shown it.
void report(HWND window, Pages& pages, std::optional<double> fraction, const std::wstring& text) {
  if (fraction && pages.marquee) {
    SendMessageW(window, task_dialog::set_marquee_progress_bar, FALSE, 0);
    SendMessageW(window, task_dialog::set_progress_bar_range, 0, MAKELPARAM(0, 1000));
    pages.marquee = false;
  } else if (!fraction && !pages.marquee) {
    SendMessageW(window, task_dialog::set_marquee_progress_bar, TRUE, 0);
    SendMessageW(window, task_dialog::set_progress_bar_marquee, TRUE, marquee_step_ms);
    pages.marquee = true;
  }
  if (fraction) SendMessageW(window, task_dialog::set_progress_bar_pos, static_cast<WPARAM>(*fraction * 1000), 0);
  SendMessageW(window, task_dialog::set_element_text, task_dialog::content_element,
               reinterpret_cast<LPARAM>(text.c_str()));
}

void start_work(HWND window, Pages& pages) {
  pages.working = true;
  pages.work = std::thread([window, &pages] {
    const auto failure = (*pages.install)(
        [&](std::optional<double> fraction, const std::string& text) { report(window, pages, fraction, widen(text)); });
    if (!failure) {
      PostMessageW(window, click_button, installed_button_id, 0);
      return;
    }
    pages.failure_heading = widen(failure->heading);
    pages.failure_details = widen(failure->details);
    pages.failure_text = widen(failure->text);
    auto& next = pages.failure_page;
    next = page(pages);
    next.flags |= task_dialog::allow_dialog_cancellation;
    next.main_instruction = pages.failure_heading.c_str();
    next.content = pages.failure_text.c_str();
    next.button_count = 1;
    next.buttons = pages.close_only;
    next.default_button = close_button_id;
    if (!pages.failure_details.empty()) {
      next.expanded_information = pages.failure_details.c_str();
      next.collapsed_control_text = pages.show_details.c_str();
      next.expanded_control_text = pages.hide_details.c_str();
    }
    SendMessageW(window, task_dialog::navigate_page, 0, reinterpret_cast<LPARAM>(&next));
  });
}

HRESULT CALLBACK on_notification(HWND window, UINT notification, WPARAM wparam, LPARAM, LONG_PTR data) {
  auto& pages = *reinterpret_cast<Pages*>(data);
  if (notification == task_dialog::navigated && pages.working && !pages.work.joinable()) {
    // The progress page: its bar moves until the work says how far it is.
    SendMessageW(window, task_dialog::set_progress_bar_marquee, TRUE, marquee_step_ms);
    SendMessageW(window, task_dialog::enable_button, close_button_id, FALSE);
    start_work(window, pages);
    return S_OK;
  }
  if (notification != task_dialog::button_clicked) return S_OK;
  const int id = static_cast<int>(wparam);
  if (id == install_button_id && !pages.working) {
    auto& next = pages.progress_page;
    next = page(pages);
    next.flags |= show_progress_bar | task_dialog::show_marquee_progress_bar;
    next.main_icon = MAKEINTRESOURCEW(task_dialog::information_icon);
    next.main_instruction = pages.install_heading.c_str();
    next.content = pages.progress_text.c_str();
    next.button_count = 1;
    next.buttons = pages.close_only;
    pages.working = true;
    SendMessageW(window, task_dialog::navigate_page, 0, reinterpret_cast<LPARAM>(&next));
    return S_FALSE;
  }
  // While the work runs nothing closes the dialog but its end.
  if (pages.working && pages.work.joinable() && id != installed_button_id && pages.failure_text.empty()) {
    return S_FALSE;
  }
  return S_OK;
}

}  // namespace

FatalOutcome Win32Platform::show_fatal_impl(const FatalDialog& shown, const FatalInstall& install) {
  const auto show = find_task_dialog();
  if (!show) return FatalOutcome::NotShown;
  Pages pages;
  pages.shown = &shown;
  pages.install = &install;
  pages.title = widen(shown.title);
  pages.heading = widen(shown.heading);
  pages.text = widen(shown.text);
  pages.details = widen(shown.details);
  pages.show_details = widen(shown.show_details_label);
  pages.hide_details = widen(shown.hide_details_label);
  pages.close = widen(shown.close_label);
  pages.install_label = widen(shown.install_label);
  pages.install_heading = widen(shown.install_heading);
  const bool offer = !shown.install_label.empty() && install;
  pages.first_buttons[0] = {install_button_id, pages.install_label.c_str()};
  pages.first_buttons[1] = {close_button_id, pages.close.c_str()};
  pages.close_only[0] = {close_button_id, pages.close.c_str()};

  task_dialog::Config config = page(pages);
  config.flags |= task_dialog::allow_dialog_cancellation;
  config.main_instruction = pages.heading.c_str();
  config.content = pages.text.c_str();
  config.button_count = offer ? 2 : 1;
  config.buttons = offer ? pages.first_buttons : pages.close_only;
  config.default_button = offer ? install_button_id : close_button_id;
  config.expanded_information = pages.details.c_str();
  config.collapsed_control_text = pages.show_details.c_str();
  config.expanded_control_text = pages.hide_details.c_str();
  int pressed = 0;
  const HRESULT result = show(&config, &pressed, nullptr, nullptr);
  if (pages.work.joinable()) pages.work.join();
  if (FAILED(result)) return FatalOutcome::NotShown;
  return pressed == installed_button_id ? FatalOutcome::Installed : FatalOutcome::Closed;
}

}  // namespace tirvon::platform::win32
