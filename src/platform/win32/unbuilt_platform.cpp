// Stands in for the Win32 + WebView2 backend until it is written: every
// start fails at the event loop with a clear fatal error, so the Windows
// build links and reports what is missing instead of opening nothing.

#include "platform/platform.hpp"

namespace tirvon::platform {
namespace {

PlatformError unbuilt() {
  return PlatformError{PlatformErrorKind::Unsupported, "this build has no Win32 window backend yet"};
}

class UnbuiltPlatform final : public Platform {
protected:
  void make_process_dpi_aware_impl() override {}
  std::expected<std::unique_ptr<EventLoop>, PlatformError> create_event_loop_impl() override {
    return std::unexpected(unbuilt());
  }
  std::expected<std::unique_ptr<NativeWindow>, PlatformError> create_window_impl(EventLoop&, const NativeWindowConfig&,
                                                                                 NativeWindowHandler&) override {
    return std::unexpected(unbuilt());
  }
  std::expected<std::unique_ptr<WebView>, PlatformError> create_web_view_impl(NativeWindow&, const WebViewConfig&,
                                                                             WebViewHandler&) override {
    return std::unexpected(unbuilt());
  }
  std::expected<std::filesystem::path, PlatformError> local_app_data_folder_impl() const override {
    return std::unexpected(unbuilt());
  }
  Theme system_theme_impl() const override { return Theme::Light; }
  void use_fixed_engine_runtime_impl(const std::filesystem::path&) override {}
  bool local_origin_is_custom_scheme_impl() const override { return false; }
  std::string channel_target_impl() const override { return "window.chrome.webview"; }
};

}  // namespace

std::unique_ptr<Platform> create_platform() { return std::make_unique<UnbuiltPlatform>(); }

}  // namespace tirvon::platform
