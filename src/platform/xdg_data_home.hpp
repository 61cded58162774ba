#pragma once
// The per-user data folder of the XDG base-directory rules: $XDG_DATA_HOME
// when it holds an absolute path, else $HOME/.local/share.

#include <filesystem>
#include <optional>

namespace tirvon::platform {

// Takes the two variables' values (null when unset); nothing when neither
// gives an absolute folder.
[[nodiscard]] std::optional<std::filesystem::path> xdg_data_home(const char* xdg_data_home, const char* home);

}  // namespace tirvon::platform
