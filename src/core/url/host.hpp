#pragma once

// The host of a URL in one of its five forms, the host parser that produces
// it and the host serialiser.

#include "core/url/ipv4_address.hpp"
#include "core/url/ipv6_address.hpp"

#include <expected>
#include <string>
#include <string_view>
#include <variant>

#include "core/error.hpp"

namespace tirvon::core::url {

class Host {
 public:
  // An ASCII name after domain-to-ASCII, as special schemes use.
  struct Domain {
    std::string name;
    friend bool operator==(const Domain&, const Domain&) = default;
  };
  // Percent-encoded text kept as written, as non-special schemes use.
  struct Opaque {
    std::string text;
    friend bool operator==(const Opaque&, const Opaque&) = default;
  };
  // "file:///x" and "sc:///x" have a host, and it is empty.
  struct Empty {
    friend bool operator==(const Empty&, const Empty&) = default;
  };
  using Value = std::variant<Domain, Ipv4Address, Ipv6Address, Opaque, Empty>;

  Host() : value_(Empty{}) {}
  explicit Host(Value value) : value_(std::move(value)) {}

  // The host parser. Input is UTF-8 as it appeared between the authority's
  // delimiters; is_opaque is true for hosts of non-special schemes.
  [[nodiscard]] static std::expected<Host, Error> parse(std::string_view input, bool is_opaque);

  [[nodiscard]] const Value& value() const { return value_; }
  [[nodiscard]] bool is_empty() const { return std::holds_alternative<Empty>(value_); }
  [[nodiscard]] bool is_domain() const { return std::holds_alternative<Domain>(value_); }

  // IPv6 addresses come back in brackets, as they appear in a URL.
  [[nodiscard]] std::string serialize() const;

  friend bool operator==(const Host&, const Host&) = default;

 private:
  [[nodiscard]] static std::expected<Host, Error> parse_opaque(std::string_view input);

  Value value_;
};

}  // namespace tirvon::core::url
