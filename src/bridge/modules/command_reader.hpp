#pragma once
// Reading a module's command object. Failures are Malformed errors whose
// texts reach the page as they are; an unrecognised name is an
// UnknownVariant error, "unknown variant `<name>`, expected one of `<a>`,
// `<b>`, ...", which the dispatcher tells apart to answer unknown modules
// and window operations with their own refusals.

#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "bridge/bridge.hpp"
#include "bridge/bridge_error.hpp"
#include "bridge/modules/module_context.hpp"

namespace tirvon::bridge {

// A command that has been read, ready to run as a task. It answers exactly
// once through `respond`: most before their task ends, a question when its
// user does, so that no task waits for a person.
using Command = std::function<void(const CommandContext& context, const Responder& respond)>;
using ReadCommand = std::expected<Command, BridgeError>;

// A command that answers with what `run` returns, as soon as it has run.
template <typename Run>
[[nodiscard]] Command answers(Run run) {
  return [run = std::move(run)](const CommandContext& context, const Responder& respond) { respond(run(context)); };
}

// "unknown variant `<given>`, expected ..." naming the names that are known.
[[nodiscard]] BridgeError unknown_variant_error(std::string_view given, const std::vector<std::string_view>& expected);

// The refusal for an operation the application does not allow, with the
// documentation link.
[[nodiscard]] std::string not_allowed(std::string_view operation);

// The member `tag` of an object, which must be one of `names`.
[[nodiscard]] std::expected<std::string, BridgeError> read_tag(const Json& object, std::string_view tag,
                                                               const std::vector<std::string_view>& names);

// Members of a command object. A required member that is missing fails with
// "missing field `<name>`"; an optional one that is missing or null is empty.
[[nodiscard]] std::expected<std::string, BridgeError> read_string(const Json& object, std::string_view name);
[[nodiscard]] std::expected<std::optional<std::string>, BridgeError> read_optional_string(const Json& object,
                                                                                          std::string_view name);
[[nodiscard]] std::expected<std::uint32_t, BridgeError> read_u32(const Json& object, std::string_view name);
[[nodiscard]] std::expected<const Json*, BridgeError> read_object(const Json& object, std::string_view name);

// "invalid type: <what the value is>, expected <expected>".
[[nodiscard]] std::string invalid_type(const Json& value, std::string_view expected);

}  // namespace tirvon::bridge
