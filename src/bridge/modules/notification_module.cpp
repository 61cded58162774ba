#include "bridge/modules/notification_module.hpp"

#include <algorithm>

#include "core/url/percent_encoding.hpp"
#include "core/url/url.hpp"

namespace tirvon::bridge::modules {
namespace {

// Both separators count: Windows reads either in a path, and URL readers
// take a backslash for a slash.
bool starts_with_two_separators(std::string_view text) {
  return text.size() >= 2 && (text[0] == '/' || text[0] == '\\') && (text[1] == '/' || text[1] == '\\');
}

bool ascii_alpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// The URL scheme the text starts with, in lower case; none for a path. A
// single letter before the colon is a drive ("C:\icons\x.png").
std::optional<std::string> url_scheme(std::string_view text) {
  std::size_t at = 0;
  while (at < text.size() &&
         (ascii_alpha(text[at]) || (at > 0 && ((text[at] >= '0' && text[at] <= '9') || text[at] == '+' ||
                                               text[at] == '-' || text[at] == '.')))) {
    ++at;
  }
  if (at < 2 || at >= text.size() || text[at] != ':') return std::nullopt;
  std::string scheme(text.substr(0, at));
  std::transform(scheme.begin(), scheme.end(), scheme.begin(),
                 [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; });
  return scheme;
}

}  // namespace

std::expected<void, BridgeError> check_notification_icon(std::string_view icon) {
  const auto on_another_host = [&] {
    return std::unexpected(
        BridgeError::not_allowed("notification icon `" + std::string(icon) +
                                 "` may name a file on another host; an icon must be a local file or an https URL"));
  };
  const auto neither = [&] {
    return std::unexpected(BridgeError::not_allowed("notification icon `" + std::string(icon) +
                                                    "` is neither a local file nor an https URL"));
  };
  // URL readers skip spaces and control characters around the text; so
  // does this check.
  std::string_view text = icon;
  while (!text.empty() && static_cast<unsigned char>(text.front()) <= 0x20) text.remove_prefix(1);
  while (!text.empty() && static_cast<unsigned char>(text.back()) <= 0x20) text.remove_suffix(1);
  if (starts_with_two_separators(text)) return on_another_host();
  const auto scheme = url_scheme(text);
  if (!scheme) return {};
  const auto url = core::Url::parse(text);
  if (!url) return neither();
  if (*scheme == "https") return {};
  if (*scheme != "file") return neither();
  // URL parsing has already turned "localhost" into no host at all.
  if (url->host_record() && !url->host_record()->is_empty()) return on_another_host();
  // file:////host/share, or its escaped forms, still reaches the share.
  if (starts_with_two_separators(core::url::percent_decode(url->pathname()))) return on_another_host();
  return {};
}

platform::Notification notification_for(NotificationOptions options, const std::string& identifier,
                                        const std::string& product_name) {
  return platform::Notification{std::move(options.title),
                                std::move(options.body),
                                std::move(options.icon),
                                std::move(options.sound),
                                identifier,
                                product_name};
}

}  // namespace tirvon::bridge::modules
