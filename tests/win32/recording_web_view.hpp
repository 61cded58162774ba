#pragma once
// The real Win32 backend with the web engine swapped for a recording web
// view (Wine has no WebView2 run time): windows, loop and window model are
// the real ones.

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/win32/win32_backend.hpp"

namespace tirvon::test {

namespace pf = tirvon::platform;

// Stands in for the engine: keeps what the host asked of it.
class RecordingWebView final : public pf::WebView {
 public:
  RecordingWebView(const pf::WebViewConfig& config, pf::WebViewHandler& handler, std::vector<std::string>& journal)
      : WebView(handler, config.local_origin_label, config.local_origin_scheme), config(config), journal_(journal) {}
  ~RecordingWebView() override {
    detach();
    journal_.push_back("web view released");
  }

  pf::WebViewConfig config;
  std::vector<std::string> navigations;
  std::optional<pf::PhysicalRect> bounds;
  bool focused = false;
  bool visible = false;

  void page_calls_window_close() { deliver_page_close_request(); }
  // A text the page posts through the channel.
  void page_posts(std::string_view text) { deliver_message(text, document()); }
  // Told of every script the host evaluates in the page.
  std::function<void(std::string_view script)> on_script;
  // The document that posts, when a test puts one there instead of the last navigation.
  std::optional<std::string> document_url;

 protected:
  void navigate_impl(std::string_view url) override { navigations.emplace_back(url); }
  void reload_impl() override { journal_.push_back("web view reload"); }
  void evaluate_script_impl(std::string_view script) override {
    if (on_script) on_script(script);
  }
  void set_bounds_impl(pf::PhysicalRect rect) override { bounds = rect; }
  void focus_impl() override { focused = true; }
  void set_visible_impl(bool now_visible) override { visible = now_visible; }

 private:
  [[nodiscard]] std::string document() const {
    if (document_url) return *document_url;
    return navigations.empty() ? std::string() : navigations.back();
  }

  std::vector<std::string>& journal_;
};

// The real Win32 backend with the engine swapped for the recording web view.
class Win32WithoutEngine final : public pf::win32::Win32Platform {
 public:
  std::vector<std::string> journal;
  RecordingWebView* web_view = nullptr;

 protected:
  std::expected<std::unique_ptr<pf::WebView>, pf::PlatformError> create_web_view_impl(
      pf::NativeWindow&, const pf::WebViewConfig& config, pf::WebViewHandler& handler) override {
    auto made = std::make_unique<RecordingWebView>(config, handler, journal);
    web_view = made.get();
    return made;
  }
};

}  // namespace tirvon::test
