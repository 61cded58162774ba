#pragma once
// The Win32 + WebView2 backend. Everything runs on the process's main
// thread, a single-threaded COM apartment; other threads reach it only
// through EventLoop::post, which wakes the loop by posting WM_APP to a
// message-only target window.

#include <windows.h>

#include <expected>
#include <memory>
#include <optional>
#include <string>

#include "platform/platform.hpp"
#include "platform/win32/com_support.hpp"
#include "platform/win32/task_dialog_abi.hpp"
#include "platform/win32/webview2_abi.hpp"

namespace tirvon::platform::win32 {

class TaskbarProgress;

class Win32EventLoop final : public EventLoop {
 public:
  // Main thread: creates the hidden target window that receives posted work.
  [[nodiscard]] static std::expected<std::unique_ptr<Win32EventLoop>, PlatformError> create();
  ~Win32EventLoop() override;

  [[nodiscard]] HWND target_window() const { return target_; }

 protected:
  void wake_impl() override;
  void run_impl() override;
  void stop_impl() override;

 private:
  Win32EventLoop() = default;
  static LRESULT CALLBACK target_procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam);

  HWND target_ = nullptr;
};

// The window procedure's view of a top-level window's accelerator table;
// none is ever registered in this application, so the loop translates and
// dispatches every message itself.
[[nodiscard]] HACCEL accelerators_for(HWND top_level);

class Win32NativeWindow final : public NativeWindow {
 public:
  static constexpr const wchar_t* class_name = L"Window Class";

  [[nodiscard]] static std::expected<std::unique_ptr<Win32NativeWindow>, PlatformError> create(
      EventLoop& loop, const NativeWindowConfig& config, NativeWindowHandler& handler);
  ~Win32NativeWindow() override;

  // Null once the native window is gone.
  [[nodiscard]] HWND handle() const { return hwnd_; }
  [[nodiscard]] UINT dpi() const { return dpi_; }

 protected:
  PhysicalSize inner_size_impl() const override;
  PhysicalPosition outer_position_impl() const override;
  std::optional<PhysicalRect> current_monitor_impl() const override;
  bool is_maximized_impl() const override;
  bool is_fullscreen_impl() const override;
  PhysicalSize outer_size_impl() const override;
  PhysicalPosition inner_position_impl() const override;
  bool is_minimized_impl() const override;
  bool is_focused_impl() const override;
  bool is_visible_impl() const override;
  std::string title_impl() const override;
  std::vector<Monitor> available_monitors_impl() const override;
  std::optional<Monitor> primary_monitor_impl() const override;
  void set_title_impl(std::string_view title) override;
  std::expected<void, PlatformError> set_icon_impl(const core::RgbaImage& icon) override;
  void apply_size_limits_impl() override;
  void set_inner_size_impl(PhysicalSize size) override;
  void set_outer_position_impl(PhysicalPosition position) override;
  PhysicalSize restored_inner_size_impl() const override;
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
  std::optional<PhysicalPosition> cursor_position_impl() const override;
  void destroy_impl() override;

 private:
  Win32NativeWindow(EventLoop& loop, NativeWindowHandler& handler, const NativeWindowConfig& config);
  static LRESULT CALLBACK procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
  LRESULT handle_message(UINT message, WPARAM wparam, LPARAM lparam);
  // The outer size whose client area is `client` for this window's styles at its DPI.
  [[nodiscard]] SIZE outer_size_for(PhysicalSize client) const;
  void report_min_max(MINMAXINFO& info) const;
  // Gives the window its icon at the small and large icon sizes of its
  // DPI, made from icon_image_; false when the system refused one.
  bool apply_icons();

  HWND hwnd_ = nullptr;
  UINT dpi_ = 96;
  std::optional<core::RgbaImage> icon_image_;
  HICON small_icon_ = nullptr;
  HICON big_icon_ = nullptr;
  std::optional<Theme> theme_;
};

class WebView2WebView final : public WebView {
 public:
  // Starts the engine in `window` and waits for it, pumping this thread's
  // messages; returns a configured web view that has not navigated yet.
  [[nodiscard]] static std::expected<std::unique_ptr<WebView2WebView>, PlatformError> create(
      Win32NativeWindow& window, const WebViewConfig& config, WebViewHandler& handler);
  ~WebView2WebView() override;

 protected:
  void navigate_impl(std::string_view url) override;
  void reload_impl() override;
  void evaluate_script_impl(std::string_view script) override;
  void set_bounds_impl(PhysicalRect bounds) override;
  void focus_impl() override;
  void set_visible_impl(bool visible) override;

 private:
  WebView2WebView(Win32NativeWindow& window, const WebViewConfig& config, WebViewHandler& handler);
  [[nodiscard]] std::expected<void, PlatformError> start(const WebViewConfig& config);
  [[nodiscard]] std::expected<void, PlatformError> configure_settings(const WebViewConfig& config);
  [[nodiscard]] std::expected<void, PlatformError> register_handlers(const WebViewConfig& config);
  HRESULT on_web_resource_requested(webview2::ICoreWebView2WebResourceRequestedEventArgs* args);
  // In webview2_navigation.cpp.
  void register_navigation_handlers(const WebViewConfig& config);
  void unregister_navigation_handlers();
  void listen_for_network();
  void network_changed(WPARAM level);
  [[nodiscard]] static bool is_network_message(UINT message);
  void first_navigation_started();
  void show_loading();
  void end_loading_state();
  void end_loading_timer();
  void fit_loading(const RECT& client);
  static constexpr UINT_PTR loading_timer_id = 0x74697276;
  // In webview2_keys.cpp.
  void register_key_handler();
  void unregister_key_handler();
  void toggle_full_screen();
  void show_full_screen(bool on);
  void register_full_screen_handler();
  void unregister_full_screen_handler();
  void page_full_screen_changed();
  static LRESULT CALLBACK subclass_procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam, UINT_PTR id,
                                             DWORD_PTR self);

  Win32NativeWindow& window_;
  HWND hwnd_;
  ComPtr<webview2::ICoreWebView2Environment> environment_;
  ComPtr<webview2::ICoreWebView2Controller> controller_;
  ComPtr<webview2::ICoreWebView2> webview_;
  ComPtr<IUnknown> close_handler_;
  ComPtr<IUnknown> message_handler_;
  ComPtr<IUnknown> resource_handler_;
  ComPtr<IUnknown> failure_handler_;
  webview2::EventToken close_token_{};
  webview2::EventToken message_token_{};
  webview2::EventToken resource_token_{};
  webview2::EventToken failure_token_{};
  ComPtr<IUnknown> starting_handler_;
  ComPtr<IUnknown> completed_handler_;
  webview2::EventToken starting_token_{};
  webview2::EventToken completed_token_{};
  std::shared_ptr<const BrowserFeatures> rules_;
  HANDLE network_notification_ = nullptr;
  int network_level_ = 0;  // unknown until the first hint
  bool first_navigation_started_ = false;
  bool first_page_done_ = false;
  bool loading_timer_ = false;
  HWND loading_ = nullptr;  // the loading state's text over the page
  HFONT loading_font_ = nullptr;
  ComPtr<IUnknown> keys_handler_;
  webview2::EventToken keys_token_{};
  ComPtr<IUnknown> full_screen_handler_;
  webview2::EventToken full_screen_token_{};
  bool full_screen_ = false;
  // Made full screen because the page asked (an element's requestFullscreen),
  // not by F11: the page's leaving it gives the window its frame back.
  bool full_screen_for_page_ = false;
  LONG saved_style_ = 0;
  WINDOWPLACEMENT saved_placement_{};
  bool subclassed_ = false;
};

// A window's engine as start-up makes it: the profile folder checked, one
// more try from a new environment after a failed controller, and the
// failure's cause named (webview2_start.cpp).
[[nodiscard]] std::expected<std::unique_ptr<WebView2WebView>, PlatformError> start_web_view2(
    Win32NativeWindow& window, const WebViewConfig& config, WebViewHandler& handler);

class Win32Platform : public Platform {
 public:
  ~Win32Platform() override;

 protected:
  void make_process_dpi_aware_impl() override;
  std::expected<std::unique_ptr<EventLoop>, PlatformError> create_event_loop_impl() override;
  std::expected<std::unique_ptr<NativeWindow>, PlatformError> create_window_impl(EventLoop& loop,
                                                                                 const NativeWindowConfig& config,
                                                                                 NativeWindowHandler& handler) override;
  // Tests replace the engine with a fake while keeping the real windows.
  std::expected<std::unique_ptr<WebView>, PlatformError> create_web_view_impl(NativeWindow& window,
                                                                              const WebViewConfig& config,
                                                                              WebViewHandler& handler) override;
  std::expected<std::filesystem::path, PlatformError> local_app_data_folder_impl() const override;
  void use_fixed_engine_runtime_impl(const std::filesystem::path& folder) override;
  bool local_origin_is_custom_scheme_impl() const override { return false; }
  std::string channel_target_impl() const override { return "window.chrome.webview"; }
  void ask_impl(NativeWindow* owner, AskRequest request, AskAnswer on_answer) override;
  std::unique_ptr<ProgressWindow> show_progress_impl(NativeWindow* owner, ProgressRequest request,
                                                     ProgressCancel on_cancel) override;
  std::expected<void, PlatformError> shell_open_impl(const std::string& target,
                                                     const std::optional<std::string>& program) override;
  void notify_impl(const Notification& notification) override;
  FatalOutcome show_fatal_impl(const FatalDialog& dialog, const FatalInstall& install) override;
  EngineRuntimeSetup* engine_runtime_setup_impl() override;

 private:
  bool com_initialised_ = false;
  std::unique_ptr<EngineRuntimeSetup> runtime_setup_;
  // The loop's poster, for the progress windows' threads.
  std::optional<MainThreadPoster> poster_;
  // Main thread only; looked up with the first progress window.
  std::shared_ptr<TaskbarProgress> taskbar_;
  bool taskbar_looked_up_ = false;
};

// TaskDialogIndirect, looked up at run time; null without common controls 6.
[[nodiscard]] task_dialog::IndirectFunction find_task_dialog();

// The application colour mode the system asks for; high contrast counts as light.
[[nodiscard]] Theme system_app_theme();
[[nodiscard]] bool high_contrast_active();

// A Windows icon from an RGBA image whose byte count has been checked.
[[nodiscard]] HICON icon_from_rgba(const core::RgbaImage& image);

}  // namespace tirvon::platform::win32
