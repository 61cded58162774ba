#pragma once
// Content sniffing for the local origin's answers: the MIME type that the
// leading bytes of a resource announce. The patterns are those of the web's
// published sniffing tables (images, audio and video, fonts, archives, and
// the HTML, XML and PDF signatures) plus the magic numbers of common
// document, archive and executable formats and of shell-script text.

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace tirvon::window {

// Only this many leading bytes are ever looked at, as in a browser.
inline constexpr std::size_t sniff_window = 1445;

// The type the bytes identify, or nothing when no signature matches. Text
// with a byte order mark is reported as "text/plain": it says the content
// is text without saying which kind.
[[nodiscard]] std::optional<std::string_view> sniff_mime_type(std::span<const std::uint8_t> bytes);

}  // namespace tirvon::window
