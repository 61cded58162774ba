#include "bridge/bridge_message.hpp"

#include <limits>

namespace tirvon::bridge {
namespace {

constexpr std::string_view key_member = "__BRIDGE_KEY__";
constexpr std::string_view module_member = "__bridgeModule";

std::string missing(std::string_view member) { return "missing field `" + std::string(member) + "`"; }

std::string wrong_type(std::string_view member, std::string_view expected, const Json& found) {
  return "invalid type for `" + std::string(member) + "`: expected " + std::string(expected) + ", found " +
         found.type_name();
}

std::expected<std::uint32_t, std::string> callback_id(std::string_view member, const Json& value) {
  if (!value.is_number_unsigned() || value.get<std::uint64_t>() > std::numeric_limits<std::uint32_t>::max()) {
    return std::unexpected(wrong_type(member, "an unsigned 32-bit integer", value));
  }
  return static_cast<std::uint32_t>(value.get<std::uint64_t>());
}

// The reader's own wording, without its internal exception tag.
std::string description_of(const nlohmann::json::exception& error) {
  std::string_view text = error.what();
  if (text.starts_with("[json.exception.")) {
    if (const auto end = text.find("] "); end != std::string_view::npos) text.remove_prefix(end + 2);
  }
  return std::string(text);
}

}  // namespace

std::expected<BridgeMessage, std::string> parse_bridge_message(std::string_view text) {
  Json document;
  try {
    document = Json::parse(text);
  } catch (const nlohmann::json::exception& error) {
    return std::unexpected(description_of(error));
  }
  if (!document.is_object()) {
    return std::unexpected(std::string("invalid type: expected a message object, found ") + document.type_name());
  }

  BridgeMessage message;
  bool has_cmd = false;
  bool has_callback = false;
  bool has_error = false;
  for (auto& [name, value] : document.items()) {
    if (name == "cmd") {
      if (!value.is_string()) return std::unexpected(wrong_type("cmd", "a string", value));
      message.cmd = value.get_ref<const std::string&>();
      has_cmd = true;
    } else if (name == "callback" || name == "error") {
      auto id = callback_id(name, value);
      if (!id) return std::unexpected(id.error());
      (name == "callback" ? message.ids.callback : message.ids.error) = *id;
      (name == "callback" ? has_callback : has_error) = true;
    } else if (name == module_member) {
      if (!value.is_string()) return std::unexpected(wrong_type(module_member, "a string", value));
      message.module = value.get_ref<const std::string&>();
    } else if (name == key_member) {
      message.key = value.is_string() ? value.get_ref<const std::string&>() : std::string();
    } else {
      message.payload[name] = std::move(value);
    }
  }
  if (!has_cmd) return std::unexpected(missing("cmd"));
  if (!has_callback) return std::unexpected(missing("callback"));
  if (!has_error) return std::unexpected(missing("error"));
  return message;
}

}  // namespace tirvon::bridge
