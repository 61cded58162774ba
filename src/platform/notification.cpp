/*
 * Builds the text parts of a Windows toast and recognises development builds by their path, all by
 * string work without calling the system. toast_xml assembles the document and resolves the sound
 * itself, but writes the icon as it is given, so a file path has to go through toast_icon_source
 * first.
 */
#include "platform/notification.hpp"

#include <algorithm>
#include <cctype>

#include "core/markup.hpp"

namespace tirvon::platform {

namespace {

std::string lowercase(std::string text) {
  // The parameter is unsigned char because tolower is undefined for negative values, which a plain
  // char may hold.
  std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
  return text;
}

std::string sound_source(const std::string& sound) {
  if (is_default_sound(sound)) return "ms-winsoundevent:Notification.Default";
  // A bare name picks one of the system's notification sounds ("IM",
  // "Mail", "Reminder", ...); a full sound URI is used as given.
  if (sound.find(':') != std::string::npos) return sound;
  // "Mail" becomes "ms-winsoundevent:Notification.Mail"; the name's letter case is kept.
  return "ms-winsoundevent:Notification." + sound;
}

}  // namespace

bool is_default_sound(const std::string& sound) { return lowercase(sound) == "default"; }

std::string toast_xml(const Notification& notification) {
  std::string xml =
      "<toast><visual><binding template=\"ToastGeneric\"><text>" + core::markup_escaped(notification.title) + "</text>";
  // Every text from the notification is escaped, since a bare "&" or "<" would make the XML
  // malformed.
  if (notification.body) xml += "<text>" + core::markup_escaped(*notification.body) + "</text>";
  if (notification.icon) {
    xml += "<image placement=\"appLogoOverride\" src=\"" + core::markup_escaped(*notification.icon) + "\"/>";
  }
  xml += "</binding></visual>";
  if (notification.sound) {
    xml += "<audio src=\"" + core::markup_escaped(sound_source(*notification.sound)) + "\"/>";
  } else {
    // Silence has to be spelled out: a toast without an audio element plays the default sound.
    xml += "<audio silent=\"true\"/>";
  }
  return xml + "</toast>";
}

std::expected<std::string, std::string> toast_icon_source(std::string_view icon) {
  const auto is_letter = [](char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); };
  const auto separator = [](char c) { return c == '\\' || c == '/'; };
  // Returned without escaping, so an existing "%20" does not turn into "%2520".
  if (lowercase(std::string(icon.substr(0, 8))) == "file:///") return std::string(icon);
  std::string path;
  std::string prefix;
  if (icon.size() >= 3 && is_letter(icon[0]) && icon[1] == ':' && separator(icon[2])) {
    prefix = "file:///";
    path = icon;
  } else if (icon.size() >= 3 && separator(icon[0]) && separator(icon[1]) && !separator(icon[2])) {
    prefix = "file://";
    path = icon.substr(2);
  } else {
    const auto colon = icon.find(':');
    // A colon at index 1 follows a drive letter, not a scheme, so "C:a.png" gets the full-path
    // message below.
    if (colon != std::string_view::npos && colon > 1) {
      return std::unexpected("a notification on Windows shows local images only, not " +
                             lowercase(std::string(icon.substr(0, colon))) + ": ones");
    }
    return std::unexpected("a notification on Windows shows an image by its full path only");
  }
  std::string uri = prefix;
  for (const char c : path) {
    if (c == '\\') {
      uri += '/';
    } else if (c == ' ' || c == '%' || c == '#' || c == '?') {
      static constexpr char hex[] = "0123456789ABCDEF";
      uri += '%';
      uri += hex[static_cast<unsigned char>(c) >> 4];
      uri += hex[static_cast<unsigned char>(c) & 0xF];
    } else {
      uri += c;
    }
  }
  return uri;
}

// Only the last three folder names count, in any letter case. The path is not made absolute, so a
// bare "bin/app" gives false.
bool runs_from_development_build(const std::filesystem::path& executable) {
  const std::filesystem::path folder = executable.parent_path();
  const std::string preset = lowercase(folder.parent_path().filename().string());
  return lowercase(folder.filename().string()) == "bin" && (preset == "windows" || preset == "linux") &&
         lowercase(folder.parent_path().parent_path().filename().string()) == "build";
}

}  // namespace tirvon::platform
