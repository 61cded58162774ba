#include <windows.h>

#include <cstdlib>
#include <optional>
#include <string_view>

#include "platform/ui_language.hpp"

namespace tirvon::platform {
namespace {

std::optional<std::string_view> variable(const char* name) {
  const char* value = std::getenv(name);
  if (!value || !*value) return std::nullopt;
  return std::string_view(value);
}

}  // namespace

core::Language system_ui_language() {
  // A locale set in the environment speaks for the user first: Windows itself
  // sets none, but a program started from a POSIX-style shell (and every
  // program under Wine) may carry one. Without one, the user's default UI
  // language decides.
  return core::language_from_locale_environment(variable("LC_ALL"), variable("LC_MESSAGES"), variable("LANG"),
                                                core::language_from_windows_language_id(GetUserDefaultUILanguage()));
}

}  // namespace tirvon::platform
