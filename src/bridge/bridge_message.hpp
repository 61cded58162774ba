#pragma once
// BridgeMessage: the JSON object a page sends as one text. "cmd", "callback"
// and "error" are required; __bridgeModule makes it a module call;
// __BRIDGE_KEY__ carries the run's message key; every other member goes, in
// order, into the call's payload.

#include <cstdint>
#include <expected>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

namespace tirvon::bridge {

// Object members keep the order the page wrote them in.
using Json = nlohmann::ordered_json;

// The identifiers of the page's two one-shot callbacks, echoed in replies.
struct CallbackIds {
  std::uint32_t callback = 0;
  std::uint32_t error = 0;
  friend bool operator==(const CallbackIds&, const CallbackIds&) = default;
};

inline constexpr std::string_view page_load_command = "__initialized";
inline constexpr std::string_view plugin_prefix = "plugin:";

struct BridgeMessage {
  std::string cmd;
  CallbackIds ids;
  std::optional<std::string> module;
  // Absent when the message has no key member; a member that is not a
  // string is kept as an empty text, which no key equals.
  std::optional<std::string> key;
  Json payload = Json::object();
};

// The message, or the reader's description of what is wrong with the text
// (invalid JSON, not an object, a required member missing or of the wrong
// type). Never throws; the description may quote bytes of the text as they
// were, so whoever shows it must make it valid UTF-8 first.
[[nodiscard]] std::expected<BridgeMessage, std::string> parse_bridge_message(std::string_view text);

}  // namespace tirvon::bridge
