/*
 * Records what the program asks of its platform and answers from fields a test sets beforehand.
 * The journal, questions, shell requests, notifications and fatal dialogs sit behind one mutex
 * that a thread must not take twice, so log() is called only where that lock is not held. Created
 * loops, windows and web views belong to the caller; the fake keeps plain pointers to the loop and
 * the windows so that tests can reach them. `windows`, `claims` and the creation failure switches
 * are used without the lock.
 */
#include "platform/fake/fake_platform.hpp"

#include <algorithm>
#include <utility>

namespace tirvon::platform::fake {

std::vector<std::string> FakePlatform::journal() const {
  std::lock_guard lock(mutex_);
  return journal_;
}

void FakePlatform::log(std::string entry) {
  std::lock_guard lock(mutex_);
  journal_.push_back(std::move(entry));
}

FakeNativeWindow* FakePlatform::window(std::string_view title) const {
  for (auto* window : windows) {
    // Entries can be null, so that test comes before the title is read. Of two windows with the
    // same title, the one created earlier is found.
    if (window && window->title == title) return window;
  }
  return nullptr;
}

void FakePlatform::make_process_dpi_aware_impl() { log("dpi-aware"); }

std::expected<std::unique_ptr<EventLoop>, PlatformError> FakePlatform::create_event_loop_impl() {
  // Failing before the log call means a refused creation leaves no journal line and `loop` keeps
  // its earlier value.
  if (fail_event_loop) {
    return std::unexpected(PlatformError{PlatformErrorKind::EventLoopCreation, "the fake was told to fail"});
  }
  log("event-loop");
  auto created = std::make_unique<FakeEventLoop>(*this);
  loop = created.get();
  return created;
}

std::expected<std::unique_ptr<NativeWindow>, PlatformError> FakePlatform::create_window_impl(
    EventLoop& event_loop, const NativeWindowConfig& config, NativeWindowHandler& handler) {
  if (fail_window_creation) {
    return std::unexpected(PlatformError{PlatformErrorKind::WindowCreation, "the fake was told to fail"});
  }
  // Logged before the constructor runs, so this line precedes whatever the window itself journals.
  log("window " + config.title + ": create");
  auto created = std::make_unique<FakeNativeWindow>(*this, event_loop, handler, config);
  windows.push_back(created.get());
  return created;
}

std::expected<std::unique_ptr<WebView>, PlatformError> FakePlatform::create_web_view_impl(NativeWindow& window,
                                                                                          const WebViewConfig& config,
                                                                                          WebViewHandler& handler) {
  // The slot is emptied before the hook runs, so a hook that creates another web view does not
  // start itself again.
  if (auto meanwhile = std::exchange(while_creating_web_view, nullptr)) meanwhile();
  // Checked after the hook, which may have destroyed the window. This error wins over
  // `web_view_error`, which in turn wins over `fail_web_view_creation`.
  if (window.is_destroyed()) {
    return std::unexpected(PlatformError{PlatformErrorKind::WebViewCreation, "the window was destroyed meanwhile"});
  }
  if (web_view_error) return std::unexpected(*web_view_error);
  if (fail_web_view_creation) {
    return std::unexpected(PlatformError{PlatformErrorKind::WebViewCreation, "the fake was told to fail"});
  }
  return std::make_unique<FakeWebView>(*this, static_cast<FakeNativeWindow&>(window), config, handler);
}

std::expected<std::filesystem::path, PlatformError> FakePlatform::local_app_data_folder_impl() const {
  if (local_app_data_fails) {
    return std::unexpected(PlatformError{PlatformErrorKind::Unsupported, "no local application-data folder"});
  }
  return local_app_data;
}

void FakePlatform::queue_ask_answer(bool accepted) {
  std::lock_guard lock(mutex_);
  ask_answers_.push_back(accepted);
}

std::vector<FakePlatform::Asked> FakePlatform::asked() const {
  std::lock_guard lock(mutex_);
  return asked_;
}

void FakePlatform::hold_asks() {
  std::lock_guard lock(mutex_);
  hold_asks_ = true;
}

bool FakePlatform::answer_held_ask(bool accepted) {
  AskAnswer answer;
  {
    // The oldest callback is moved out under the lock but called after it is released, since an
    // answer may well ask again or read asked(), and both take this mutex.
    std::lock_guard lock(mutex_);
    if (held_asks_.empty()) return false;
    answer = std::move(held_asks_.front());
    held_asks_.pop_front();
  }
  answer(accepted);
  return true;
}

// Records the question first, whether or not it gets an answer now. With one queued answer, true,
// and two questions, the first gets true and the second falls back to false.
void FakePlatform::ask_impl(NativeWindow* owner, AskRequest request, AskAnswer on_answer) {
  bool accepted = false;
  {
    std::lock_guard lock(mutex_);
    const std::string owner_title = owner ? static_cast<FakeNativeWindow*>(owner)->title : std::string();
    asked_.push_back(Asked{std::move(request), owner_title});
    // Holding takes precedence over queued answers, which stay in the queue untouched.
    if (hold_asks_) {
      held_asks_.push_back(std::move(on_answer));
      return;
    }
    if (!ask_answers_.empty()) {
      accepted = ask_answers_.front();
      ask_answers_.pop_front();
    }
  }
  on_answer(accepted);
}

std::vector<std::string> FakePlatform::shell_opened() const {
  std::lock_guard lock(mutex_);
  return shell_opened_;
}

std::vector<Notification> FakePlatform::notifications() const {
  std::lock_guard lock(mutex_);
  return notifications_;
}

std::expected<void, PlatformError> FakePlatform::shell_open_impl(const std::string& target,
                                                                 const std::optional<std::string>& program) {
  std::lock_guard lock(mutex_);
  // Recorded before `shell_error` is looked at, so refused requests are listed too. Target "a.txt"
  // with program "editor" becomes "a.txt with editor".
  shell_opened_.push_back(program ? target + " with " + *program : target);
  if (shell_error) return std::unexpected(PlatformError{PlatformErrorKind::ShellOpen, *shell_error});
  return {};
}

void FakePlatform::notify_impl(const Notification& notification) {
  std::lock_guard lock(mutex_);
  notifications_.push_back(notification);
}

// Ties the stored hand-over handler to the claim's lifetime: once the hold is destroyed,
// simulate_later_start finds no handler. It keeps a reference, so the platform must outlive it.
class FakeInstanceHold final : public InstanceHold {
 public:
  explicit FakeInstanceHold(FakePlatform& platform) : platform_(platform) {}
  ~FakeInstanceHold() override { platform_.held_claim_ = nullptr; }

 private:
  FakePlatform& platform_;
};

std::expected<InstanceClaim, PlatformError> FakePlatform::claim_instance_impl(EventLoop&,
                                                                              const std::filesystem::path& profile,
                                                                              const InstanceHandOver& this_start,
                                                                              InstanceHandOverHandler on_hand_over) {
  if (!keeps_one_copy) return InstanceClaim{};
  // From here on the claim is listed even when it ends in an error or a hand-over; only a start
  // that becomes the running copy stores its handler and gets a hold.
  claims.push_back(Claim{profile, this_start});
  if (claim_error) return std::unexpected(*claim_error);
  if (another_copy_runs) return InstanceClaim{.handed_over = true, .hold = nullptr};
  held_claim_ = std::move(on_hand_over);
  return InstanceClaim{.handed_over = false, .hold = std::make_unique<FakeInstanceHold>(*this)};
}

std::optional<bool> FakePlatform::simulate_later_start(const InstanceHandOver& start) {
  // No value means that no claim is held, which differs from false, the handler's own refusal.
  if (!held_claim_) return std::nullopt;
  return held_claim_(start);
}

std::vector<FatalDialog> FakePlatform::fatal_dialogs() const {
  std::lock_guard lock(mutex_);
  return fatal_dialogs_;
}

FatalOutcome FakePlatform::show_fatal_impl(const FatalDialog& dialog, const FatalInstall& install) {
  log("fatal-dialog " + dialog.heading);
  // Null entries are left out: three listed windows of which one is null count as 2.
  windows_at_fatal_dialog.push_back(
      static_cast<std::size_t>(std::count_if(windows.begin(), windows.end(), [](auto* window) { return window; })));
  {
    // The lock covers this push alone, because log() takes the same mutex and the install work
    // below runs for as long as it likes.
    std::lock_guard lock(mutex_);
    fatal_dialogs_.push_back(dialog);
  }
  if (!fatal_dialog_shown) return FatalOutcome::NotShown;
  if (!fatal_dialog_install || dialog.install_label.empty() || !install) return FatalOutcome::Closed;
  log("fatal-dialog install");
  fatal_install_failure = install([this](std::optional<double> fraction, const std::string& text) {
    // Adding 0.5 rounds to the nearest percent where the cast alone would cut off: 0.376 gives
    // 38.1 and so "38%", not "37%".
    std::string line = fraction ? std::to_string(static_cast<int>(*fraction * 100 + 0.5)) + "%" : "moving";
    fatal_progress.push_back(line + " " + text);
  });
  // An empty failure is what counts as success.
  return fatal_install_failure ? FatalOutcome::Closed : FatalOutcome::Installed;
}

}  // namespace tirvon::platform::fake
