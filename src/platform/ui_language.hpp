#pragma once
// The system's user-interface language, as the text catalogue knows them:
// on Windows the user's default UI language, elsewhere the locale
// environment. The rule that turns either into a language is portable
// (core/texts.hpp); only the question to the system is here.

#include "core/texts.hpp"

namespace tirvon::platform {

[[nodiscard]] core::Language system_ui_language();

}  // namespace tirvon::platform
