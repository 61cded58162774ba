#include "platform/notification.hpp"

#include <algorithm>
#include <cctype>

#include "core/markup.hpp"

namespace tirvon::platform {

namespace {

std::string lowercase(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
  return text;
}

std::string sound_source(const std::string& sound) {
  if (is_default_sound(sound)) return "ms-winsoundevent:Notification.Default";
  // A bare name picks one of the system's notification sounds ("IM",
  // "Mail", "Reminder", ...); a full sound URI is used as given.
  if (sound.find(':') != std::string::npos) return sound;
  return "ms-winsoundevent:Notification." + sound;
}

}  // namespace

bool is_default_sound(const std::string& sound) { return lowercase(sound) == "default"; }

std::string toast_xml(const Notification& notification) {
  std::string xml =
      "<toast><visual><binding template=\"ToastGeneric\"><text>" + core::markup_escaped(notification.title) + "</text>";
  if (notification.body) xml += "<text>" + core::markup_escaped(*notification.body) + "</text>";
  if (notification.icon) {
    xml += "<image placement=\"appLogoOverride\" src=\"" + core::markup_escaped(*notification.icon) + "\"/>";
  }
  xml += "</binding></visual>";
  if (notification.sound) {
    xml += "<audio src=\"" + core::markup_escaped(sound_source(*notification.sound)) + "\"/>";
  } else {
    xml += "<audio silent=\"true\"/>";
  }
  return xml + "</toast>";
}

bool runs_from_development_build(const std::filesystem::path& executable) {
  const std::filesystem::path folder = executable.parent_path();
  const std::string preset = lowercase(folder.parent_path().filename().string());
  return lowercase(folder.filename().string()) == "bin" && (preset == "windows" || preset == "linux") &&
         lowercase(folder.parent_path().parent_path().filename().string()) == "build";
}

}  // namespace tirvon::platform
