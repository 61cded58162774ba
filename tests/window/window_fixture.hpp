#pragma once
// A window of the model on the fake backend, with an owner that records
// what reaches the layers above.

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/fake/fake_platform.hpp"
#include "window/window.hpp"
#include "window/window_events.hpp"

namespace tirvon::window::testing {

// The options of the application's main window.
inline WindowOptions main_window_options() {
  WindowOptions options;
  options.label = "main";
  options.title = "ERP Tirvon+";
  // Both sizes are logical; the physical ones follow from the platform's scale factor when the
  // window is created.
  options.inner_size = {1920, 1080};
  options.min_inner_size = platform::LogicalSize{800, 600};
  options.centered = true;
  // A maximised window is centred by its maximised size, so tests about sizes and positions switch
  // this off.
  options.maximized = true;
  return options;
}

inline WebViewOptions login_page() {
  WebViewOptions options;
  options.first_url = "https://erp.example.com/login";
  return options;
}

struct WindowFixture : WindowOwner {
  platform::fake::FakePlatform platform;
  // Must come after the platform, which creates it. Members are destroyed in reverse order, so the
  // loop also goes first.
  std::unique_ptr<platform::EventLoop> loop = std::move(*platform.create_event_loop());
  // 2 x 2 pixels of four bytes each make the 16 bytes; removing one makes the icon invalid.
  core::RgbaImage icon{2, 2, std::vector<std::uint8_t>(16, 0xff)};

  std::vector<std::string> observed;                            // native listeners and the app callback
  std::vector<std::pair<std::string, nlohmann::json>> emitted;  // to pages: event name, payload
  std::vector<std::string> page_messages;
  std::vector<std::string> page_message_senders;  // the sending document of each page message
  std::vector<std::string> destroyed_labels;
  std::vector<std::string> diagnostics;  // "<label>: <line>"
  bool page_listens_for_close = false;
  // Answers the local-origin requests; none: they fail.
  std::function<std::optional<platform::LocalOriginResponse>(std::string_view label,
                                                             const platform::LocalOriginRequest& request)>
      local_origin_hook;

  std::expected<void, platform::FatalError> observe(std::string_view label,
                                                    const platform::NativeWindowEvent& event) override {
    observed.push_back(std::string(label) + " " + std::string(name_of(event)));
    return {};
  }
  void emit_to_pages(std::string_view, std::string_view event, const nlohmann::ordered_json& payload) override {
    emitted.emplace_back(std::string(event), payload);
  }
  bool page_listens(std::string_view, std::string_view event) override {
    return page_listens_for_close && event == "window:close-requested";
  }
  void page_message(std::string_view label, std::string_view text, std::string_view sender_url) override {
    page_messages.push_back(std::string(label) + " " + std::string(text));
    page_message_senders.emplace_back(sender_url);
  }
  std::optional<platform::LocalOriginResponse> local_origin(std::string_view label,
                                                            const platform::LocalOriginRequest& request) override {
    if (!local_origin_hook) return std::nullopt;
    return local_origin_hook(label, request);
  }
  void destroyed(std::string_view label) override { destroyed_labels.emplace_back(label); }
  void diagnostic(std::string_view label, std::string_view line) override {
    diagnostics.push_back(std::string(label) + ": " + std::string(line));
  }

  std::expected<std::unique_ptr<Window>, platform::PlatformError> create(WindowOptions options = main_window_options(),
                                                                         WebViewOptions web_view = login_page()) {
    return Window::create(WindowContext{platform, *loop, "com.erp-tirvonplus.app", &icon, *this}, std::move(options),
                          std::move(web_view));
  }

  // For tests that need a window: a failure is recorded with the backend's message and null is
  // returned, so a test that goes on to use the window should assert on it first.
  std::unique_ptr<Window> created(WindowOptions options = main_window_options(),
                                  WebViewOptions web_view = login_page()) {
    auto window = create(std::move(options), std::move(web_view));
    EXPECT_TRUE(window.has_value()) << (window ? "" : window.error().message);
    return window ? std::move(*window) : nullptr;
  }

  // The window created last. It can still be asked after its destruction, but at least one must
  // have been created.
  platform::fake::FakeNativeWindow& native() { return *platform.windows.back(); }
  platform::fake::FakeWebView& web_view() { return *native().web_view; }

  // The journal entries that start with `prefix`, in order.
  std::vector<std::string> journal(const std::string& prefix = "") const {
    std::vector<std::string> entries;
    for (auto& entry : platform.journal()) {
      if (entry.starts_with(prefix)) entries.push_back(entry);
    }
    return entries;
  }

  // Looks at the whole record and ignores payloads, so the event may have been sent at any time,
  // creation included.
  bool emitted_event(const std::string& name) const {
    for (const auto& [event, payload] : emitted) {
      if (event == name) return true;
    }
    return false;
  }
};

}  // namespace tirvon::window::testing
