// Desktops other than Windows know the application by its desktop entry,
// which the notifications name themselves.

#include "platform/app_identity.hpp"

namespace tirvon::platform {

void set_application_identity(std::string_view) {}

}  // namespace tirvon::platform
