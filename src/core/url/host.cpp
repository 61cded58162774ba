#include "core/url/host.hpp"

#include "core/url/code_points.hpp"
#include "core/url/domain_to_ascii.hpp"
#include "core/url/percent_encoding.hpp"

namespace tirvon::core::url {

// Step numbers in this file are the URL Standard's, as in url_parser.hpp.

std::expected<Host, Error> Host::parse(std::string_view input, bool is_opaque) {
  // host parser
  if (input.starts_with('[')) {  // 1
    // 1.1
    if (!input.ends_with(']') || input.size() < 2) {
      return std::unexpected(Error::malformed("invalid URL: invalid IPv6 address"));
    }
    // 1.2
    auto address = Ipv6Address::parse(input.substr(1, input.size() - 2));
    if (!address) return std::unexpected(address.error());
    return Host(*address);
  }
  if (is_opaque) return parse_opaque(input);  // 2
  // 3, as a failure rather than an assertion: the URL parser never asks for
  // an empty special host, but a caller might.
  if (input.empty()) return std::unexpected(Error::malformed("invalid URL: empty host"));

  // 4: percent-escapes in a domain are decoded first, so "%41.com" and
  // "a.com" name the same host; bytes that are not UTF-8 become U+FFFD and
  // fail below.
  const std::u32string domain = decode_utf8(percent_decode(input));
  auto ascii_domain = domain_to_ascii(domain);                      // 5
  if (!ascii_domain) return std::unexpected(ascii_domain.error());  // 6

  if (Ipv4Address::ends_in_a_number(*ascii_domain)) {  // 7
    auto address = Ipv4Address::parse(*ascii_domain);
    if (!address) return std::unexpected(address.error());
    return Host(*address);
  }
  return Host(Domain{std::move(*ascii_domain)});  // 8
}

std::expected<Host, Error> Host::parse_opaque(std::string_view input) {
  // opaque-host parser
  for (char c : input) {  // 1
    if (is_forbidden_host_code_point(static_cast<unsigned char>(c))) {
      return std::unexpected(Error::malformed("invalid URL: invalid host character"));
    }
  }
  // 4; an empty input gives the empty host, which has a form of its own here.
  if (input.empty()) return Host(Empty{});
  return Host(Opaque{utf8_percent_encode(input, PercentEncodeSet::C0Control)});
}

std::string Host::serialize() const {
  // host serializer, one step per form of host: 1 and 2 for the addresses,
  // 3 for the rest.
  struct Serializer {
    std::string operator()(const Domain& d) const { return d.name; }
    std::string operator()(const Ipv4Address& a) const { return a.serialize(); }
    std::string operator()(const Ipv6Address& a) const { return "[" + a.serialize() + "]"; }
    std::string operator()(const Opaque& o) const { return o.text; }
    std::string operator()(const Empty&) const { return {}; }
  };
  return std::visit(Serializer{}, value_);
}

}  // namespace tirvon::core::url
