#include <windows.h>

#include "platform/ui_language.hpp"

namespace tirvon::platform {

core::Language system_ui_language() { return core::language_from_windows_language_id(GetUserDefaultUILanguage()); }

}  // namespace tirvon::platform
