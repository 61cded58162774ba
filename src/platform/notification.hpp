#pragma once
// A desktop notification, and the parts of showing one that need no OS:
// the Windows toast's XML content and the rule that decides whether the
// application's own identifier may tag it.

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace tirvon::platform {

struct Notification {
  std::string title;
  std::optional<std::string> body;
  std::optional<std::string> icon;   // a file path or URL of an image
  std::optional<std::string> sound;  // "default" in any letter case: the system's notification sound
  // The application identifier that tags it; none: the notification
  // service's own default identity.
  std::optional<std::string> app_id;
  std::string app_name;  // the product name, where the service shows one
  friend bool operator==(const Notification&, const Notification&) = default;
};

// True for "default" in any letter case.
[[nodiscard]] bool is_default_sound(const std::string& sound);

// The toast content: title and body as texts of the generic template, the
// icon as the application logo, and the sound (the default notification
// sound, a named one from the system's notification sounds, or a given
// sound URI); silent when no sound was asked for.
[[nodiscard]] std::string toast_xml(const Notification& notification);

// The image a Windows toast can show for `icon`. A desktop program's toast
// shows local images only, so an absolute file path (with a drive letter,
// or a network share's \\server\share) becomes its file: URI and a file:
// URI stays as it is; anything else (an https image, a relative path) is
// refused, with the reason.
[[nodiscard]] std::expected<std::string, std::string> toast_icon_source(std::string_view icon);

// True when `executable` runs from a development build's output folder
// (build/windows/bin or build/linux/bin beside a checkout): such a program
// is not installed under the application's identity, so notifications must
// not claim it.
[[nodiscard]] bool runs_from_development_build(const std::filesystem::path& executable);

}  // namespace tirvon::platform
