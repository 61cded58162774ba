#pragma once
// The language the browser features speak: Portuguese for a user whose
// locale is any Portuguese one, English for everyone else. The locale is
// the one the C library would use for messages: LC_ALL, else LC_MESSAGES,
// else LANG, the first one set and not empty.

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace tirvon::window::browser {

enum class Language { Portuguese, English };

// For a locale name as the system gives it: "pt_BR.UTF-8", "pt_PT@euro",
// "pt-BR", "pt", "C", "en_US.UTF-8".
[[nodiscard]] Language language_of_locale(std::string_view locale);

// From the locale variables, as `variable` reads them (the process's
// environment when not given).
[[nodiscard]] Language language_of_environment(
    const std::function<std::optional<std::string>(const char* name)>& variable = {});

// The locale variables' language when one of them is set, else that of
// `system_locale`, the system's own interface language where it has one
// beside them (Windows); English when neither says.
[[nodiscard]] Language user_language(std::string_view system_locale,
                                     const std::function<std::optional<std::string>(const char* name)>& variable = {});

// As a page's `lang` carries it.
[[nodiscard]] std::string_view language_tag(Language language);

}  // namespace tirvon::window::browser
