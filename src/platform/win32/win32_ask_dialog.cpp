// The question dialog on Windows: a task dialog from common controls 6,
// owned by the asking window. TaskDialogIndirect runs its own modal loop
// until the user answers, so it gets a thread of its own and the main
// thread's loop keeps running; the owner's input is tied to that thread by
// the ownership, as for any owned window.

#include <string>
#include <thread>

#include "platform/win32/task_dialog_abi.hpp"
#include "platform/win32/wide_text.hpp"
#include "platform/win32/win32_backend.hpp"

namespace tirvon::platform::win32 {

namespace {

const wchar_t* main_icon(DialogLevel level) {
  switch (level) {
    case DialogLevel::Warning: return MAKEINTRESOURCEW(task_dialog::warning_icon);
    case DialogLevel::Error: return MAKEINTRESOURCEW(task_dialog::error_icon);
    case DialogLevel::Info: break;
  }
  return MAKEINTRESOURCEW(task_dialog::information_icon);
}

bool run_task_dialog(HWND owner, const AskRequest& request) {
  const auto show = find_task_dialog();
  if (!show) return false;
  const std::wstring title = widen(request.title);
  const std::wstring content = widen(request.message);
  std::wstring accept_label;
  std::wstring decline_label;
  task_dialog::Button labelled[2]{};

  task_dialog::Config config{};
  config.size = sizeof(config);
  config.owner = owner;
  config.flags = task_dialog::allow_dialog_cancellation;
  config.window_title = title.c_str();
  config.main_icon = main_icon(request.level);
  config.content = content.c_str();
  if (request.button_labels) {
    accept_label = widen(request.button_labels->first);
    decline_label = widen(request.button_labels->second);
    labelled[0] = {ask_accept_button, accept_label.c_str()};
    labelled[1] = {ask_decline_button, decline_label.c_str()};
    config.button_count = 2;
    config.buttons = labelled;
    if (request.decline_by_default) config.default_button = ask_decline_button;
  } else {
    config.common_buttons = task_dialog::yes_button | task_dialog::no_button;
    if (request.decline_by_default) config.default_button = ask_no_button;
  }
  int pressed = 0;
  if (FAILED(show(&config, &pressed, nullptr, nullptr))) return false;
  return ask_button_accepts(pressed);
}

}  // namespace

// Looked up at run time: the entry point exists only in version 6 of the
// library, which the program's manifest selects; a process without that
// manifest gets no dialog (a question then counts as No, and work goes on
// unseen) instead of failing to start.
task_dialog::IndirectFunction find_task_dialog() {
  HMODULE library = GetModuleHandleW(L"comctl32.dll");
  if (!library) library = LoadLibraryW(L"comctl32.dll");
  if (!library) return nullptr;
  return reinterpret_cast<task_dialog::IndirectFunction>(
      reinterpret_cast<void*>(GetProcAddress(library, "TaskDialogIndirect")));
}

void Win32Platform::ask_impl(NativeWindow* owner, AskRequest request, AskAnswer on_answer) {
  HWND owner_window = owner ? static_cast<Win32NativeWindow*>(owner)->handle() : nullptr;
  // Detached: the asker waits for the answer, not for the thread, and a
  // dialog still open when the process ends must not hold it.
  std::thread([owner_window, request = std::move(request), on_answer = std::move(on_answer)]() mutable {
    on_answer(run_task_dialog(owner_window, request));
  }).detach();
}

}  // namespace tirvon::platform::win32
