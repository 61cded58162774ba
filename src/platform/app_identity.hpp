#pragma once
// The application's identity as the desktop groups its windows and tags its
// notifications by it. On Windows the process takes the application user
// model id that the installers' Start-menu shortcuts carry too, so the
// running window, a pinned shortcut and the toasts are one application; it
// must be set before the process shows any window. Other systems take the
// identity from the desktop entry and need nothing here.

#include <string_view>

namespace tirvon::platform {

void set_application_identity(std::string_view identifier);

}  // namespace tirvon::platform
