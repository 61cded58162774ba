#pragma once
// One open window: its native window, the web view inside it and its state
// (scale factor, size limits in logical pixels, style). It creates itself in
// a fixed order, turns what the OS reports into window events, and runs the
// close flow: a user's close asks the page first, window.close() does not.
// Main thread only.

#include <expected>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "core/rgba_image.hpp"
#include "platform/platform.hpp"
#include "window/web_view_host.hpp"
#include "window/window_owner.hpp"
#include "window/window_options.hpp"

namespace tirvon::window {

struct WindowContext {
  platform::Platform& platform;
  platform::EventLoop& loop;
  std::string identifier;       // names the web engine's profile folder
  const core::RgbaImage* icon;  // may be null: no icon is set
  WindowOwner& owner;           // outlives the window
};

class Window final : public platform::NativeWindowHandler, private WebViewHost::Client {
 public:
  // Prepares the web view's configuration (its profile folder above all),
  // then creates the native window, sizes, decorates and shows it, centres
  // it when asked, and starts its web view. Fails with the first error.
  [[nodiscard]] static std::expected<std::unique_ptr<Window>, platform::PlatformError> create(
      WindowContext context, WindowOptions options, WebViewOptions web_view_options);

  // Releases the web view first, then the native window.
  ~Window() override;

  [[nodiscard]] const std::string& label() const { return options_.label; }
  [[nodiscard]] const WindowOptions& options() const { return options_; }
  [[nodiscard]] double scale_factor() const { return scale_factor_; }
  [[nodiscard]] platform::NativeWindow& native() { return *native_; }
  // Null once the web view has been released.
  // Null too while the engine is made anew after its main process ended.
  [[nodiscard]] platform::WebView* web_view() { return host_ ? host_->web_view() : nullptr; }

  // Drops the web view and destroys the native window, asking nobody.
  void release();

  // The size limits in physical pixels at the current scale factor.
  [[nodiscard]] std::optional<platform::PhysicalSize> min_inner_size_physical() const;
  [[nodiscard]] std::optional<platform::PhysicalSize> max_inner_size_physical() const;

  [[nodiscard]] std::expected<void, platform::FatalError> on_window_event(
      platform::NativeWindow& window, const platform::NativeWindowEvent& event) override;

 private:
  Window(WindowContext context, WindowOptions options);
  [[nodiscard]] std::expected<void, platform::PlatformError> create_native();
  [[nodiscard]] std::expected<void, platform::PlatformError> create_web_view(const platform::WebViewConfig& config,
                                                                             const WebViewOptions& options);
  void apply_size_limits();
  [[nodiscard]] std::expected<void, platform::FatalError> on_close_requested(const platform::NativeWindowEvent& event);
  [[nodiscard]] std::expected<void, platform::FatalError> notify(const platform::NativeWindowEvent& event,
                                                                 const nlohmann::ordered_json& payload);
  // What the web view host reports, passed on with this window's label.
  void page_message(std::string_view text, std::string_view sender_url) override;
  [[nodiscard]] std::optional<platform::LocalOriginResponse> local_origin(
      const platform::LocalOriginRequest& request) override;
  void page_close() override;
  void diagnostic(std::string_view line) override;
  void restart_ended() override;
  // True when a release must wait for the engine being made anew.
  bool put_off_while_engine_starts();

  WindowContext context_;
  WindowOptions options_;
  double scale_factor_ = 1.0;
  std::unique_ptr<platform::NativeWindow> native_;
  std::unique_ptr<WebViewHost> host_;
  // A close came while the engine was being made anew.
  bool release_pending_ = false;
  // While the page is asked whether it may go after the user's close, and
  // whether it agreed before the question returned.
  bool asking_page_ = false;
  bool page_let_go_ = false;
};

}  // namespace tirvon::window
