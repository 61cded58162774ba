#pragma once
// Hosts the web engine of one window: prepares its configuration (profile
// folder, engine arguments, document-start scripts), starts it in the order
// the engine expects, and sorts what documents send: the host's own mouse
// texts stay here, everything else goes on to the bridge.

#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string_view>

#include "platform/platform.hpp"
#include "window/window_options.hpp"

namespace tirvon::window {

class WebViewHost final : public platform::WebViewHandler {
public:
  struct Callbacks {
    // A text posted by a document, other than the host's mouse texts, with
    // the URL of the document that posted it.
    std::function<void(std::string_view text, std::string_view sender_url)> page_message;
    std::function<std::optional<platform::LocalOriginResponse>(const platform::LocalOriginRequest& request)>
        local_origin;
    // A page called window.close().
    std::function<void()> page_close;
  };

  // Creates the web view in `window` with `config` (from make_config) and
  // navigates to the first URL: set bounds to the client area, focus the
  // page when the window is focused at creation, navigate, then make it visible.
  [[nodiscard]] static std::expected<std::unique_ptr<WebViewHost>, platform::PlatformError> create(
      platform::Platform& platform, platform::NativeWindow& window, const platform::WebViewConfig& config,
      const WebViewOptions& options, Callbacks callbacks);

  // The engine configuration for `options`; fails when the profile folder
  // has to be computed and the local application-data folder is unknown.
  // Made before the native window exists, so such a failure shows nothing.
  [[nodiscard]] static std::expected<platform::WebViewConfig, platform::PlatformError> make_config(
      const platform::Platform& platform, const WebViewOptions& options, std::string_view identifier);

  ~WebViewHost() override;

  [[nodiscard]] platform::WebView& web_view() { return *web_view_; }
  // Keeps the page filling the client area exactly.
  void fit_to(platform::PhysicalSize client_size);

  void on_message(std::string_view text, std::string_view sender_url) override;
  void on_page_close_request() override;
  [[nodiscard]] std::optional<platform::LocalOriginResponse> on_local_request(
      const platform::LocalOriginRequest& request) override;

private:
  WebViewHost(platform::NativeWindow& window, Callbacks callbacks);
  void on_mouse_text(std::string_view text);

  platform::NativeWindow& window_;
  Callbacks callbacks_;
  std::unique_ptr<platform::WebView> web_view_;
};

}  // namespace tirvon::window
