#pragma once

namespace tirvon::platform {

// The colour mode of a window frame, and of the system's applications.
enum class Theme { Light, Dark };

}  // namespace tirvon::platform
