// The progress window on Windows is not drawn yet: the update runs unseen
// there, as it did before the window existed.

#include "platform/win32/win32_backend.hpp"

namespace tirvon::platform::win32 {

std::unique_ptr<ProgressWindow> Win32Platform::show_progress_impl(NativeWindow*, ProgressRequest, ProgressCancel) {
  return nullptr;
}

}  // namespace tirvon::platform::win32
