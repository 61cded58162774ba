#pragma once

namespace tirvon::platform {

// True on the thread that started the process. The identity is taken while
// static objects are initialised, which happens on that thread before `main`.
[[nodiscard]] bool is_main_thread();

}  // namespace tirvon::platform
