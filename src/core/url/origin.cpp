#include "core/url/origin.hpp"

#include "core/url/url.hpp"

namespace tirvon::core::url {

Origin Origin::tuple(std::string scheme, Host host, std::optional<std::uint16_t> port) {
  Origin origin;
  origin.tuple_ = Tuple{std::move(scheme), std::move(host), port};
  return origin;
}

// The origin of a URL, switching on its scheme; step numbers are the URL
// Standard's, as in url_parser.hpp.
Origin Origin::of(const Url& url) {
  const std::string& scheme = url.scheme();
  if (scheme == "blob") {
    // A blob URL carries the URL of its creator in its path; only a web
    // origin found there is inherited. There is no blob URL entry, so 1
    // never applies.
    const auto inner = Url::parse(url.pathname());  // 2
    // 3 and 4 in one test. A "file" pathURL is left out of 4: its origin
    // is opaque either way, as 5 gives.
    if (inner && (inner->scheme() == "http" || inner->scheme() == "https")) return of(*inner);
    return opaque();  // 5
  }
  if (scheme == "ftp" || scheme == "http" || scheme == "https" || scheme == "ws" || scheme == "wss") {
    return tuple(scheme, url.host_record().value_or(Host()), url.port_number());
  }
  // "file" is left to the implementation, and opaque, as for other schemes.
  return opaque();
}

std::string Origin::serialize() const {
  if (!tuple_) return "null";
  std::string out = tuple_->scheme + "://" + tuple_->host.serialize();
  if (tuple_->port) out += ":" + std::to_string(*tuple_->port);
  return out;
}

bool Origin::is_same_origin(const Origin& other) const {
  // Comparing the optionals directly would make two opaque origins equal, as both are empty.
  return tuple_.has_value() && other.tuple_.has_value() && *tuple_ == *other.tuple_;
}

}  // namespace tirvon::core::url
