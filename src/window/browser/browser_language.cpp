/*
 * Reduces locale names to one of two languages, taking them from the locale variables first and
 * from a system locale only when those are silent. An unrecognised name gives English rather than
 * an error.
 */
#include "window/browser/browser_language.hpp"

#include <cstdlib>

namespace tirvon::window::browser {

Language language_of_locale(std::string_view locale) {
  // The language is what comes before the territory, the code set and the modifier.
  const auto end = locale.find_first_of("_-.@");
  const std::string_view language = locale.substr(0, end);
  // Setting bit 0x20 lowers ASCII letters, so "PT-br" matches; the length check keeps out longer
  // codes such as "por".
  if (language.size() == 2 && (language[0] | 0x20) == 'p' && (language[1] | 0x20) == 't') return Language::Portuguese;
  return Language::English;
}

namespace {

std::optional<Language> language_of_variables(
    const std::function<std::optional<std::string>(const char* name)>& variable) {
  const auto read = [&](const char* name) -> std::optional<std::string> {
    if (variable) return variable(name);
    const char* value = std::getenv(name);
    return value ? std::optional<std::string>(value) : std::nullopt;
  };
  // The first non-empty value decides even when it is not Portuguese: LC_ALL "C" with LANG
  // "pt_BR.UTF-8" gives English.
  for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    const auto value = read(name);
    if (value && !value->empty()) return language_of_locale(*value);
  }
  // Kept apart from English so that user_language can still turn to the system locale.
  return std::nullopt;
}

}  // namespace

Language language_of_environment(const std::function<std::optional<std::string>(const char* name)>& variable) {
  return language_of_variables(variable).value_or(Language::English);
}

Language user_language(std::string_view system_locale,
                       const std::function<std::optional<std::string>(const char* name)>& variable) {
  if (const auto set = language_of_variables(variable)) return *set;
  return system_locale.empty() ? Language::English : language_of_locale(system_locale);
}

std::string_view language_tag(Language language) { return language == Language::Portuguese ? "pt-BR" : "en"; }

}  // namespace tirvon::window::browser
