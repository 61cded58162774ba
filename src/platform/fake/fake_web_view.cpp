#include "platform/fake/fake_platform.hpp"

namespace tirvon::platform::fake {

FakeWebView::FakeWebView(FakePlatform& platform, FakeNativeWindow& window, const WebViewConfig& web_view_config,
                         WebViewHandler& handler)
    : WebView(handler, web_view_config.local_origin_label, web_view_config.local_origin_scheme),
      config(web_view_config),
      platform_(platform),
      window_(window) {
  window_.web_view = this;
  log("create scripts=" + std::to_string(config.document_start_scripts.size()));
}

FakeWebView::~FakeWebView() {
  detach();
  log("release");
  if (window_.web_view == this) window_.web_view = nullptr;
}

void FakeWebView::log(const std::string& entry) const { platform_.log("web-view " + window_.title + ": " + entry); }

void FakeWebView::navigate_impl(std::string_view url) {
  navigations.emplace_back(url);
  document_url = url;
  log("navigate " + std::string(url));
}

void FakeWebView::reload_impl() { log("reload " + document_url); }

void FakeWebView::evaluate_script_impl(std::string_view script) { evaluated_scripts.emplace_back(script); }

void FakeWebView::set_bounds_impl(PhysicalRect new_bounds) {
  bounds = new_bounds;
  log("bounds " + std::to_string(new_bounds.size.width) + "x" + std::to_string(new_bounds.size.height));
}

void FakeWebView::focus_impl() {
  focused = true;
  log("focus");
}

void FakeWebView::set_visible_impl(bool now_visible) {
  visible = now_visible;
  log(std::string("visible ") + (now_visible ? "yes" : "no"));
}

}  // namespace tirvon::platform::fake
