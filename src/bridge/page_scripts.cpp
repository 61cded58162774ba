#include "bridge/page_scripts.hpp"

#include <algorithm>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <span>
#include <initializer_list>

#include "bridge/bridge.hpp"
#include "bridge/script_string.hpp"
#include "core/json_text.hpp"

namespace tirvon::embedded {
// Each yields the bytes of one script source as a view with a length, so nothing may count on a
// closing zero.
std::span<const std::uint8_t> bridge_post_message_js();
std::span<const std::uint8_t> bridge_metadata_js();
std::span<const std::uint8_t> bridge_freeze_prototype_js();
std::span<const std::uint8_t> bridge_pattern_js();
std::span<const std::uint8_t> bridge_message_posting_js();
std::span<const std::uint8_t> bridge_api_js();
std::span<const std::uint8_t> bridge_core_js();
std::span<const std::uint8_t> bridge_page_load_js();
std::span<const std::uint8_t> bridge_event_js();
std::span<const std::uint8_t> bridge_event_listen_js();
std::span<const std::uint8_t> bridge_event_unlisten_js();
std::span<const std::uint8_t> bridge_event_emit_js();
std::span<const std::uint8_t> bridge_window_removed_js();
}  // namespace tirvon::embedded

namespace tirvon::bridge {
namespace {

// Copies the bytes, since the embedded source is read-only and the placeholders are replaced in
// place.
std::string text_of(std::span<const std::uint8_t> bytes) { return {bytes.begin(), bytes.end()}; }

// The origin the bridge trusts as the application's own, read from the base
// URL the way the bridge reads it; null when the base URL has none.
std::string local_origin_literal(const std::string& base_url) {
  const auto base = core::Url::parse(base_url);
  const auto origin = base ? document_origin(*base) : std::nullopt;
  return origin ? script_string(*origin) : "null";
}

// The remote scopes that can answer this window, as the page matches them:
// the scheme (null for any) and the domain.
std::string remote_origins_literal(const PageScriptValues& values) {
  nlohmann::json origins = nlohmann::json::array();
  for (const auto& scope : values.remote_scopes) {
    if (std::find(scope.windows.begin(), scope.windows.end(), values.current_label) == scope.windows.end()) continue;
    origins.push_back(
        {{"scheme", scope.scheme.empty() ? nlohmann::json() : nlohmann::json(scope.scheme)}, {"domain", scope.domain}});
  }
  return core::json_text(origins);
}

// The name is given without braces. The value goes in raw, so it must already be valid script
// text, quotes included.
struct Placeholder {
  std::string_view name;
  std::string value;
};

// Replaces every "{{name}}" of the source with its value, in one pass, so
// that no value is read for placeholders of its own: a URL or a domain may
// hold braces.
std::string complete(std::string_view source, std::initializer_list<Placeholder> values) {
  std::string out;
  std::size_t at = 0;
  for (auto open = source.find("{{"); open != std::string_view::npos; open = source.find("{{", open + 1)) {
    const auto close = source.find("}}", open + 2);
    if (close == std::string_view::npos) break;
    const auto name = source.substr(open + 2, close - open - 2);
    const auto* found =
        std::find_if(values.begin(), values.end(), [&](const Placeholder& value) { return value.name == name; });
    if (found == values.end()) continue;
    out.append(source.substr(at, open - at));
    out.append(found->value);
    at = close + 2;
    open = close + 1;
  }
  out.append(source.substr(at));
  return out;
}

std::string label_or_null(const std::optional<std::string>& label) { return label ? script_string(*label) : "null"; }

}  // namespace

std::string event_script(const EventGlobals& globals) {
  return complete(text_of(embedded::bridge_event_js()),
                  {{"listeners_object_name", script_string(globals.listeners_object_name)},
                   {"dispatch_function_name", script_string(globals.dispatch_function_name)}});
}

std::string listen_script(const EventGlobals& globals, std::string_view event, std::uint32_t id,
                          const std::optional<std::string>& window_label, std::uint32_t handler) {
  return complete(text_of(embedded::bridge_event_listen_js()),
                  {{"listeners_object_name", script_string(globals.listeners_object_name)},
                   {"event", script_string(event)},
                   {"id", std::to_string(id)},
                   {"window_label", label_or_null(window_label)},
                   {"handler", std::to_string(handler)}});
}

std::string unlisten_script(const EventGlobals& globals, std::string_view event, std::uint32_t id) {
  return complete(text_of(embedded::bridge_event_unlisten_js()),
                  {{"listeners_object_name", script_string(globals.listeners_object_name)},
                   {"event", script_string(event)},
                   {"id", std::to_string(id)}});
}

std::string emit_script(const EventGlobals& globals, std::string_view event,
                        const std::optional<std::string>& source_label, std::string_view payload_json) {
  return complete(text_of(embedded::bridge_event_emit_js()),
                  {{"dispatch_function_name", script_string(globals.dispatch_function_name)},
                   {"event", script_string(event)},
                   {"source_label", label_or_null(source_label)},
                   {"payload", std::string(payload_json)}});
}

std::string window_removed_script(std::string_view label) {
  return complete(text_of(embedded::bridge_window_removed_js()), {{"label", script_string(label)}});
}

// Chosen when the program is built; every target other than Windows reports "linux".
std::string_view build_os_name() {
#ifdef _WIN32
  return "windows";
#else
  return "linux";
#endif
}

std::string post_message_script() { return text_of(embedded::bridge_post_message_js()); }

std::string metadata_script(const PageScriptValues& values) {
  nlohmann::json windows = nlohmann::json::array();
  for (const auto& label : values.window_labels) windows.push_back({{"label", label}});
  return complete(text_of(embedded::bridge_metadata_js()),
                  {{"windows", core::json_text(windows)}, {"current_label", script_string(values.current_label)}});
}

std::string message_posting_script(const PageScriptValues& values) {
  return complete(text_of(embedded::bridge_message_posting_js()), {{"message_key", script_string(values.message_key)}});
}

std::string main_script(const PageScriptValues& values, bool with_message_posting) {
  std::string body;
  if (values.freeze_prototype) body += text_of(embedded::bridge_freeze_prototype_js());
  body += complete(text_of(embedded::bridge_pattern_js()), {{"pattern", values.pattern}});
  if (with_message_posting) body += message_posting_script(values);
  if (values.global_api_object) body += text_of(embedded::bridge_api_js());
  body += complete(text_of(embedded::bridge_core_js()), {{"os_name", script_string(values.os_name)},
                                                         {"local_scheme", script_string(values.local_scheme)},
                                                         {"local_origin", local_origin_literal(values.base_url)},
                                                         {"remote_origins", remote_origins_literal(values)}});
  if (!values.event_script.empty()) body += values.event_script + "\n";
  body += text_of(embedded::bridge_page_load_js());
  return "(function () {\n" + body + "})();\n";
}

std::vector<std::string> initialization_scripts(const PageScriptValues& values) {
  // Leaves main_script's second argument at its default, so message posting is included.
  return {post_message_script(), metadata_script(values), main_script(values)};
}

}  // namespace tirvon::bridge
