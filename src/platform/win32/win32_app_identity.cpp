// SetCurrentProcessExplicitAppUserModelID: the identity the taskbar and the
// notification service give every window of this process. A failure leaves
// the identity the system derives from the program's path, which is all a
// process without one would have; nothing else depends on it.

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
#include <shobjidl.h>

#include "platform/app_identity.hpp"
#include "platform/win32/wide_text.hpp"

namespace tirvon::platform {

void set_application_identity(std::string_view identifier) {
  const auto wide = win32::widen_strict(identifier);
  if (!wide || wide->empty()) return;
  (void)::SetCurrentProcessExplicitAppUserModelID(wide->c_str());
}

}  // namespace tirvon::platform
