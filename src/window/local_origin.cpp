#include "window/local_origin.hpp"

#include <brotli/decode.h>

#include <array>
#include <iostream>
#include <memory>

#include "core/utf8.hpp"
#include "core/url/code_points.hpp"
#include "core/url/percent_encoding.hpp"
#include "window/mime_sniff.hpp"

namespace tirvon::window {
namespace {

// The byte length of the UTF-8 sequence that `lead` starts; the text is
// well-formed here, having gone through the decoder already.
std::size_t sequence_length(unsigned char lead) {
  if (lead < 0x80) return 1;
  if (lead >= 0xF0) return 4;
  if (lead >= 0xE0) return 3;
  return 2;
}

// A requested path as the missing-asset line shows it. The path is the
// page's to choose, and the line goes where other diagnostics go: anything
// that could end the line early, move the cursor, reorder the text or pass
// for the line's own quoting is written as an escape, and a long path is cut
// so that one request writes one short line.
std::string shown_path(std::string_view path) {
  constexpr std::size_t max_shown = 200;  // code points of the path
  std::string out;
  std::size_t shown = 0;
  for (std::size_t at = 0; at < path.size();) {
    if (shown == max_shown) {
      out += "...";
      break;
    }
    const core::Utf8Sequence sequence = core::read_utf8(path, at);
    const char32_t c = sequence.well_formed ? sequence.code_point : U'\uFFFD';
    const bool hidden = c < 0x20 || (c >= 0x7F && c <= 0x9F) || c == 0x200E || c == 0x200F ||
                        (c >= 0x2028 && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069);
    if (c == U'\\' || c == U'`') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (hidden) {
      static constexpr char digits[] = "0123456789abcdef";
      std::string hex;
      for (char32_t rest = c; rest != 0 || hex.empty(); rest >>= 4) hex.insert(hex.begin(), digits[rest & 0xF]);
      out += "\\u{" + hex + "}";
    } else if (sequence.well_formed) {
      out.append(path.substr(at, sequence.length));
    } else {
      out += "\xEF\xBF\xBD";
    }
    at += sequence.length;
    ++shown;
  }
  return out;
}

struct DecoderDeleter {
  void operator()(BrotliDecoderState* state) const { BrotliDecoderDestroyInstance(state); }
};

}  // namespace

std::string requested_path(std::string_view url, const LocalOriginForms& forms) {
  url = url.substr(0, url.find_first_of("?#"));
  const std::string_view origin = forms.internal();
  std::string_view path = url.starts_with(origin) ? url.substr(origin.size()) : std::string_view{};
  if (path.ends_with('/')) path.remove_suffix(1);

  std::string decoded = core::url::encode_utf8(core::url::decode_utf8(core::url::percent_decode(path)));
  if (decoded.empty()) return "index.html";
  decoded.erase(0, sequence_length(static_cast<unsigned char>(decoded.front())));
  return decoded;
}

std::string asset_key(std::string_view path) {
  std::string key;
  std::size_t start = 0;
  while (start <= path.size()) {
    std::size_t end = path.find_first_of("/\\", start);
    if (end == std::string_view::npos) end = path.size();
    const std::string_view component = path.substr(start, end - start);
    if (!component.empty() && component != ".") {
      key += '/';
      key += component;
    }
    start = end + 1;
  }
  return key.empty() ? "/" : key;
}

std::string_view mime_type_for_extension(std::string_view path) {
  const std::size_t dot = path.rfind('.');
  if (dot == std::string_view::npos) return "text/html";
  const std::string_view extension = path.substr(dot + 1);
  struct Entry {
    std::string_view extension;
    std::string_view type;
  };
  static constexpr std::array<Entry, 16> table{{
      {"bin", "application/octet-stream"},
      {"css", "text/css"},
      {"less", "text/css"},
      {"sass", "text/css"},
      {"styl", "text/css"},
      {"csv", "text/csv"},
      {"html", "text/html"},
      {"ico", "image/vnd.microsoft.icon"},
      {"js", "text/javascript"},
      {"mjs", "text/javascript"},
      {"json", "application/json"},
      {"jsonld", "application/ld+json"},
      {"mp4", "video/mp4"},
      {"rtf", "application/rtf"},
      {"svg", "image/svg+xml"},
      {"txt", "text/plain"},
  }};
  for (const auto& entry : table) {
    if (entry.extension == extension) return entry.type;
  }
  return "text/html";
}

std::string_view asset_mime_type(std::span<const std::uint8_t> bytes, std::string_view path) {
  // SVG is XML text, which sniffing would call "text/xml" and the engine
  // would then not draw as an image.
  if (!path.ends_with(".svg")) {
    if (auto sniffed = sniff_mime_type(bytes); sniffed && *sniffed != "text/plain") return *sniffed;
  }
  return mime_type_for_extension(path);
}

std::optional<std::vector<std::uint8_t>> decompress_asset(std::span<const std::uint8_t> stored) {
  std::unique_ptr<BrotliDecoderState, DecoderDeleter> decoder(BrotliDecoderCreateInstance(nullptr, nullptr, nullptr));
  if (!decoder) return std::nullopt;
  std::vector<std::uint8_t> out;
  std::array<std::uint8_t, 16 * 1024> chunk{};
  std::size_t available_in = stored.size();
  const std::uint8_t* next_in = stored.data();
  for (;;) {
    std::size_t available_out = chunk.size();
    std::uint8_t* next_out = chunk.data();
    const BrotliDecoderResult result =
        BrotliDecoderDecompressStream(decoder.get(), &available_in, &next_in, &available_out, &next_out, nullptr);
    out.insert(out.end(), chunk.data(), next_out);
    switch (result) {
      case BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT: continue;
      case BROTLI_DECODER_RESULT_SUCCESS:
        // Bytes after the end of the stream mean the entry is not what was stored.
        if (available_in != 0) return std::nullopt;
        return out;
      case BROTLI_DECODER_RESULT_NEEDS_MORE_INPUT:  // the whole entry was given: it is cut short
      case BROTLI_DECODER_RESULT_ERROR: return std::nullopt;
    }
    return std::nullopt;
  }
}

LocalOrigin::LocalOrigin(const core::AssetMap& assets, std::optional<std::string> content_security_policy,
                         std::ostream& diagnostics, LocalOriginForms forms)
    : assets_(assets),
      content_security_policy_(std::move(content_security_policy)),
      diagnostics_(diagnostics),
      forms_(std::move(forms)) {}

LocalOrigin::LocalOrigin(const core::AssetMap& assets, std::optional<std::string> content_security_policy)
    : LocalOrigin(assets, std::move(content_security_policy), std::cerr) {}

std::expected<AssetAnswer, WindowError> LocalOrigin::find_asset(std::string_view url) const {
  const std::string path = requested_path(url, forms_);

  // An entry whose bytes do not decode is no asset at all: it is passed
  // over exactly like a key that is not in the map.
  auto lookup = [this](const std::string& key) -> std::optional<std::vector<std::uint8_t>> {
    auto stored = assets_.find(key);
    if (!stored) return std::nullopt;
    return decompress_asset(*stored);
  };

  std::string key = asset_key(path);
  auto bytes = lookup(key);
  if (!bytes) {
    // One line per request, however many of the fallbacks are tried.
    const std::string shown = shown_path(path);
    diagnostics_ << ("Asset `" + shown + "` not found; fallback to " + shown + ".html\n") << std::flush;
    for (std::string candidate :
         {asset_key(path + ".html"), asset_key(path + "/index.html"), std::string("/index.html")}) {
      bytes = lookup(candidate);
      if (bytes) {
        key = std::move(candidate);
        break;
      }
    }
  }
  if (!bytes) return std::unexpected(WindowError::asset_not_found("asset not found: " + path));

  AssetAnswer answer;
  answer.mime_type = std::string(asset_mime_type(*bytes, path));
  answer.bytes = *std::move(bytes);
  // With a policy configured, a page is answered with the policy as its
  // header and its bytes as stored: no nonces or hashes are added, so the
  // policy applies to the page's inline content exactly as written.
  if (content_security_policy_ && key.ends_with(".html")) answer.content_security_policy = content_security_policy_;
  return answer;
}

std::expected<platform::LocalOriginResponse, WindowError> LocalOrigin::handle(std::string_view url,
                                                                              std::string_view window_origin) const {
  auto answer = find_asset(url);
  if (!answer) return std::unexpected(std::move(answer.error()));
  platform::LocalOriginResponse response;
  response.status = 200;
  response.headers.emplace_back("Access-Control-Allow-Origin", std::string(window_origin));
  response.headers.emplace_back("Content-Type", std::move(answer->mime_type));
  if (answer->content_security_policy) {
    response.headers.emplace_back("Content-Security-Policy", std::move(*answer->content_security_policy));
  }
  response.body = std::move(answer->bytes);
  return response;
}

}  // namespace tirvon::window
