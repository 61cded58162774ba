#include "window/web_view_host.hpp"

#include <cstdlib>

#include "window/channel_script.hpp"
#include "window/placement.hpp"

namespace tirvon::window {

std::expected<platform::WebViewConfig, platform::PlatformError> WebViewHost::make_config(
    const platform::Platform& platform, const WebViewOptions& options, std::string_view identifier) {
  platform::WebViewConfig config;
  if (options.user_data_folder) {
    config.user_data_folder = *options.user_data_folder;
  } else {
    auto local_app_data = platform.local_app_data_folder();
    if (!local_app_data) {
      return std::unexpected(platform::PlatformError{platform::PlatformErrorKind::WebViewCreation,
                                                     "no user data folder: " + local_app_data.error().message});
    }
    config.user_data_folder = user_data_folder(*local_app_data, identifier);
  }
  config.engine_arguments = options.extra_engine_arguments.value_or(std::string(default_engine_arguments));
  config.user_agent = options.user_agent;
  config.document_start_scripts = document_start_scripts(platform.channel_target(), options.initialization_scripts);
  config.dev_tools = options.dev_tools;
  config.zoom_control = options.zoom_control;
  config.browser_accelerator_keys = options.browser_accelerator_keys;
  config.local_origin_label = std::string(local_origin_label);
  config.local_origin_scheme = options.use_http_scheme ? "http" : "https";
  const char* automation = std::getenv(std::string(automation_variable).c_str());
  config.automation = automation != nullptr && std::string_view(automation) == "true";
  return config;
}

std::expected<std::unique_ptr<WebViewHost>, platform::PlatformError> WebViewHost::create(
    platform::Platform& platform, platform::NativeWindow& window, const platform::WebViewConfig& config,
    const WebViewOptions& options, Callbacks callbacks) {
  std::unique_ptr<WebViewHost> host(new WebViewHost(window, std::move(callbacks)));
  auto web_view = platform.create_web_view(window, config, *host);
  if (!web_view) return std::unexpected(web_view.error());
  host->web_view_ = std::move(*web_view);
  host->fit_to(window.inner_size());
  // A new window always takes focus, so its page gets the keyboard.
  if (options.focused) host->web_view_->focus();
  host->web_view_->navigate(options.first_url);
  host->web_view_->set_visible(true);
  return host;
}

WebViewHost::WebViewHost(platform::NativeWindow& window, Callbacks callbacks)
    : window_(window), callbacks_(std::move(callbacks)) {}

WebViewHost::~WebViewHost() { web_view_.reset(); }

void WebViewHost::fit_to(platform::PhysicalSize client_size) {
  if (web_view_) web_view_->set_bounds(platform::PhysicalRect{{0, 0}, client_size});
}

void WebViewHost::on_message(std::string_view text, std::string_view sender_url) {
  if (is_host_mouse_text(text)) {
    on_mouse_text(text);
    return;
  }
  if (callbacks_.page_message) callbacks_.page_message(text, sender_url);
}

void WebViewHost::on_mouse_text(std::string_view text) {
  // Only an undecorated window needs the page to stand in for its frame;
  // a maximised one cannot be resized by dragging.
  const auto& style = window_.style();
  if (style.decorated || !style.resizable || window_.is_maximized()) return;
  const auto cursor = window_.cursor_position();
  if (!cursor) return;
  const auto edge = resize_edge_at(*cursor, window_.inner_size(), resize_border(window_.scale_factor()));
  window_.set_resize_cursor(edge);
  if (text == left_mouse_down_text && edge != platform::ResizeEdge::None) window_.begin_resize_drag(edge);
}

void WebViewHost::on_page_close_request() {
  if (callbacks_.page_close) callbacks_.page_close();
}

std::optional<platform::LocalOriginResponse> WebViewHost::on_local_request(
    const platform::LocalOriginRequest& request) {
  if (!callbacks_.local_origin) return std::nullopt;
  return callbacks_.local_origin(request);
}

}  // namespace tirvon::window
