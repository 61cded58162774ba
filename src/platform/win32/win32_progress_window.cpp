// The progress window on Windows: a task dialog from common controls 6,
// owned by the window it reports to, with the heading as its main
// instruction, a bar, and the detail as its content; the owner's taskbar
// button shows the same progress. TaskDialogIndirect runs its own modal
// loop, so like the question dialog the window gets a thread of its own.
// The handle is called on the main thread: it only records what the
// dialog should show and posts the dialog a message to catch up, so the
// main thread never waits for the dialog's thread, and a dialog not
// created yet catches up when it is. The dialog's own thread alone talks
// to it; a cancel goes back to the main thread through the event loop.

#include <windows.h>
#include <commctrl.h>

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>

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

// What the dialog should show, as the handle last said.
struct Wanted {
  ProgressStage stage = ProgressStage::Working;
  std::optional<double> fraction;  // none: a moving bar
  std::wstring text;
  bool closed = false;
};

struct Dialog : std::enable_shared_from_this<Dialog> {
  explicit Dialog(MainThreadPoster poster) : poster(std::move(poster)) {}

  // Set before the dialog's thread starts.
  HWND owner = nullptr;
  std::wstring title;
  std::wstring heading;
  task_dialog::IndirectFunction show = nullptr;
  MainThreadPoster poster;
  std::weak_ptr<TaskbarProgress> taskbar;  // reached on the main thread only

  std::mutex mutex;
  Wanted wanted;                 // guarded
  HWND window = nullptr;         // guarded: the dialog's window while it exists
  bool catch_up_posted = false;  // guarded
  bool ended = false;            // guarded: the dialog has gone, or never came

  // Main thread only.
  ProgressCancel on_cancel;

  // The dialog's thread only: what the dialog shows.
  ProgressStage shown_stage = ProgressStage::Working;
  bool marquee = true;  // the bar's style, as created; it starts moving on the first catch-up
  bool moving = false;
  std::wstring shown_text;
  bool cancelled = false;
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

void catch_up(Dialog& dialog, HWND window) {
  Wanted wanted;
  {
    std::lock_guard lock(dialog.mutex);
    wanted = dialog.wanted;
    dialog.catch_up_posted = false;
  }
  if (wanted.closed) {
    EndDialog(window, IDCANCEL);
    return;
  }
  if (!dialog.owner_released && dialog.owner) {
    // Modal in name only: the dialog's loop disabled the owner as it
    // started, and the pages stay usable while the work runs.
    dialog.owner_released = true;
    EnableWindow(dialog.owner, TRUE);
  }
  // A dialog moves on from Working, never back, and a failed one only
  // changes its text.
  if (dialog.shown_stage == ProgressStage::Failed) {
    set_text(dialog, window, wanted.text);
    return;
  }
  switch (wanted.stage) {
    case ProgressStage::Working:
      // A cancelled window keeps saying so until it is closed.
      if (dialog.shown_stage != ProgressStage::Working || dialog.cancelled) return;
      show_bar(dialog, window, wanted.fraction);
      set_text(dialog, window, wanted.text);
      break;
    case ProgressStage::Finishing:
      if (dialog.shown_stage != ProgressStage::Finishing) {
        dialog.shown_stage = ProgressStage::Finishing;
        send(window, task_dialog::enable_button, IDCANCEL, FALSE);
        EnableMenuItem(GetSystemMenu(window, FALSE), SC_CLOSE, MF_BYCOMMAND | MF_GRAYED);
      }
      show_bar(dialog, window, std::nullopt);
      set_text(dialog, window, wanted.text);
      break;
    case ProgressStage::Failed: show_failure(dialog, window, wanted.text); break;
  }
}

LRESULT CALLBACK catch_up_procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam, UINT_PTR, DWORD_PTR data) {
  if (message == catch_up_message()) {
    catch_up(*reinterpret_cast<Dialog*>(data), window);
    return 0;
  }
  return DefSubclassProc(window, message, wparam, lparam);
}

// Heard on the main thread, once, and only while the work can still be
// called off.
void post_cancel(Dialog& dialog) {
  dialog.poster.post([dialog = dialog.shared_from_this()] {
    {
      std::lock_guard lock(dialog->mutex);
      if (dialog->wanted.stage != ProgressStage::Working || dialog->wanted.closed) return;
    }
    if (!dialog->on_cancel) return;
    const auto heard = std::exchange(dialog->on_cancel, nullptr);
    heard();
  });
}

HRESULT on_button(Dialog& dialog, HWND window, int id) {
  switch (dialog.shown_stage) {
    case ProgressStage::Working:
      // The Cancel button, Escape and the close button all arrive as
      // IDCANCEL. The dialog stays until the work has stopped and the
      // handle closes it; until then it says so.
      if (id == IDCANCEL && !dialog.cancelled) {
        dialog.cancelled = true;
        send(window, task_dialog::enable_button, IDCANCEL, FALSE);
        set_text(dialog, window, L"Cancelling\u2026");
        post_cancel(dialog);
      }
      return S_FALSE;
    case ProgressStage::Finishing: return S_FALSE;  // nothing left to stop; the process ends soon
    case ProgressStage::Failed: return S_OK;        // Close, Escape and the close button close it
  }
  return S_FALSE;
}

void clear_taskbar(Dialog& dialog) {
  dialog.poster.post([taskbar = dialog.taskbar, owner = dialog.owner] {
    if (const auto shown = taskbar.lock()) shown->clear(owner);
  });
}

HRESULT CALLBACK on_notification(HWND window, UINT notification, WPARAM wparam, LPARAM, LONG_PTR data) {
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
    case task_dialog::button_clicked: return on_button(dialog, window, static_cast<int>(wparam));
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
    dialog->shown_text = dialog->wanted.text;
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
  explicit Win32ProgressWindow(std::shared_ptr<Dialog> dialog) : dialog_(std::move(dialog)) { show_on_taskbar(); }

  ~Win32ProgressWindow() override {
    // A failed window is the user's to close; any other goes with its handle.
    if (stage_ != ProgressStage::Failed) close();
  }

  void update(std::optional<double> fraction, const std::string& detail) override {
    if (closed_ || stage_ != ProgressStage::Working) return;
    fraction_ = fraction;
    if (change([&](Wanted& wanted) {
          wanted.fraction = fraction;
          wanted.text = widen(detail);
        })) {
      show_on_taskbar();
    }
  }

  void set_stage(ProgressStage stage, const std::string& text) override {
    if (closed_) return;
    stage_ = stage;
    if (change([&](Wanted& wanted) {
          wanted.stage = stage;
          wanted.text = widen(text);
        })) {
      show_on_taskbar();
    }
  }

  void close() override {
    if (closed_) return;
    closed_ = true;
    change([](Wanted& wanted) { wanted.closed = true; });
    if (const auto taskbar = dialog_->taskbar.lock()) taskbar->clear(dialog_->owner);
  }

 private:
  // Records what the dialog should show and has it catch up, unless it
  // is not there yet (it catches up when it is) or has gone (false).
  template <typename Change>
  bool change(Change&& apply) {
    std::lock_guard lock(dialog_->mutex);
    if (dialog_->ended) return false;
    apply(dialog_->wanted);
    // Posted under the lock: the window is the live dialog's until its
    // end clears it, which takes the lock.
    if (dialog_->window && !dialog_->catch_up_posted) {
      dialog_->catch_up_posted = PostMessageW(dialog_->window, catch_up_message(), 0, 0) != 0;
    }
    return true;
  }

  void show_on_taskbar() {
    if (const auto taskbar = dialog_->taskbar.lock()) taskbar->show(dialog_->owner, stage_, fraction_);
  }

  std::shared_ptr<Dialog> dialog_;
  ProgressStage stage_ = ProgressStage::Working;
  std::optional<double> fraction_;
  bool closed_ = false;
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
  auto dialog = std::make_shared<Dialog>(*poster_);
  dialog->owner = owner ? static_cast<Win32NativeWindow*>(owner)->handle() : nullptr;
  dialog->title = widen(request.title);
  dialog->heading = widen(request.heading);
  dialog->show = show;
  dialog->taskbar = taskbar_;
  dialog->on_cancel = std::move(on_cancel);
  // Detached, as the question dialog's: a dialog still open when the
  // process ends must not hold it.
  std::thread([dialog] { run_dialog(dialog); }).detach();
  return std::make_unique<Win32ProgressWindow>(std::move(dialog));
}

}  // namespace tirvon::platform::win32
