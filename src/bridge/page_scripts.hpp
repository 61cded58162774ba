#pragma once
// The bridge's document-start scripts. Their sources are the .js files in
// scripts/, compiled into the program; at start they are completed with the
// values of the run (operating-system name, local-origin scheme, message key,
// pattern, window labels, which documents the bridge answers) and handed to
// the web view host, which runs them in every document after its own channel
// script.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "bridge/remote_scope.hpp"

namespace tirvon::bridge {

// How pages send messages; the value of __BRIDGE_PATTERN__ names it.
inline constexpr std::string_view plain_pattern_object = R"({"pattern":"brownfield"})";

struct PageScriptValues {
  // "windows" or "linux": the build's own system.
  std::string os_name;
  // The local origin's scheme, "https" (or "http").
  std::string local_scheme = "https";
  std::string message_key;
  // The pattern object as JSON text.
  std::string pattern = std::string(plain_pattern_object);
  // Labels of the windows that exist once this one has been made, and its own.
  std::vector<std::string> window_labels;
  std::string current_label;
  bool freeze_prototype = false;
  bool global_api_object = false;
  // Page events' script, run between the core script and the page-load
  // notice; empty while no page listens for events.
  std::string event_script;
  // Whose calls the bridge answers, as the run's BridgeConfig has it: the
  // documents of the base URL's origin and those a remote scope for this
  // window names. Only there do the page's browser behaviours (new-window
  // links, drag regions, notifications, alert, confirm) go through the
  // bridge; every other document keeps the engine's own.
  std::string base_url;
  std::vector<RemoteScope> remote_scopes;
};

// The three scripts in their order: post-message, metadata, main.
[[nodiscard]] std::vector<std::string> initialization_scripts(const PageScriptValues& values);

// The parts on their own, for the engines' tests, which hold back the
// message-posting script to see the queue of early calls at work.
[[nodiscard]] std::string post_message_script();
[[nodiscard]] std::string metadata_script(const PageScriptValues& values);
[[nodiscard]] std::string message_posting_script(const PageScriptValues& values);
// One self-contained function: prototype freeze (when asked), pattern,
// message posting (unless left out), API object (when asked), core, event
// script, page-load notice.
[[nodiscard]] std::string main_script(const PageScriptValues& values, bool with_message_posting = true);

// Page events. The names are the run's two page globals; event names and
// window labels have passed the name check, so they are safe in a script.
struct EventGlobals {
  std::string listeners_object_name;
  std::string dispatch_function_name;
};
// Defines the delivery function in the top-level document.
[[nodiscard]] std::string event_script(const EventGlobals& globals);
// Adds a listener with `id` for `event`, bound to `window_label` when given,
// whose handler is the page's callback `handler`.
[[nodiscard]] std::string listen_script(const EventGlobals& globals, std::string_view event, std::uint32_t id,
                                        const std::optional<std::string>& window_label, std::uint32_t handler);
[[nodiscard]] std::string unlisten_script(const EventGlobals& globals, std::string_view event, std::uint32_t id);
// Calls the delivery function, if the document has it, with the event;
// `payload_json` is the payload's JSON text.
[[nodiscard]] std::string emit_script(const EventGlobals& globals, std::string_view event,
                                      const std::optional<std::string>& source_label, std::string_view payload_json);
// Removes the window `label` from the document's list of open windows.
[[nodiscard]] std::string window_removed_script(std::string_view label);

// The operating-system name this build fills in.
[[nodiscard]] std::string_view build_os_name();

}  // namespace tirvon::bridge
