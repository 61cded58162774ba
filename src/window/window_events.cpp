/*
 * Turns a native window event into what a page receives: an event name and a JSON payload. Both
 * functions visit the same variant and keep no state; Window::notify sends the two results
 * together. A new event type stops name_of from compiling until it is named, while payload_of
 * gives it null without a word.
 */
#include "window/window_events.hpp"

namespace tirvon::window {
namespace {

// Merges the call operators of several lambdas into one visitor; without the using line, a call
// would be ambiguous between the bases.
template <class... Ts>
struct overloaded : Ts... {
  using Ts::operator()...;
};

nlohmann::ordered_json size_json(platform::PhysicalSize size) {
  return nlohmann::ordered_json{{"width", size.width}, {"height", size.height}};
}

}  // namespace

std::string_view name_of(const platform::NativeWindowEvent& event) {
  namespace ev = platform::native_event;
  // Focus is one event with two names: focused == false gives "window:blurred".
  return std::visit(overloaded{
                        [](const ev::CloseRequested&) { return event_name::close_requested; },
                        [](const ev::Destroyed&) { return event_name::destroyed; },
                        [](const ev::Resized&) { return event_name::resized; },
                        [](const ev::Moved&) { return event_name::moved; },
                        [](const ev::Focused& f) { return f.focused ? event_name::focused : event_name::blurred; },
                        [](const ev::ScaleChanged&) { return event_name::scale_changed; },
                        [](const ev::ThemeChanged&) { return event_name::theme_changed; },
                        [](const ev::FileDropHovered&) { return event_name::file_drop_hovered; },
                        [](const ev::FileDropped&) { return event_name::file_dropped; },
                        [](const ev::FileDropCancelled&) { return event_name::file_drop_cancelled; },
                    },
                    event);
}

// Only scale-changed reads inner_size, so a caller must pass it there; resized carries its own
// size.
nlohmann::ordered_json payload_of(const platform::NativeWindowEvent& event, platform::PhysicalSize inner_size) {
  namespace ev = platform::native_event;
  // The catch-all loses to an exact match, so it takes only close-requested, destroyed, focus and
  // drop-cancelled.
  return std::visit(
      overloaded{
          [](const ev::Resized& r) { return size_json(r.inner_size); },
          [](const ev::Moved& m) {
            return nlohmann::ordered_json{{"x", m.position.x}, {"y", m.position.y}};
          },
          [&](const ev::ScaleChanged& s) {
            return nlohmann::ordered_json{{"scaleFactor", s.scale_factor}, {"size", size_json(inner_size)}};
          },
          [](const ev::ThemeChanged& t) {
            // Wrapped because std::visit needs the same return type from every lambda.
            return nlohmann::ordered_json(t.theme == platform::Theme::Dark ? "dark" : "light");
          },
          [](const ev::FileDropHovered& f) { return nlohmann::ordered_json(f.paths); },
          [](const ev::FileDropped& f) { return nlohmann::ordered_json(f.paths); },
          [](const auto&) { return nlohmann::ordered_json(); },
      },
      event);
}

}  // namespace tirvon::window
