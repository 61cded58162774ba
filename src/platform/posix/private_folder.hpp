#pragma once
// A folder that only its owner may enter, whatever the process's umask: the
// web engine's profile, which holds the user's sessions and site data.

#include <expected>
#include <filesystem>
#include <string>

namespace tirvon::platform {

// Makes `folder` mode 0700: created so when missing, together with any
// missing folders on its way (0700 too, as the XDG base-directory rules ask
// of a data folder they create), and tightened when it exists with any
// other mode, as an earlier version or another program may have left it.
// Existing folders on the way are left as they are. What the folder holds
// keeps its own modes: no one else can reach it through a 0700 folder. The
// error is a sentence naming the folder and the system's reason.
[[nodiscard]] std::expected<void, std::string> make_private_folder(const std::filesystem::path& folder);

}  // namespace tirvon::platform
