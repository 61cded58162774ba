/*
 * Picks the interface language from the POSIX locale variables, passed on in their order of
 * precedence.
 */
#include <cstdlib>
#include <optional>
#include <string_view>

#include "platform/ui_language.hpp"

namespace tirvon::platform {
namespace {

// Unset gives nothing, while set but empty gives an empty text.
std::optional<std::string_view> variable(const char* name) {
  const char* value = std::getenv(name);
  if (!value) return std::nullopt;
  return std::string_view(value);
}

}  // namespace

core::Language system_ui_language() {
  return core::language_from_locale_environment(variable("LC_ALL"), variable("LC_MESSAGES"), variable("LANG"));
}

}  // namespace tirvon::platform
