/*
 * Turns a Url's stored components back into text and hands parsing to BasicParser. The parser
 * percent-encodes credentials, path, query and fragment as it stores them, so the code here only
 * joins them with delimiters. serialize() takes its path from pathname(), but adds query and
 * fragment itself because search() and hash() drop empty ones.
 */
#include "core/url/url.hpp"

#include "core/url/origin.hpp"
#include "core/url/scheme_defaults.hpp"
#include "core/url/url_parser.hpp"

namespace tirvon::core {

std::expected<Url, Error> Url::parse(std::string_view input, const Url* base) {
  // The result copies what it takes from base, so base need only live through this call.
  return url::BasicParser::parse(input, base);
}

// Step numbers in this file are the URL Standard's, as in url_parser.hpp.

std::string Url::serialize(bool exclude_fragment) const {
  // URL serializer
  std::string out = scheme_ + ":";                     // 1
  // Tests presence, not emptiness: a file URL parsed without a host name holds a default Host and
  // still gets its "//".
  if (host_) {                                         // 2
    out += "//";                                       // 2.1
    if (includes_credentials()) {                      // 2.2
      out += username_;                                // 2.2.1
      if (!password_.empty()) out += ":" + password_;  // 2.2.2
      out += "@";                                      // 2.2.3
    }
    out += host_->serialize();                       // 2.3
    if (port_) out += ":" + std::to_string(*port_);  // 2.4
  }
  // 3: without this, a path starting with an empty segment ("web+demo:/.//p")
  // would serialise as "web+demo://p" and read back with "p" as its host.
  if (!host_ && !has_opaque_path()) {
    const auto& segments = std::get<std::vector<std::string>>(path_);
    // For that example the segments are "" and "p". A lone empty segment is just "/", which cannot
    // be mistaken for a host.
    if (segments.size() > 1 && segments.front().empty()) out += "/.";
  }
  out += pathname();                                            // 4
  if (query_) out += "?" + *query_;                             // 5
  if (!exclude_fragment && fragment_) out += "#" + *fragment_;  // 6
  return out;                                                   // 7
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
  // URL path serializer
  if (const auto* opaque = std::get_if<std::string>(&path_)) return *opaque;  // 1
  std::string out;                                                            // 2
  // No segments give "", one empty segment gives "/".
  for (const auto& segment : std::get<std::vector<std::string>>(path_)) {     // 3
    out += "/";
    out += segment;
  }
  return out;  // 4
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
  // A reference is returned, so the opaque case needs an object that outlives the call.
  static const std::vector<std::string> none;
  const auto* segments = std::get_if<std::vector<std::string>>(&path_);
  return segments ? *segments : none;
}

}  // namespace tirvon::core
