/*
 * Reads JSON command objects member by member into typed values, or into a BridgeError that says
 * what was wrong. The required readers share one lookup that yields null both for an absent member
 * and for a value that is not an object, so both cases come out as the same missing-field error.
 * Only the tag reader tells a non-object apart, and only it reports an unknown variant; a caller
 * therefore reads the tag first and the other members after it. Nothing here keeps state, so a
 * result depends on the arguments alone.
 */
#include "bridge/modules/command_reader.hpp"
#include "core/json_type.hpp"

#include <limits>

namespace tirvon::bridge {
namespace {

// The documentation page every allowlist refusal points to.
constexpr std::string_view allowlist_documentation = "https://erp-tirvonplus.com/desktop/docs/bridge-allowlist";

std::string missing(std::string_view name) { return "missing field `" + std::string(name) + "`"; }

// The pointer leads into `object` itself, so it holds only while that object lives and stays
// unchanged.
const Json* find(const Json& object, std::string_view name) {
  if (!object.is_object()) return nullptr;
  const auto found = object.find(name);
  return found == object.end() ? nullptr : &*found;
}

// Given "x" with known names "a" and "b", this yields "unknown variant `x`, expected one of `a`,
// `b`"; with "a" alone it ends "expected `a`". The given name must stay the first text in
// backquotes, because the dispatcher cuts it back out of the message.
std::string unknown_variant(std::string_view given, const std::vector<std::string_view>& expected) {
  std::string text = "unknown variant `" + std::string(given) + "`, expected ";
  if (expected.size() == 1) return text + "`" + std::string(*expected.begin()) + "`";
  text += "one of ";
  bool first = true;
  for (const auto name : expected) {
    if (!first) text += ", ";
    text += "`" + std::string(name) + "`";
    first = false;
  }
  return text;
}

}  // namespace

BridgeError unknown_variant_error(std::string_view given, const std::vector<std::string_view>& expected) {
  return {BridgeErrorKind::UnknownVariant, unknown_variant(given, expected)};
}

std::string not_allowed(std::string_view operation) {
  return "'" + std::string(operation) + "' not in the allowlist (" + std::string(allowlist_documentation) + ")";
}

std::string invalid_type(const Json& value, std::string_view expected) {
  return "invalid type: " + core::json_type_description(value, core::JsonTypeWords::Model) + ", expected " +
         std::string(expected);
}

std::expected<std::string, BridgeError> read_tag(const Json& object, std::string_view tag,
                                                 const std::vector<std::string_view>& names) {
  if (!object.is_object())
    return std::unexpected(BridgeError::malformed(invalid_type(object, "internally tagged enum")));
  const Json* value = find(object, tag);
  if (!value) return std::unexpected(BridgeError::malformed(missing(tag)));
  if (!value->is_string()) return std::unexpected(BridgeError::malformed(invalid_type(*value, "variant identifier")));
  const auto& name = value->get_ref<const std::string&>();
  // The match is exact, letter case included.
  for (const auto known : names) {
    if (known == name) return name;
  }
  return std::unexpected(unknown_variant_error(name, names));
}

std::expected<std::string, BridgeError> read_string(const Json& object, std::string_view name) {
  const Json* value = find(object, name);
  if (!value) return std::unexpected(BridgeError::malformed(missing(name)));
  if (!value->is_string()) return std::unexpected(BridgeError::malformed(invalid_type(*value, "a string")));
  return value->get<std::string>();
}

std::expected<std::optional<std::string>, BridgeError> read_optional_string(const Json& object, std::string_view name) {
  const Json* value = find(object, name);
  // A non-object also ends up here as an empty value rather than an error, because the lookup
  // returns null for it.
  if (!value || value->is_null()) return std::optional<std::string>();
  if (!value->is_string()) return std::unexpected(BridgeError::malformed(invalid_type(*value, "a string")));
  return value->get<std::string>();
}

std::expected<std::uint32_t, BridgeError> read_u32(const Json& object, std::string_view name) {
  const Json* value = find(object, name);
  if (!value) return std::unexpected(BridgeError::malformed(missing(name)));
  // The range is checked on the 64-bit value before narrowing, so 4294967296 is refused instead of
  // wrapping to 0. A number held as floating point, such as 7.0, passes neither branch and is
  // refused as well.
  if (value->is_number_unsigned() && value->get<std::uint64_t>() <= std::numeric_limits<std::uint32_t>::max()) {
    return static_cast<std::uint32_t>(value->get<std::uint64_t>());
  }
  // Covers values held as signed integers; -1 stops at the lower bound.
  if (value->is_number_integer() && value->get<std::int64_t>() >= 0 &&
      value->get<std::int64_t>() <= std::numeric_limits<std::uint32_t>::max()) {
    return static_cast<std::uint32_t>(value->get<std::int64_t>());
  }
  return std::unexpected(BridgeError::malformed(invalid_type(*value, "u32")));
}

// Returns a pointer into `object` instead of a copy, so the caller must keep `object` alive while
// using it.
std::expected<const Json*, BridgeError> read_object(const Json& object, std::string_view name) {
  const Json* value = find(object, name);
  if (!value) return std::unexpected(BridgeError::malformed(missing(name)));
  if (!value->is_object())
    return std::unexpected(BridgeError::malformed(invalid_type(*value, "struct " + std::string(name))));
  return value;
}

}  // namespace tirvon::bridge
