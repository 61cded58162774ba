#include "window/mime_sniff.hpp"

#include <algorithm>
#include <array>

namespace tirvon::window {
namespace {

using namespace std::string_view_literals;

using Bytes = std::span<const std::uint8_t>;

// A byte pattern with an optional mask: a mask byte of 0x00 makes that
// position a wildcard; an empty mask means every byte counts.
struct Signature {
  std::string_view pattern;
  std::string_view mask;
  std::string_view type;
};

bool matches_at(Bytes bytes, std::size_t offset, std::string_view pattern, std::string_view mask = {}) {
  if (offset > bytes.size() || bytes.size() - offset < pattern.size()) return false;
  for (std::size_t i = 0; i < pattern.size(); ++i) {
    const auto m = mask.empty() ? std::uint8_t{0xFF} : static_cast<std::uint8_t>(mask[i]);
    if ((bytes[offset + i] & m) != (static_cast<std::uint8_t>(pattern[i]) & m)) return false;
  }
  return true;
}

std::optional<std::string_view> first_match(Bytes bytes, std::span<const Signature> table) {
  for (const auto& signature : table) {
    if (matches_at(bytes, 0, signature.pattern, signature.mask)) return signature.type;
  }
  return std::nullopt;
}

bool is_whitespace_byte(std::uint8_t b) { return b == 0x09 || b == 0x0A || b == 0x0C || b == 0x0D || b == 0x20; }

std::uint8_t ascii_upper(std::uint8_t b) { return b >= 'a' && b <= 'z' ? static_cast<std::uint8_t>(b - 0x20) : b; }

// Markup signatures may follow leading whitespace, and letters match in
// either case. `tag` patterns must be followed by a space or ">" so that
// "<bold" is not taken for "<b".
bool markup_matches(Bytes bytes, std::string_view pattern, bool tag) {
  std::size_t at = 0;
  while (at < bytes.size() && is_whitespace_byte(bytes[at])) ++at;
  if (bytes.size() - at < pattern.size()) return false;
  for (char c : pattern) {
    if (ascii_upper(bytes[at++]) != static_cast<std::uint8_t>(c)) return false;
  }
  if (!tag) return true;
  return at < bytes.size() && (bytes[at] == 0x20 || bytes[at] == 0x3E);
}

constexpr std::array html_tags{
    "<!DOCTYPE HTML"sv, "<HTML"sv, "<HEAD"sv,  "<SCRIPT"sv, "<IFRAME"sv, "<H1"sv,   "<DIV"sv, "<FONT"sv,
    "<TABLE"sv,         "<A"sv,    "<STYLE"sv, "<TITLE"sv,  "<B"sv,      "<BODY"sv, "<BR"sv,  "<P"sv,
    "<!--"sv,
};

constexpr std::string_view riff_mask = "\xFF\xFF\xFF\xFF\x00\x00\x00\x00\xFF\xFF\xFF\xFF"sv;

constexpr std::array text_markers{
    Signature{"%!PS-Adobe-"sv, {}, "application/postscript"},
    Signature{"\xFE\xFF"sv, {}, "text/plain"},
    Signature{"\xFF\xFE"sv, {}, "text/plain"},
    Signature{"\xEF\xBB\xBF"sv, {}, "text/plain"},
};

constexpr std::array image_signatures{
    Signature{"\x00\x00\x01\x00"sv, {}, "image/x-icon"},
    Signature{"\x00\x00\x02\x00"sv, {}, "image/x-icon"},
    Signature{"BM"sv, {}, "image/bmp"},
    Signature{"GIF87a"sv, {}, "image/gif"},
    Signature{"GIF89a"sv, {}, "image/gif"},
    Signature{"RIFF\x00\x00\x00\x00WEBPVP"sv, "\xFF\xFF\xFF\xFF\x00\x00\x00\x00\xFF\xFF\xFF\xFF\xFF\xFF"sv,
              "image/webp"},
    Signature{"\x89PNG\r\n\x1A\n"sv, {}, "image/png"},
    Signature{"\xFF\xD8\xFF"sv, {}, "image/jpeg"},
    Signature{"II*\x00"sv, {}, "image/tiff"},
    Signature{"MM\x00*"sv, {}, "image/tiff"},
};

constexpr std::array audio_video_signatures{
    Signature{"FORM\x00\x00\x00\x00"
              "AIFF"sv,
              riff_mask, "audio/aiff"},
    Signature{"ID3"sv, {}, "audio/mpeg"},
    Signature{"OggS\x00"sv, {}, "application/ogg"},
    Signature{"MThd\x00\x00\x00\x06"sv, {}, "audio/midi"},
    Signature{"RIFF\x00\x00\x00\x00"
              "AVI "sv,
              riff_mask, "video/avi"},
    Signature{"RIFF\x00\x00\x00\x00WAVE"sv, riff_mask, "audio/wave"},
    Signature{"fLaC"sv, {}, "audio/flac"},
};

constexpr std::array font_signatures{
    Signature{"\x00\x01\x00\x00"sv, {}, "font/ttf"}, Signature{"OTTO"sv, {}, "font/otf"},
    Signature{"ttcf"sv, {}, "font/collection"},      Signature{"wOFF"sv, {}, "font/woff"},
    Signature{"wOF2"sv, {}, "font/woff2"},
};

constexpr std::array archive_signatures{
    Signature{"\x1F\x8B\x08"sv, {}, "application/x-gzip"},
    Signature{"PK\x03\x04"sv, {}, "application/zip"},
    Signature{"Rar \x1A\x07\x00"sv, {}, "application/x-rar-compressed"},
    Signature{"Rar!\x1A\x07"sv, {}, "application/x-rar-compressed"},
    Signature{"7z\xBC\xAF\x27\x1C"sv, {}, "application/x-7z-compressed"},
    Signature{"BZh"sv, {}, "application/x-bzip2"},
    Signature{"\xFD"
              "7zXZ\x00"sv,
              {},
              "application/x-xz"},
    Signature{"\x28\xB5\x2F\xFD"sv, {}, "application/zstd"},
};

constexpr std::array program_signatures{
    Signature{"{\\rtf"sv, {}, "application/rtf"},
    Signature{"MZ"sv, {}, "application/vnd.microsoft.portable-executable"},
    Signature{"\x7F"
              "ELF"sv,
              {},
              "application/x-executable"},
    Signature{"\xFE\xED\xFA\xCE"sv, {}, "application/x-mach-binary"},
    Signature{"\xFE\xED\xFA\xCF"sv, {}, "application/x-mach-binary"},
    Signature{"\xCE\xFA\xED\xFE"sv, {}, "application/x-mach-binary"},
    Signature{"\xCF\xFA\xED\xFE"sv, {}, "application/x-mach-binary"},
    Signature{"\x00"
              "asm"sv,
              {},
              "application/wasm"},
    Signature{"#!"sv, {}, "text/x-shellscript"},
};

std::uint32_t big_endian_32(Bytes bytes, std::size_t at) {
  return static_cast<std::uint32_t>(bytes[at]) << 24 | static_cast<std::uint32_t>(bytes[at + 1]) << 16 |
         static_cast<std::uint32_t>(bytes[at + 2]) << 8 | static_cast<std::uint32_t>(bytes[at + 3]);
}

// An ISO base media file whose first box is "ftyp" naming the "mp4" brand,
// as major brand or among the compatible ones.
bool is_mp4(Bytes bytes) {
  if (bytes.size() < 12) return false;
  const std::uint32_t box_size = big_endian_32(bytes, 0);
  if (bytes.size() < box_size || box_size % 4 != 0) return false;
  if (!matches_at(bytes, 4, "ftyp"sv)) return false;
  if (matches_at(bytes, 8, "mp4"sv)) return true;
  for (std::size_t read = 16; read < box_size; read += 4) {
    if (matches_at(bytes, read, "mp4"sv)) return true;
  }
  return false;
}

// The same container family with the AV1 image brand as its major brand.
bool is_avif(Bytes bytes) { return matches_at(bytes, 4, "ftypavif"sv) || matches_at(bytes, 4, "ftypavis"sv); }

// The length in bytes of the variable-size integer starting at `at`.
std::size_t vint_size(Bytes bytes, std::size_t at) {
  std::uint8_t mask = 0x80;
  std::size_t size = 1;
  while (size < 8 && (bytes[at] & mask) == 0) {
    mask >>= 1;
    ++size;
  }
  return size;
}

// `pattern` at `at`, possibly after zero bytes of padding.
bool padded_matches(Bytes bytes, std::size_t at, std::string_view pattern) {
  for (; at < bytes.size(); ++at) {
    if (matches_at(bytes, at, pattern)) return true;
    if (bytes[at] != 0x00) return false;
  }
  return false;
}

// A Matroska container whose document type element says "webm".
bool is_webm(Bytes bytes) {
  if (!matches_at(bytes, 0, "\x1A\x45\xDF\xA3"sv)) return false;
  for (std::size_t at = 4; at + 1 < bytes.size() && at < 38; ++at) {
    if (bytes[at] != 0x42 || bytes[at + 1] != 0x82) continue;
    at += 2;
    if (at >= bytes.size()) return false;
    at += vint_size(bytes, at);
    if (at + 4 >= bytes.size()) return false;
    if (padded_matches(bytes, at, "webm"sv)) return true;
  }
  return false;
}

// Embedded OpenType: the "LP" magic at offset 34, checked together with a
// known version number so that text which happens to carry "LP" there is
// not taken for a font.
bool is_embedded_opentype(Bytes bytes) {
  if (!matches_at(bytes, 34, "LP"sv)) return false;
  return matches_at(bytes, 8, "\x00\x00\x01\x00"sv) || matches_at(bytes, 8, "\x01\x00\x02\x00"sv) ||
         matches_at(bytes, 8, "\x02\x00\x02\x00"sv);
}

}  // namespace

std::optional<std::string_view> sniff_mime_type(std::span<const std::uint8_t> bytes) {
  bytes = bytes.first(std::min(bytes.size(), sniff_window));

  // Markup first: these decide whether a document may run script.
  for (auto tag : html_tags) {
    if (markup_matches(bytes, tag, true)) return "text/html";
  }
  if (markup_matches(bytes, "<?XML"sv, false)) return "text/xml";
  if (matches_at(bytes, 0, "%PDF-"sv)) return "application/pdf";
  if (auto type = first_match(bytes, text_markers)) return type;

  if (auto type = first_match(bytes, image_signatures)) return type;
  if (is_avif(bytes)) return "image/avif";

  if (auto type = first_match(bytes, audio_video_signatures)) return type;
  if (is_mp4(bytes)) return "video/mp4";
  if (is_webm(bytes)) return "video/webm";

  if (auto type = first_match(bytes, font_signatures)) return type;
  if (is_embedded_opentype(bytes)) return "application/vnd.ms-fontobject";

  if (auto type = first_match(bytes, archive_signatures)) return type;
  if (matches_at(bytes, 257, "ustar"sv)) return "application/x-tar";

  return first_match(bytes, program_signatures);
}

}  // namespace tirvon::window
