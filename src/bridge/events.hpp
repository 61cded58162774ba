#pragma once
// Page events: the native side's half. Pages register their listeners over
// the bridge (the Event module); the native side keeps only the record of
// which event ids each window's current document registered for which
// event, which the close flow asks, and its own native listeners, which
// hear every emitted event before any page does. Delivery to a page is a
// script evaluated in each target window. Any thread; the record and the native listeners are
// guarded by locks held only while they are read or changed.

#include <cstdint>
#include <expected>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "bridge/bridge_error.hpp"
#include "bridge/bridge_message.hpp"
#include "bridge/page_scripts.hpp"

namespace tirvon::bridge {

inline constexpr std::string_view invalid_event_name =
    "Event name must include only alphanumeric characters, `-`, `/`, `:` and `_`.";
inline constexpr std::string_view invalid_window_label =
    "Window label must include only alphanumeric characters, `-`, `/`, `:` and `_`.";

// NotAllowed, with the texts above, for a name or label a page gave that
// fails the name check.
[[nodiscard]] std::expected<void, BridgeError> check_event_name(std::string_view event);
[[nodiscard]] std::expected<void, BridgeError> check_window_label(std::string_view label);

using NativeListener = std::function<void(const Json& payload)>;

class PageEvents {
 public:
  // The windows the events reach. Any thread.
  class Windows {
   public:
    virtual ~Windows() = default;
    // Runs a script in the current document of window `label`, on that
    // window's thread, without waiting; a window that has gone takes nothing.
    virtual void eval(std::string_view label, std::string script) = 0;
    // The labels of the open windows.
    [[nodiscard]] virtual std::vector<std::string> window_labels() const = 0;
  };

  PageEvents(EventGlobals globals, std::shared_ptr<Windows> windows);

  [[nodiscard]] const EventGlobals& globals() const { return globals_; }

  // A native listener for `event`, for the lifetime of the application.
  void listen(std::string event, NativeListener handler);

  // Native listeners of `event` first, in the order they were added; then
  // one delivery script for `target`, or for every open window when there
  // is none. The source is the window the event comes from, if any.
  void emit(std::string_view event, const std::optional<std::string>& target, const std::optional<std::string>& source,
            const Json& payload);

  // A page in window `label` registers listener `id` for `event`, bound to
  // `bound_label` when given, with its callback `handler`.
  void listen_page(std::string_view label, std::string_view event, std::uint32_t id,
                   const std::optional<std::string>& bound_label, std::uint32_t handler);
  void unlisten_page(std::string_view label, std::string_view event, std::uint32_t id);

  // Whether window `label` has registered a listener for `event`.
  [[nodiscard]] bool page_listens(std::string_view label, std::string_view event) const;

  // A new top-level document has started in window `label` (a navigation
  // or a reload): the listeners went with the old document, so its record
  // goes too. A page that listened for the close request and then moved on
  // must not keep its window from closing.
  void document_started(std::string_view label);

  // The window `label` is gone: its record goes, and every remaining
  // window drops it from its list of open windows.
  void window_destroyed(std::string_view label);

 private:
  void eval(std::string_view label, std::string script) const;

  EventGlobals globals_;
  std::shared_ptr<Windows> windows_;

  mutable std::mutex record_mutex_;
  // window label -> event name -> the ids registered there
  std::map<std::string, std::map<std::string, std::set<std::uint32_t>, std::less<>>, std::less<>> record_;

  mutable std::mutex native_mutex_;
  std::map<std::string, std::vector<NativeListener>, std::less<>> native_;
};

}  // namespace tirvon::bridge
