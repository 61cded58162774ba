/*
 * Lets a test answer for a window owner by assigning functions instead of deriving a class of its
 * own. Each override looks at its own std::function member when it is called, so a test may set or
 * replace one between two calls. Where a member is set, its arguments and result pass straight
 * through; the check comes first because calling an empty std::function throws
 * std::bad_function_call.
 */
#pragma once
// A window owner whose every answer is a function a test may set; those it
// leaves empty behave as the owner's defaults.

#include <functional>

#include "window/window_owner.hpp"

namespace tirvon::window::testing {

struct WindowOwnerFunctions : WindowOwner {
  std::function<std::expected<void, platform::FatalError>(std::string_view label,
                                                          const platform::NativeWindowEvent& event)>
      on_observe;
  std::function<void(std::string_view label, std::string_view event, const nlohmann::ordered_json& payload)>
      on_emit_to_pages;
  std::function<bool(std::string_view label, std::string_view event)> on_page_listens;
  std::function<void(std::string_view label, std::string_view text, std::string_view sender_url)> on_page_message;
  std::function<void(std::string_view label)> on_destroyed;

  std::expected<void, platform::FatalError> observe(std::string_view label,
                                                    const platform::NativeWindowEvent& event) override {
    // A value-initialised std::expected<void, ...> holds no error, so an unset function reports
    // success.
    return on_observe ? on_observe(label, event) : std::expected<void, platform::FatalError>{};
  }
  void emit_to_pages(std::string_view label, std::string_view event, const nlohmann::ordered_json& payload) override {
    if (on_emit_to_pages) on_emit_to_pages(label, event, payload);
  }
  bool page_listens(std::string_view label, std::string_view event) override {
    // The && asks the function only if one is set; without one the answer is false, so no page
    // counts as listening.
    return on_page_listens && on_page_listens(label, event);
  }
  void page_message(std::string_view label, std::string_view text, std::string_view sender_url) override {
    if (on_page_message) on_page_message(label, text, sender_url);
  }
  void destroyed(std::string_view label) override {
    if (on_destroyed) on_destroyed(label);
  }
};

}  // namespace tirvon::window::testing
