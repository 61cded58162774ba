// The progress window on Windows: a task dialog from common controls 6,
// owned by the window it reports to, with the heading as its main
// instruction, a bar, and the detail as its content; the owner's taskbar
// button shows the same progress. It draws what its ProgressModel shows.
// TaskDialogIndirect runs its own modal loop, so like the question dialog
// the window gets a thread of its own. The model lives on the main thread:
// the handle's calls and the user's presses (posted from the dialog's
// thread) change it there, and the dialog is posted a message to catch up
// with its screen, so the main thread never waits for the dialog's thread,
// and a dialog not created yet catches up when it is. The dialog's own
// thread alone talks to it.

#include <windows.h>
#include <commctrl.h>

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>

#include "platform/progress_model.hpp"
#include "platform/win32/task_dialog_abi.hpp"
#include "platform/win32/wide_text.hpp"
#include "platform/win32/win32_backend.hpp"
#include "platform/win32/win32_taskbar_progress.hpp"

namespace tirvon::platform::win32 {

namespace {

constexpr UINT marquee_step_ms = 30;
constexpr UINT_PTR subclass_id = 1;

UINT catch_up_message() {
  static const UINT message = RegisterWindowMessageW(L"tirvon progress window catch up");
  return message;
}

struct Dialog : std::enable_shared_from_this<Dialog> {
  Dialog(MainThreadPoster poster, ProgressCancel on_cancel) : poster(std::move(poster)), model(std::move(on_cancel)) {}

  // Set before the dialog's thread starts.
  HWND owner = nullptr;
  std::wstring title;
  std::wstring heading;
  task_dialog::IndirectFunction show = nullptr;
  MainThreadPoster poster;
  std::weak_ptr<TaskbarProgress> taskbar;  // reached on the main thread only

  std::mutex mutex;
  ProgressScreen wanted;         // guarded: the model's screen, as last published
  HWND window = nullptr;         // guarded: the dialog's window while it exists
  bool catch_up_posted = false;  // guarded
  bool ended = false;            // guarded: the dialog has gone, or never came

  // Main thread only.
  ProgressModel model;

  // The dialog's thread only: what the dialog shows.
  ProgressStage shown_stage = ProgressStage::Working;
  bool marquee = true;  // the bar's style, as created; it starts moving on the first catch-up
  bool moving = false;
  std::wstring shown_text;
  bool cancel_enabled = true;
  bool owner_released = false;
  task_dialog::Config failure_page{};  // lives as long as the page it describes
};

void send(HWND window, UINT message, WPARAM wparam, LPARAM lparam = 0) {
  SendMessageW(window, message, wparam, lparam);
}

// The dialog's thread, from here to run_dialog.

void set_text(Dialog& dialog, HWND window, const std::wstring& text) {
  if (text == dialog.shown_text) return;
  dialog.shown_text = text;
  send(window, task_dialog::set_element_text, task_dialog::content_element,
       reinterpret_cast<LPARAM>(dialog.shown_text.c_str()));
}

void show_bar(Dialog& dialog, HWND window, std::optional<double> fraction) {
  if (!fraction) {
    if (!dialog.marquee) send(window, task_dialog::set_marquee_progress_bar, TRUE);
    if (!dialog.moving) send(window, task_dialog::set_progress_bar_marquee, TRUE, marquee_step_ms);
    dialog.marquee = dialog.moving = true;
    return;
  }
  if (dialog.marquee) {
    send(window, task_dialog::set_marquee_progress_bar, FALSE);
    send(window, task_dialog::set_progress_bar_range, 0, MAKELPARAM(0, progress_steps));
    dialog.marquee = dialog.moving = false;
  }
  send(window, task_dialog::set_progress_bar_pos, static_cast<WPARAM>(progress_position(*fraction)));
}

HRESULT CALLBACK on_notification(HWND window, UINT notification, WPARAM wparam, LPARAM lparam, LONG_PTR data);

// The failure replaces the page: no bar, the text, and Close.
void show_failure(Dialog& dialog, HWND window, const std::wstring& text) {
  dialog.shown_stage = ProgressStage::Failed;
  dialog.shown_text = text;
  auto& page = dialog.failure_page;
  page = {};
  page.size = sizeof(page);
  page.owner = dialog.owner;
  page.flags = task_dialog::allow_dialog_cancellation | task_dialog::position_relative_to_window;
  page.common_buttons = task_dialog::close_button;
  page.window_title = dialog.title.c_str();
  page.main_icon = MAKEINTRESOURCEW(task_dialog::error_icon);
  page.main_instruction = dialog.heading.c_str();
  page.content = dialog.shown_text.c_str();
  page.callback = on_notification;
  page.callback_data = reinterpret_cast<LONG_PTR>(&dialog);
  send(window, task_dialog::navigate_page, 0, reinterpret_cast<LPARAM>(&page));
  // The page changes, the window's menu does not: a failure after
  // Finishing can be closed again.
  EnableMenuItem(GetSystemMenu(window, FALSE), SC_CLOSE, MF_BYCOMMAND | MF_ENABLED);
}

void show_cancel(Dialog& dialog, HWND window, bool enabled) {
  if (enabled == dialog.cancel_enabled) return;
  dialog.cancel_enabled = enabled;
  send(window, task_dialog::enable_button, IDCANCEL, enabled ? TRUE : FALSE);
}

void catch_up(Dialog& dialog, HWND window) {
  ProgressScreen wanted;
  {
    std::lock_guard lock(dialog.mutex);
    wanted = dialog.wanted;
    dialog.catch_up_posted = false;
  }
  if (!wanted.open) {
    EndDialog(window, IDCANCEL);
    return;
  }
  if (!dialog.owner_released && dialog.owner) {
    // Modal in name only: the dialog's loop disabled the owner as it
    // started, and the pages stay usable while the work runs.
    dialog.owner_released = true;
    EnableWindow(dialog.owner, TRUE);
  }
  const std::wstring text = widen(wanted.text);
  // The failure replaces the page once; after that only its text changes.
  if (dialog.shown_stage == ProgressStage::Failed) {
    set_text(dialog, window, text);
    return;
  }
  if (wanted.stage == ProgressStage::Failed) {
    show_failure(dialog, window, text);
    return;
  }
  if (wanted.stage == ProgressStage::Finishing && dialog.shown_stage != ProgressStage::Finishing) {
    dialog.shown_stage = ProgressStage::Finishing;
    EnableMenuItem(GetSystemMenu(window, FALSE), SC_CLOSE, MF_BYCOMMAND | MF_GRAYED);
  }
  // A task dialog keeps the buttons it was made with: no button is a
  // disabled Cancel.
  show_cancel(dialog, window, wanted.button == ProgressButton::Cancel);
  show_bar(dialog, window,
           wanted.bar == ProgressBar::Fraction ? std::optional<double>(wanted.fraction) : std::optional<double>());
  set_text(dialog, window, text);
}

LRESULT CALLBACK catch_up_procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam, UINT_PTR, DWORD_PTR data) {
  if (message == catch_up_message()) {
    catch_up(*reinterpret_cast<Dialog*>(data), window);
    return 0;
  }
  return DefSubclassProc(window, message, wparam, lparam);
}

// Records the model's screen for the dialog and has it catch up, unless it
// is not there yet (it catches up when it is) or has gone (false). Main thread.
bool publish(Dialog& dialog) {
  std::lock_guard lock(dialog.mutex);
  if (dialog.ended) return false;
  dialog.wanted = dialog.model.screen();
  // Posted under the lock: the window is the live dialog's until its end
  // clears it, which takes the lock.
  if (dialog.window && !dialog.catch_up_posted) {
    dialog.catch_up_posted = PostMessageW(dialog.window, catch_up_message(), 0, 0) != 0;
  }
  return true;
}

void show_on_taskbar(Dialog& dialog) {
  const auto taskbar = dialog.taskbar.lock();
  if (!taskbar) return;
  const ProgressScreen& shown = dialog.model.screen();
  if (!shown.open) {
    taskbar->clear(dialog.owner);
    return;
  }
  taskbar->show(dialog.owner, shown.stage,
                shown.bar == ProgressBar::Fraction ? std::optional<double>(shown.fraction) : std::nullopt);
}

// The Cancel and Close buttons, Escape and the close button all arrive as
// a button; the model, on the main thread, says what each means in the
// stage the window is in. The dialog stays until the model closes it.
HRESULT on_button(Dialog& dialog) {
  dialog.poster.post([dialog = dialog.shared_from_this()] {
    ProgressCancel call_off = dialog->model.dismiss();
    if (publish(*dialog)) show_on_taskbar(*dialog);
    if (call_off) call_off();
  });
  return S_FALSE;
}

void clear_taskbar(Dialog& dialog) {
  dialog.poster.post([taskbar = dialog.taskbar, owner = dialog.owner] {
    if (const auto shown = taskbar.lock()) shown->clear(owner);
  });
}

HRESULT CALLBACK on_notification(HWND window, UINT notification, WPARAM, LPARAM, LONG_PTR data) {
  auto& dialog = *reinterpret_cast<Dialog*>(data);
  switch (notification) {
    case task_dialog::created: {
      SetWindowSubclass(window, catch_up_procedure, subclass_id, reinterpret_cast<DWORD_PTR>(&dialog));
      // What the handle said before the window existed is shown once the
      // dialog's loop runs, which is also when the owner can be released.
      std::lock_guard lock(dialog.mutex);
      dialog.window = window;
      dialog.catch_up_posted = PostMessageW(window, catch_up_message(), 0, 0) != 0;
      break;
    }
    case task_dialog::navigated: catch_up(dialog, window); break;
    case task_dialog::button_clicked: return on_button(dialog);
    case task_dialog::destroyed: {
      RemoveWindowSubclass(window, catch_up_procedure, subclass_id);
      {
        std::lock_guard lock(dialog.mutex);
        dialog.window = nullptr;
        dialog.ended = true;
      }
      clear_taskbar(dialog);
      break;
    }
    default: break;
  }
  return S_OK;
}

void run_dialog(const std::shared_ptr<Dialog>& dialog) {
  {
    std::lock_guard lock(dialog->mutex);
    dialog->shown_text = widen(dialog->wanted.text);
  }
  // A content made empty would have no control to put the detail in later.
  if (dialog->shown_text.empty()) dialog->shown_text = L" ";
  task_dialog::Config config{};
  config.size = sizeof(config);
  config.owner = dialog->owner;
  config.flags = task_dialog::allow_dialog_cancellation | task_dialog::show_marquee_progress_bar |
                 task_dialog::position_relative_to_window;
  config.common_buttons = task_dialog::cancel_button;
  config.window_title = dialog->title.c_str();
  config.main_instruction = dialog->heading.c_str();
  config.content = dialog->shown_text.c_str();
  config.callback = on_notification;
  config.callback_data = reinterpret_cast<LONG_PTR>(dialog.get());
  int pressed = 0;
  if (FAILED(dialog->show(&config, &pressed, nullptr, nullptr))) {
    {
      std::lock_guard lock(dialog->mutex);
      dialog->window = nullptr;
      dialog->ended = true;
    }
    clear_taskbar(*dialog);
  }
}

// The main thread's side.
class Win32ProgressWindow final : public ProgressWindow {
 public:
  explicit Win32ProgressWindow(std::shared_ptr<Dialog> dialog) : dialog_(std::move(dialog)) {
    show_on_taskbar(*dialog_);
  }

  ~Win32ProgressWindow() override { redraw(dialog_->model.release()); }

  void update(std::optional<double> fraction, const std::string& detail) override {
    redraw(dialog_->model.update(fraction, detail));
  }

  void set_stage(ProgressStage stage, const std::string& text) override {
    redraw(dialog_->model.set_stage(stage, text));
  }

  void close() override { redraw(dialog_->model.close()); }

 private:
  void redraw(bool changed) {
    if (!changed) return;
    const bool closing = !dialog_->model.screen().open;
    if (publish(*dialog_) || closing) show_on_taskbar(*dialog_);
  }

  std::shared_ptr<Dialog> dialog_;
};

}  // namespace

std::unique_ptr<ProgressWindow> Win32Platform::show_progress_impl(NativeWindow* owner, ProgressRequest request,
                                                                  ProgressCancel on_cancel) {
  const auto show = find_task_dialog();
  if (!show || !poster_) return nullptr;
  if (!taskbar_looked_up_) {
    // Once: without a taskbar list the buttons show no progress, nothing more.
    taskbar_looked_up_ = true;
    taskbar_ = TaskbarProgress::create();
  }
  auto dialog = std::make_shared<Dialog>(*poster_, std::move(on_cancel));
  dialog->owner = owner ? static_cast<Win32NativeWindow*>(owner)->handle() : nullptr;
  dialog->title = widen(request.title);
  dialog->heading = widen(request.heading);
  dialog->show = show;
  dialog->taskbar = taskbar_;
  // Detached, as the question dialog's: a dialog still open when the
  // process ends must not hold it.
  std::thread([dialog] { run_dialog(dialog); }).detach();
  return std::make_unique<Win32ProgressWindow>(std::move(dialog));
}

}  // namespace tirvon::platform::win32
