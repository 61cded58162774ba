#pragma once
// The check a backend makes of a web engine's profile folder before it
// starts the engine: the folder is made if it is missing, and a file is
// written and removed in it. Some engines report a folder they cannot use
// only as a code (WebView2's E_ACCESSDENIED), others not at all (WebKitGTK
// then runs without keeping anything); checked first, the failure names
// the folder on every system.

#include <filesystem>
#include <optional>

#include "platform/platform_error.hpp"

namespace tirvon::platform {

// A WebViewCreation error naming `folder` and why it cannot be used, or
// nothing when it can.
[[nodiscard]] std::optional<PlatformError> profile_folder_problem(const std::filesystem::path& folder);

}  // namespace tirvon::platform
