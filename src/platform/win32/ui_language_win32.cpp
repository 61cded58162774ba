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
  // A locale set in the environment speaks for the user first, as it does for
  // the browser features' texts: Windows itself sets none, but a program
  // started from a POSIX-style shell (and every program under Wine) may carry
  // one, and the user's UI language stored by the system would then disagree
  // with it. Without one, the user's default UI language decides.
  const auto all = variable("LC_ALL");
  const auto messages = variable("LC_MESSAGES");
  const auto lang = variable("LANG");
  if (all || messages || lang) return core::language_from_locale_environment(all, messages, lang);
  return core::language_from_windows_language_id(GetUserDefaultUILanguage());
}

}  // namespace tirvon::platform
