#pragma once
// BridgeMessage: the JSON object a page sends as one text. "cmd", "callback"
// and "error" are required; __bridgeModule makes it a module call;
// __BRIDGE_KEY__ carries the run's message key; every other member goes, in
// order, into the call's payload.
//
// Every text a page posts is read here, refused calls included, so the
// reader checks the whole text in one pass and keeps the payload members as
// the text gives them; the payload becomes a JSON value only for the calls
// that use it.

#include <cstdint>
#include <expected>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "bridge/bridge_error.hpp"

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
  // The payload members as written: name and value, each as its JSON text.
  std::vector<std::pair<std::string_view, std::string_view>> payload_members;

  // The payload object. The views above point into the text that was read,
  // which must still be there.
  [[nodiscard]] Json payload() const;
  // The payload member `name` when it is a string.
  [[nodiscard]] std::optional<std::string> payload_string(std::string_view name) const;
};

// The message, or a Malformed error with the reader's description of what is
// wrong with the text
// (invalid JSON, JSON nested deeper than core::json_max_nesting, not an
// object, a required member missing or of the wrong type). Never throws,
// and never recurses, however deep the text. The message refers to `text`, which must outlive it.
[[nodiscard]] std::expected<BridgeMessage, BridgeError> parse_bridge_message(std::string_view text);

}  // namespace tirvon::bridge
