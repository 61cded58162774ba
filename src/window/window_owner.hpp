#pragma once
// What a window tells the layer that owns it, and asks of it: one interface,
// each call naming the window by its label. The application implements it;
// tests implement what they watch. Main thread only.

#include <expected>
#include <iostream>
#include <nlohmann/json.hpp>
#include <optional>
#include <string_view>

#include "platform/platform.hpp"

namespace tirvon::window {

class WindowOwner {
 public:
  virtual ~WindowOwner() = default;

  // A window event, for the native listeners and the application callback.
  // An error is fatal.
  [[nodiscard]] virtual std::expected<void, platform::FatalError> observe(std::string_view /*label*/,
                                                                          const platform::NativeWindowEvent&) {
    return {};
  }
  // Delivers a window event of window `label` to the pages that listen.
  virtual void emit_to_pages(std::string_view /*label*/, std::string_view /*event*/,
                             const nlohmann::ordered_json& /*payload*/) {}
  // Whether a page in window `label` has registered a listener for `event`.
  [[nodiscard]] virtual bool page_listens(std::string_view /*label*/, std::string_view /*event*/) { return false; }
  // A text that a document in window `label` posted (the bridge's input),
  // with the URL of that document; other than the host's own mouse texts.
  virtual void page_message(std::string_view /*label*/, std::string_view /*text*/, std::string_view /*sender_url*/) {}
  // Answers a request to the local origin from window `label`; none: the
  // request fails.
  [[nodiscard]] virtual std::optional<platform::LocalOriginResponse> local_origin(
      std::string_view /*label*/, const platform::LocalOriginRequest& /*request*/) {
    return std::nullopt;
  }
  // A line for the diagnostics stream (a recovery from an engine failure).
  virtual void diagnostic(std::string_view /*label*/, std::string_view line) {
    std::cerr << line << '\n' << std::flush;
  }
  // The native window is gone; the owner removes the window from its registry.
  virtual void destroyed(std::string_view /*label*/) {}
};

}  // namespace tirvon::window
