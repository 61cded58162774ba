#include "bridge/reply.hpp"

#include <algorithm>

#include "bridge/script_string.hpp"
#include "core/json_text.hpp"

namespace tirvon::bridge {
namespace {

// What the serialiser cannot write as JSON, if anything.
const char* unwritable(const Json& value) {
  switch (value.type()) {
    case Json::value_t::binary: return "binary data cannot be written as JSON";
    case Json::value_t::discarded: return "a discarded value cannot be written as JSON";
    case Json::value_t::object:
    case Json::value_t::array:
      for (const auto& member : value) {
        if (const char* problem = unwritable(member)) return problem;
      }
      return nullptr;
    default: return nullptr;
  }
}

}  // namespace

std::expected<std::string, BridgeError> serialize_value(const Json& value) {
  if (const char* problem = unwritable(value)) return std::unexpected(BridgeError::malformed(problem));
  return core::json_text(value);
}

std::string reply_expression(std::string json_text, std::size_t parse_limit) {
  // The size test comes first, so front() is not called on an empty text.
  if (json_text.size() <= plain_reply_limit || (json_text.front() != '{' && json_text.front() != '[')) {
    return json_text;
  }
  std::string literal;
  literal.reserve(json_text.size() + json_text.size() / 8 + 16);
  literal += "JSON.parse('";
  for (const char c : json_text) {
    // The script parser strips one level of escaping before JSON.parse sees the text, so a JSON \n
    // has to be written here as \\n.
    if (c == '\\' || c == '\'') literal += '\\';
    literal += c;
  }
  literal += "')";
  // Measured after escaping and with the wrapper, since both add to the length.
  if (literal.size() > parse_limit) return json_text;
  return literal;
}

std::string callback_script(std::uint32_t id, std::string_view expression) {
  const std::string number = std::to_string(id);
  std::string script;
  script.reserve(expression.size() + 170);
  script.append("if (typeof window._").append(number).append(" === 'function') { window._").append(number);
  script.append("(").append(expression).append("); } else { console.warn('bridge: callback ").append(number);
  script.append(" is not in this window; the page changed before the answer arrived'); }");
  return script;
}

std::string reply_script(CallbackIds ids, const Reply& reply) {
  const Json& value = reply ? *reply : reply.error();
  const std::uint32_t id = reply ? ids.callback : ids.error;
  // Texts, refusals above all, are the busiest answers: written straight,
  // they skip the serialiser and give the same literal.
  if (value.is_string()) return callback_script(id, script_string(value.get_ref<const Json::string_t&>()));
  auto text = serialize_value(value);
  if (!text) return callback_script(ids.error, script_string(text.error().message));
  return callback_script(id, reply_expression(*std::move(text)));
}

std::string console_error_script(std::string_view text) { return "console.error(" + script_string(text) + ");"; }

}  // namespace tirvon::bridge
