/*
 * Writes a Url back out from the components that BasicParser stored, whole or one getter at a
 * time. The components are joined as they stand, with no escaping here. The path is either a list
 * of segments or one opaque string, and pathname() hides that difference from serialize().
 */
#include "core/url/url.hpp"

#include "core/url/origin.hpp"
#include "core/url/scheme_defaults.hpp"
#include "core/url/url_parser.hpp"

namespace tirvon::core {

std::expected<Url, std::string> Url::parse(std::string_view input, const Url* base) {
  return url::BasicParser::parse(input, base);
}

std::string Url::serialize(bool exclude_fragment) const {
  std::string out = scheme_ + ":";
  if (host_) {
    out += "//";
    if (includes_credentials()) {
      out += username_;
      // A password without a user name still gets its colon, as in ":pw@".
      if (!password_.empty()) out += ":" + password_;
      out += "@";
    }
    out += host_->serialize();
    if (port_) out += ":" + std::to_string(*port_);
  }
  // Without this, a path starting with an empty segment ("web+demo:/.//p")
  // would serialise as "web+demo://p" and read back with "p" as its host.
  if (!host_ && !has_opaque_path()) {
    const auto& segments = std::get<std::vector<std::string>>(path_);
    // A single empty segment is just "/" and needs no guard. The added "/." appears only here and
    // not in pathname().
    if (segments.size() > 1 && segments.front().empty()) out += "/.";
  }
  out += pathname();
  // A query that is present but empty still writes its "?", whereas search() returns "" for it;
  // fragments and hash() differ likewise.
  if (query_) out += "?" + *query_;
  if (!exclude_fragment && fragment_) out += "#" + *fragment_;
  return out;
}

std::string Url::origin() const { return url::Origin::of(*this).serialize(); }

std::string Url::host() const {
  if (!host_) return {};
  if (!port_) return host_->serialize();
  return host_->serialize() + ":" + std::to_string(*port_);
}

std::string Url::hostname() const { return host_ ? host_->serialize() : std::string(); }

std::string Url::port() const { return port_ ? std::to_string(*port_) : std::string(); }

std::string Url::pathname() const {
  // An opaque path has no slash added: "mailto:x" gives "x".
  if (const auto* opaque = std::get_if<std::string>(&path_)) return *opaque;
  std::string out;
  for (const auto& segment : std::get<std::vector<std::string>>(path_)) {
    // The slash goes before each segment, so "a" followed by an empty segment gives "/a/", and no
    // segments give "".
    out += "/";
    out += segment;
  }
  return out;
}

std::string Url::search() const {
  if (!query_ || query_->empty()) return {};
  return "?" + *query_;
}

std::string Url::hash() const {
  if (!fragment_ || fragment_->empty()) return {};
  return "#" + *fragment_;
}

bool Url::is_special() const { return url::is_special_scheme(scheme_); }

const std::vector<std::string>& Url::path_segments() const {
  // The static empty list gives the returned reference something to point to when the path is
  // opaque.
  static const std::vector<std::string> kNone;
  const auto* segments = std::get_if<std::vector<std::string>>(&path_);
  return segments ? *segments : kNone;
}

} // namespace tirvon::core
