#include "core/url/host.hpp"

#include "core/url/code_points.hpp"
#include "core/url/domain_to_ascii.hpp"
#include "core/url/percent_encoding.hpp"

namespace tirvon::core::url {

std::expected<Host, std::string> Host::parse(std::string_view input, bool is_opaque) {
  if (input.starts_with('[')) {
    if (!input.ends_with(']') || input.size() < 2) {
      return std::unexpected(std::string("invalid URL: invalid IPv6 address"));
    }
    auto address = Ipv6Address::parse(input.substr(1, input.size() - 2));
    if (!address) return std::unexpected(address.error());
    return Host(*address);
  }
  if (is_opaque) return parse_opaque(input);
  // The URL parser never asks for an empty special host, but a caller might.
  if (input.empty()) return std::unexpected(std::string("invalid URL: empty host"));

  // Percent-escapes in a domain are decoded first, so "%41.com" and "a.com"
  // name the same host; bytes that are not UTF-8 become U+FFFD and fail below.
  const std::u32string domain = decode_utf8(percent_decode(input));
  auto ascii_domain = domain_to_ascii(domain);
  if (!ascii_domain) return std::unexpected(ascii_domain.error());

  if (Ipv4Address::ends_in_a_number(*ascii_domain)) {
    auto address = Ipv4Address::parse(*ascii_domain);
    if (!address) return std::unexpected(address.error());
    return Host(*address);
  }
  return Host(Domain{std::move(*ascii_domain)});
}

std::expected<Host, std::string> Host::parse_opaque(std::string_view input) {
  for (char c : input) {
    if (is_forbidden_host_code_point(static_cast<unsigned char>(c))) {
      return std::unexpected(std::string("invalid URL: invalid host character"));
    }
  }
  if (input.empty()) return Host(Empty{});
  return Host(Opaque{utf8_percent_encode(input, PercentEncodeSet::C0Control)});
}

std::string Host::serialize() const {
  struct Serializer {
    std::string operator()(const Domain& d) const { return d.name; }
    std::string operator()(const Ipv4Address& a) const { return a.serialize(); }
    std::string operator()(const Ipv6Address& a) const { return "[" + a.serialize() + "]"; }
    std::string operator()(const Opaque& o) const { return o.text; }
    std::string operator()(const Empty&) const { return {}; }
  };
  return std::visit(Serializer{}, value_);
}

} // namespace tirvon::core::url
