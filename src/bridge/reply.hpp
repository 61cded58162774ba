#pragma once
// The scripts the native side evaluates in a page to answer a call or to
// report a problem. Every value is written as JSON that is valid whatever
// bytes it carried: ill-formed UTF-8 becomes U+FFFD.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

#include "bridge/bridge_message.hpp"

namespace tirvon::bridge {

// JSON texts longer than this that are objects or arrays travel through
// JSON.parse on a string literal, which engines read faster than a literal.
inline constexpr std::size_t plain_reply_limit = 10240;
// An expression longer than this stays a plain literal: engines refuse
// strings beyond it.
inline constexpr std::size_t parsed_reply_limit = 1'073'741'821;

// A call's outcome: a value for the success callback, or an error value
// (in practice a text) for the error callback.
using Reply = std::expected<Json, Json>;

// The value as JSON text; fails (Malformed) with the serialiser's message for
// what JSON cannot express (binary data, a discarded value).
[[nodiscard]] std::expected<std::string, BridgeError> serialize_value(const Json& value);

// The value's JSON text as the script expression that recreates it.
[[nodiscard]] std::string reply_expression(std::string json_text, std::size_t parse_limit = parsed_reply_limit);

// Calls the callback `id` with the value when the window still has it, and
// otherwise warns in the console (the page has moved on since the call).
[[nodiscard]] std::string callback_script(std::uint32_t id, std::string_view expression);

// The one script that answers a call: the success callback with the value,
// the error callback with the error, or the error callback with the
// serialiser's message when the value cannot be written.
[[nodiscard]] std::string reply_script(CallbackIds ids, const Reply& reply);

// console.error with the text as its one argument.
[[nodiscard]] std::string console_error_script(std::string_view text);

}  // namespace tirvon::bridge
