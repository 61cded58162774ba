#pragma once
// The GTK 3 + WebKitGTK 4.1 backend. Everything runs on the GTK main
// thread; other threads reach it only through EventLoop::post, which wakes
// the loop with an idle source.

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <memory>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "core/liveness.hpp"
#include "platform/gtk/gtk_page_features.hpp"
#include "platform/platform.hpp"

namespace tirvon::platform::gtk {

class GtkEventLoop final : public EventLoop {
 public:
  GtkEventLoop() = default;
  ~GtkEventLoop() override;

 protected:
  void wake_impl() override;
  void run_impl() override;
  void stop_impl() override;

 private:
  static gboolean on_wake(gpointer token);
  // Idle sources watch this, so one that fires after the loop has gone does
  // nothing. Watched under the queue's lock, gone on the main thread after
  // the queue is closed.
  core::Liveness liveness_;
};

class GtkNativeWindow final : public NativeWindow {
 public:
  GtkNativeWindow(EventLoop& loop, NativeWindowHandler& handler, const NativeWindowConfig& config);
  ~GtkNativeWindow() override;

  [[nodiscard]] GtkWindow* gtk_window() const { return GTK_WINDOW(widget_); }

  // The window's first show waits until its web view has started for its
  // first page (or the loop's next turn, for a window without one): the
  // engine then starts on its page rather than on a window it must draw
  // empty first. Called by the web view once it has navigated.
  void show_if_waiting();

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
  void present_impl(std::string_view activation_token) override;

 private:
  // The pointer's position on the screen, in GTK units.
  [[nodiscard]] std::pair<int, int> pointer_root_position() const;

  static gboolean on_delete(GtkWidget*, GdkEvent*, gpointer self);
  static void on_destroy(GtkWidget*, gpointer self);
  static gboolean on_configure(GtkWidget*, GdkEventConfigure* event, gpointer self);
  static gboolean on_focus_in(GtkWidget*, GdkEvent*, gpointer self);
  static gboolean on_focus_out(GtkWidget*, GdkEvent*, gpointer self);
  static void on_scale_factor(GObject*, GParamSpec*, gpointer self);
  static void on_system_theme(GObject*, GParamSpec*, gpointer self);
  static gboolean on_first_show(gpointer self);
  void wait_for_first_show();

  // GTK sizes are in its own units: physical pixels divided by the integer scale.
  [[nodiscard]] int gtk_scale() const;
  [[nodiscard]] int to_gtk(std::int64_t physical) const;

  GtkWidget* widget_;
  bool gone_ = false;  // the GTK window has been destroyed
  std::vector<gulong> settings_handlers_;
  PhysicalSize last_size_;
  PhysicalPosition last_position_;
  bool configured_ = false;
  // The first show, asked for and waiting (see show_if_waiting).
  bool shown_before_ = false;
  bool show_waiting_ = false;
  bool focus_on_first_map_ = true;
  bool present_on_first_show_ = false;
  guint first_show_source_ = 0;
};

class GtkWebView final : public WebView {
 public:
  GtkWebView(GtkNativeWindow& window, WebKitWebContext* context, const WebViewConfig& config, WebViewHandler& handler);
  ~GtkWebView() override;

  // Answers a request to the local origin made by a document of `view`.
  static void on_scheme_request(WebKitURISchemeRequest* request, gpointer);

 protected:
  void navigate_impl(std::string_view url) override;
  void reload_impl() override;
  void evaluate_script_impl(std::string_view script) override;
  void set_bounds_impl(PhysicalRect bounds) override;
  void focus_impl() override;
  void set_visible_impl(bool visible) override;
  void ask_page_to_close_impl() override;

 private:
  static void on_web_process_terminated(WebKitWebView* view, WebKitWebProcessTerminationReason reason, gpointer self);
  static void on_responsiveness(GObject* view, GParamSpec*, gpointer self);
  static void on_script_message(WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer self);
  static void on_close(WebKitWebView*, gpointer self);
  static void on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer self);
  static gboolean on_context_menu(WebKitWebView*, WebKitContextMenu* menu, GdkEvent*, WebKitHitTestResult*,
                                  gpointer self);
  void answer(WebKitURISchemeRequest* request);
  // In gtk_page_loads.cpp: how the main frame's loads went, the network's
  // return, and the loading state of a first page slow to draw.
  void watch_loads();
  void unwatch_loads();
  void load_changed(WebKitLoadEvent event);
  void first_navigation_started();
  void end_loading_state();
  void listen_for_network();
  static gboolean on_load_failed(WebKitWebView*, WebKitLoadEvent, gchar* failing_uri, GError* error, gpointer self);
  static void on_network_changed(GNetworkMonitor*, gboolean available, gpointer self);
  static void on_main_resource_data(GObject* resource, GAsyncResult* result, gpointer self);

  GtkNativeWindow& window_;
  WebKitUserContentManager* content_manager_;
  GtkWidget* view_;  // cleared by GLib when the widget is finalised
  // Until the first document commits, the view holds only the engine's
  // initial empty document.
  bool first_document_committed_ = false;
  bool first_navigation_started_ = false;
  // The current load failed: its end is no arrival.
  bool load_failed_ = false;
  // The current document is a 5xx answer, whose body decides.
  bool server_failed_ = false;
  bool watching_network_ = false;
  bool network_available_ = true;
  guint loading_timer_ = 0;
  // Ends a look at the body of a failed answer when the view goes first.
  GCancellable* body_check_ = nullptr;
  // Dialogs, pop-ups, keys and the find bar; it holds the view in the window.
  std::unique_ptr<PageFeatures> features_;
};

class GtkPlatform final : public Platform {
 public:
  ~GtkPlatform() override;

 protected:
  void make_process_dpi_aware_impl() override {}
  std::expected<std::unique_ptr<EventLoop>, PlatformError> create_event_loop_impl() override;
  std::expected<std::unique_ptr<NativeWindow>, PlatformError> create_window_impl(EventLoop& loop,
                                                                                 const NativeWindowConfig& config,
                                                                                 NativeWindowHandler& handler) override;
  std::expected<std::unique_ptr<WebView>, PlatformError> create_web_view_impl(NativeWindow& window,
                                                                              const WebViewConfig& config,
                                                                              WebViewHandler& handler) override;
  // The profile's context serving the window's scheme, made ahead: that
  // starts the engine's network process, which then boots while the window
  // is being made.
  void prepare_web_engine_impl(const WebViewConfig& config) override { static_cast<void>(context_serving(config)); }
  std::expected<std::filesystem::path, PlatformError> local_app_data_folder_impl() const override;
  void use_fixed_engine_runtime_impl(const std::filesystem::path&) override {}
  bool local_origin_is_custom_scheme_impl() const override { return true; }
  std::string channel_target_impl() const override;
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

 private:
  [[nodiscard]] WebKitWebContext* context_for(const WebViewConfig& config);
  // context_for, with the local origin's scheme of `config` served (once per context).
  [[nodiscard]] WebKitWebContext* context_serving(const WebViewConfig& config);

  bool initialised_ = false;
  // One engine context per profile folder: contexts of one process must not
  // share a folder, and windows of one application share their profile.
  std::map<std::filesystem::path, WebKitWebContext*> contexts_;
  WebKitWebContext* automation_context_ = nullptr;
};

// The theme the desktop asks applications to use.
[[nodiscard]] Theme desktop_theme();

// The channel's message handler name, and the script world that alone has
// the handler (gtk_channel.cpp).
inline constexpr const char* channel_name = "tirvon";
inline constexpr const char* channel_world = "tirvon-channel";

// The run's random name for the event through which documents hand texts
// to the relay; empty when the system's random source failed.
[[nodiscard]] const std::string& channel_token();
// The page-side channel object (the platform's channel target).
[[nodiscard]] std::string channel_expression();
// The relay, run in the channel's world of every document.
[[nodiscard]] std::string channel_relay_script();

}  // namespace tirvon::platform::gtk
