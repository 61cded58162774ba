#pragma once
// An in-memory backend for tests: every call is written to a journal in the
// order it was made, windows and web views keep their state in plain fields,
// and tests play the user, the OS and the page through the simulate_* methods.

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/platform.hpp"
#include "platform/progress_model.hpp"

namespace tirvon::platform::fake {

class FakePlatform;

class FakeEventLoop final : public EventLoop {
 public:
  explicit FakeEventLoop(FakePlatform& platform);
  ~FakeEventLoop() override;

 protected:
  void wake_impl() override;
  void run_impl() override;
  void stop_impl() override;

 private:
  FakePlatform& platform_;
  std::mutex mutex_;
  std::condition_variable wake_;
  bool woken_ = false;
  bool stop_ = false;
};

class FakeWebView;

class FakeNativeWindow final : public NativeWindow {
 public:
  FakeNativeWindow(FakePlatform& platform, EventLoop& loop, NativeWindowHandler& handler,
                   const NativeWindowConfig& config);
  ~FakeNativeWindow() override;

  // What the window model made of the window.
  std::string title;
  bool icon_set = false;
  bool visible = false;
  bool activated = false;
  bool maximized = false;
  bool minimized = false;
  bool fullscreen = false;
  bool capture_protected = false;
  std::optional<Theme> theme;
  PhysicalSize size;  // inner size
  PhysicalPosition position;
  // Where the window returns when it is no longer maximised; kept from the
  // moment it is maximised.
  PhysicalSize restored_size;
  PhysicalPosition restored_position;
  ResizeEdge cursor = ResizeEdge::None;
  std::optional<PhysicalPosition> cursor_at;  // what cursor_position() reports
  std::optional<std::string> dragging_error;  // start_dragging() fails with it
  FakeWebView* web_view = nullptr;            // set while a web view lives in the window

  // The OS and the user.
  void simulate_close_request() { dispatch(native_event::CloseRequested{}); }
  void simulate_resize(PhysicalSize inner);
  void simulate_move(PhysicalPosition outer);
  void simulate_focus(bool focused) {
    activated = focused;
    dispatch(native_event::Focused{focused});
  }
  void simulate_scale_change(double scale_factor, std::optional<PhysicalRect> suggested_outer = std::nullopt) {
    dispatch(native_event::ScaleChanged{scale_factor, suggested_outer});
  }
  void simulate_theme_change(Theme theme) { dispatch(native_event::ThemeChanged{theme}); }

 protected:
  PhysicalSize inner_size_impl() const override { return size; }
  PhysicalPosition outer_position_impl() const override { return position; }
  std::optional<PhysicalRect> current_monitor_impl() const override;
  bool is_maximized_impl() const override { return maximized; }
  bool is_fullscreen_impl() const override { return fullscreen; }
  // No frame: the window is its client area.
  PhysicalSize outer_size_impl() const override { return size; }
  PhysicalPosition inner_position_impl() const override { return position; }
  bool is_minimized_impl() const override { return minimized; }
  bool is_focused_impl() const override { return activated; }
  bool is_visible_impl() const override { return visible; }
  std::string title_impl() const override { return title; }
  std::vector<Monitor> available_monitors_impl() const override;
  std::optional<Monitor> primary_monitor_impl() const override;
  void set_title_impl(std::string_view title) override;
  std::expected<void, PlatformError> set_icon_impl(const core::RgbaImage& icon) override;
  void apply_size_limits_impl() override;
  void set_inner_size_impl(PhysicalSize size) override;
  void set_outer_position_impl(PhysicalPosition position) override;
  PhysicalSize restored_inner_size_impl() const override { return restored_size; }
  void set_restored_position_impl(PhysicalPosition position) override;
  void set_outer_rect_impl(PhysicalRect rect) override;
  void maximize_impl() override;
  void unmaximize_impl() override;
  void minimize_impl() override;
  void unminimize_impl() override;
  void show_impl(bool activate) override;
  void hide_impl() override;
  std::expected<void, PlatformError> start_dragging_impl() override;
  void set_closable_impl(bool closable) override;
  void set_theme_impl(std::optional<Theme> theme) override;
  void set_taskbar_visible_impl(bool visible) override;
  void set_capture_protected_impl(bool enabled) override;
  void set_resize_cursor_impl(ResizeEdge edge) override;
  void begin_resize_drag_impl(ResizeEdge edge) override;
  std::optional<PhysicalPosition> cursor_position_impl() const override { return cursor_at; }
  void destroy_impl() override;
  void present_impl(std::string_view activation_token) override;

 private:
  void log(const std::string& entry) const;
  FakePlatform& platform_;
};

class FakeWebView final : public WebView {
 public:
  FakeWebView(FakePlatform& platform, FakeNativeWindow& window, const WebViewConfig& config, WebViewHandler& handler);
  ~FakeWebView() override;

  WebViewConfig config;
  std::vector<std::string> navigations;
  std::vector<std::string> evaluated_scripts;
  // The document whose posts simulate_post sends: the last navigation
  // until a test says otherwise.
  std::string document_url;
  std::optional<PhysicalRect> bounds;
  bool focused = false;
  bool visible = false;
  // The page has a leave-page handler: asked to close, it waits for the
  // user's answer (answer_leave_question) instead of going at once.
  bool has_leave_question = false;
  int close_asks = 0;  // also counted in FakePlatform::page_close_asks, which outlives the view

  // The page.
  // Each post goes through the message bound as a backend's does, with
  // the length in bytes; the document is the engine's number for it.
  void simulate_post(std::string_view text) { simulate_post_from(document_url, text); }
  // A post from another document than the one on show (one being replaced).
  void simulate_post_from(std::string_view sender_url, std::string_view text, std::uint64_t document = 0) {
    if (admit_message(document, text.size(), sender_url.size())) deliver_message(text, sender_url);
  }
  void simulate_window_close() { deliver_page_close_request(); }
  // The user answers the leave-page question: leaving lets the page go,
  // staying leaves everything as it was.
  void answer_leave_question(bool leave) {
    if (leave) deliver_page_close_request();
  }
  // The engine: one of its processes failed while `document_url` was on show.
  // `answered_form`: the document on show is the answer to a form the page sent.
  void simulate_failure(EngineFailureKind kind, std::string reason = "crashed", bool answered_form = false) {
    deliver_engine_failure(EngineFailure{kind, std::move(reason), document_url, answered_form});
  }
  [[nodiscard]] std::optional<LocalOriginResponse> simulate_request(std::string url) {
    return deliver_local_request(LocalOriginRequest{std::move(url), "GET", {}});
  }

  // The browser features, as a backend that leaves them to the
  // application shows them by the config's rules. Each shown view is kept
  // below, in order; an action the rules leave to the engine keeps nothing.
  struct ShownDownload {
    std::optional<DownloadQuestion> question;  // none: the engine saves it unasked
    std::vector<std::string> statuses;         // from "starting" to the end
    bool removed = false;                      // the file under the chosen name was removed
  };
  struct ShownPage {
    std::string url;
    std::string html;
  };
  // The user presses a key, first seen before the page, then, when the
  // page left it alone, after it. None when the key does nothing here.
  BrowserAction simulate_key(const KeyPress& press, bool find_bar_open = false);
  // The document on show answered a form: a reload key asks first, and
  // `resend_answer` is the user's answer (true: send it again).
  bool document_answered_form = false;
  bool resend_answer = false;
  std::vector<ScriptDialogView> resend_questions;
  std::vector<BrowserAction> browser_actions;
  // The page opens a script dialog; true when the rules show one. By
  // default the top-level document asks; `asker` says who else did.
  bool simulate_script_dialog(ScriptDialogKind kind, std::string_view message, std::string_view default_text = {},
                              std::optional<DialogAsker> asker = std::nullopt);
  std::vector<ScriptDialogView> script_dialogs;
  // A response the engine cannot show: `suggested` is the server's name.
  // The download then ends with `received` of `announced` bytes (0: none
  // announced), or with `failure` when there is one.
  void simulate_download(std::string_view suggested, std::uint64_t received, std::uint64_t announced,
                         std::optional<DownloadFailure> failure = std::nullopt, bool cancelled_here = false,
                         bool user_gesture = true);
  std::vector<ShownDownload> downloads;
  // A server asks for a password; true when the rules ask the user.
  bool simulate_sign_in(SignInScheme scheme, bool proxy, std::string_view host, std::string_view realm, bool retry);
  std::vector<SignInView> sign_ins;
  // The document on show failed its certificate check.
  bool simulate_certificate_error(CertificateProblems problems);
  std::vector<ShownPage> alternate_pages;
  // The main frame's load of `url` failed for `problem`; true when the
  // host shows its own page instead of the engine's.
  bool simulate_load_problem(LoadProblem problem, std::string_view url) { return deliver_load_problem(problem, url); }
  // The document of the last navigation arrived (or the one at `url`).
  void simulate_page_arrived(std::optional<std::string> url = std::nullopt) {
    if (url) document_url = *url;
    deliver_page_arrived(document_url);
  }
  // The system's network came back.
  void simulate_network_back() { deliver_network_back(); }
  // The first page has not drawn yet when the rules' loading view is due:
  // it is kept below; false when the rules show none.
  bool simulate_slow_first_page();
  std::vector<LoadingView> loading_views;
  // The page follows a link to `url`, the user's click (`gesture`) or not:
  // the rules hand it to the desktop (through the platform's shell open),
  // let the view load it, or drop it.
  LinkTarget simulate_link(std::string_view url, bool gesture = true);
  // The page asks for a permission, with the site's kept answer.
  PermissionDecision simulate_permission_request(PermissionKind kind, std::optional<bool> remembered);
  std::vector<PermissionQuestion> permission_questions;
  // A document of `opener_url` asks for a new window showing `url`; true
  // when one opens. Each one opened stays open until simulate_popup_closed.
  bool simulate_popup_request(std::string_view opener_url, std::string_view url, bool user_gesture);
  void simulate_popup_closed() {
    if (open_popups > 0) --open_popups;
  }
  std::size_t open_popups = 0;
  std::vector<std::string> popup_urls;  // of each pop-up opened

 protected:
  void navigate_impl(std::string_view url) override;
  void reload_impl() override;
  void evaluate_script_impl(std::string_view script) override;
  void set_bounds_impl(PhysicalRect bounds) override;
  void focus_impl() override;
  void set_visible_impl(bool visible) override;
  void ask_page_to_close_impl() override;

 private:
  void log(const std::string& entry) const;
  FakePlatform& platform_;
  FakeNativeWindow& window_;
};

class FakePlatform final : public Platform {
 public:
  // The world the fake pretends to run in.
  double scale_factor = 1.0;
  std::optional<PhysicalRect> monitor = PhysicalRect{{0, 0}, {1920, 1080}};
  // The displays, the primary one first; `monitor` is the one windows are on.
  std::vector<Monitor> monitors{Monitor{"FAKE-1", PhysicalRect{{0, 0}, {1920, 1080}}, 1.0}};
  std::filesystem::path local_app_data = "/home/user/.local/share";
  // The clock the web views' message bound reads; none: the steady clock.
  std::function<core::SteadyClock::time_point()> message_clock;
  bool local_app_data_fails = false;
  Theme theme = Theme::Light;
  bool fail_event_loop = false;
  bool fail_window_creation = false;
  bool fail_web_view_creation = false;
  // Runs once inside the next web view creation, before the view exists:
  // what the user and the OS do while a real engine is awaited (the wait
  // lets the thread's messages through).
  std::function<void()> while_creating_web_view;
  // When set, web views fail with this error instead.
  std::optional<PlatformError> web_view_error;
  bool custom_scheme_local_origin = false;
  // A loop with nothing to do for this long fails the run instead of hanging a test.
  std::chrono::milliseconds idle_limit{10'000};

  // Every call, in order: "dpi-aware", "event-loop", "window <title>: <call>",
  // "web-view <title>: <call>".
  [[nodiscard]] std::vector<std::string> journal() const;
  void log(std::string entry);

  // Questions put to the user: each is recorded with the title of the
  // window that owns it (empty for none) and answered at once, on the main
  // thread, from the queued answers, front first; No once they run out.
  struct Asked {
    AskRequest request;
    std::string owner;
  };
  void queue_ask_answer(bool accepted);
  [[nodiscard]] std::vector<Asked> asked() const;
  // From now on questions are recorded and left open, as a user who has
  // not answered yet leaves them, until answer_held_ask answers the oldest
  // (on the calling thread); false when none is open.
  void hold_asks();
  bool answer_held_ask(bool accepted);

  // Progress windows shown, in order, each with the title of the window
  // that owns it (empty for none), what was done to it, one line a call:
  // "update <fraction to 3 places|moving> <detail>", "finishing <text>",
  // "failed <text>", "close", "released" (the handle let go, which closes
  // any window but a failed one), and what its model shows now.
  struct Progress {
    ProgressRequest request;
    std::string owner;
    std::vector<std::string> calls;
    ProgressStage stage = ProgressStage::Working;
    bool open = true;
    ProgressScreen shown;
  };
  [[nodiscard]] std::vector<Progress> progress_windows() const;
  // The user calls off the work of window `index`, as Cancel, Escape or
  // the close button would, on the calling thread. Only an open window in
  // the Working stage hears it, and only once; false otherwise.
  bool simulate_progress_cancel(std::size_t index);
  // The user presses the button of window `index` (or Escape, or its close
  // button) in whatever stage it is, on the calling thread: false when the
  // window is not open.
  bool simulate_progress_button(std::size_t index);

  // Shell requests, "<target>" or "<target> with <program>", in order;
  // answered with `shell_error` when one is set.
  std::optional<std::string> shell_error;
  [[nodiscard]] std::vector<std::string> shell_opened() const;
  // Notifications handed over, in order.
  [[nodiscard]] std::vector<Notification> notifications() const;

  // A backend that keeps one running copy per profile: each claim is
  // recorded; while `another_copy_runs`, a start hands over to that copy.
  // Backends without one (the default) record nothing and every start runs.
  // How often a page was asked whether it may go, by every web view.
  int page_close_asks = 0;

  bool keeps_one_copy = false;
  bool another_copy_runs = false;
  std::optional<PlatformError> claim_error;
  struct Claim {
    std::filesystem::path profile;
    InstanceHandOver start;
  };
  std::vector<Claim> claims;
  // A later start hands over to this copy, on the calling (main) thread:
  // whether this copy took it; nothing when it holds no claim.
  std::optional<bool> simulate_later_start(const InstanceHandOver& start);
  // Dialogs of a failed start shown, in order; `fatal_dialog_shown` is what
  // show_fatal answers. Each is also journalled as "fatal-dialog <heading>".
  // `windows_at_fatal_dialog` counts the windows still alive when each came.
  // With `fatal_dialog_install` the user presses Install where it is
  // offered; what the work reported is in `fatal_progress`, one line each,
  // and its failure, if any, in `fatal_install_failure`.
  bool fatal_dialog_shown = true;
  bool fatal_dialog_install = false;
  std::vector<std::string> fatal_progress;
  std::optional<FatalInstallFailure> fatal_install_failure;
  // The run-time setup the fake offers; null: none.
  EngineRuntimeSetup* runtime_setup = nullptr;
  [[nodiscard]] std::vector<FatalDialog> fatal_dialogs() const;
  std::vector<std::size_t> windows_at_fatal_dialog;

  // The objects made so far (windows stay listed after they are destroyed
  // and released, as null).
  FakeEventLoop* loop = nullptr;
  std::vector<FakeNativeWindow*> windows;
  [[nodiscard]] FakeNativeWindow* window(std::string_view title) const;

 protected:
  void make_process_dpi_aware_impl() override;
  std::expected<std::unique_ptr<EventLoop>, PlatformError> create_event_loop_impl() override;
  std::expected<std::unique_ptr<NativeWindow>, PlatformError> create_window_impl(EventLoop& loop,
                                                                                 const NativeWindowConfig& config,
                                                                                 NativeWindowHandler& handler) override;
  std::expected<std::unique_ptr<WebView>, PlatformError> create_web_view_impl(NativeWindow& window,
                                                                              const WebViewConfig& config,
                                                                              WebViewHandler& handler) override;
  void prepare_web_engine_impl(const WebViewConfig& config) override {
    log("prepare-web-engine " + config.user_data_folder.generic_string());
  }
  std::expected<std::filesystem::path, PlatformError> local_app_data_folder_impl() const override;
  void use_fixed_engine_runtime_impl(const std::filesystem::path& folder) override {
    log("fixed-engine-runtime " + folder.generic_string());
  }
  bool local_origin_is_custom_scheme_impl() const override { return custom_scheme_local_origin; }
  std::string channel_target_impl() const override { return "window.fakeChannel"; }
  void ask_impl(NativeWindow* owner, AskRequest request, AskAnswer on_answer) override;
  std::unique_ptr<ProgressWindow> show_progress_impl(NativeWindow* owner, ProgressRequest request,
                                                     ProgressCancel on_cancel) override;
  std::expected<void, PlatformError> shell_open_impl(const std::string& target,
                                                     const std::optional<std::string>& program) override;
  void notify_impl(const Notification& notification) override;
  std::expected<InstanceClaim, PlatformError> claim_instance_impl(EventLoop& loop, const std::filesystem::path& profile,
                                                                  const InstanceHandOver& this_start,
                                                                  InstanceHandOverHandler on_hand_over) override;
  FatalOutcome show_fatal_impl(const FatalDialog& dialog, const FatalInstall& install) override;
  EngineRuntimeSetup* engine_runtime_setup_impl() override { return runtime_setup; }

 private:
  friend class FakeProgressWindow;
  friend class FakeInstanceHold;
  InstanceHandOverHandler held_claim_;
  void record_progress(std::size_t index, std::string call, const std::function<void(ProgressModel&)>& apply);
  void show_progress_screen(std::size_t index);  // under the lock

  mutable std::mutex mutex_;
  std::vector<std::string> journal_;
  std::vector<Progress> progress_;
  std::vector<ProgressModel> progress_models_;
  std::deque<bool> ask_answers_;
  bool hold_asks_ = false;
  std::deque<AskAnswer> held_asks_;
  std::vector<Asked> asked_;
  std::vector<std::string> shell_opened_;
  std::vector<Notification> notifications_;
  std::vector<FatalDialog> fatal_dialogs_;
};

}  // namespace tirvon::platform::fake
