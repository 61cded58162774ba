#pragma once

// IPv4 hosts. A domain whose last label looks numeric is read as an IPv4
// address with the lenient number forms that browsers accept: 1 to 4 parts,
// each decimal, octal ("0" prefix) or hex ("0x" prefix), the last part
// filling all remaining bytes ("127.1" is 127.0.0.1).

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

#include "core/error.hpp"

namespace tirvon::core::url {

class Ipv4Address {
 public:
  constexpr Ipv4Address() = default;
  explicit constexpr Ipv4Address(std::uint32_t value) : value_(value) {}

  [[nodiscard]] static std::expected<Ipv4Address, Error> parse(std::string_view input);

  // Whether the host parser must hand this ASCII domain to parse(): true when
  // the last non-empty label is all digits or a valid IPv4 number.
  [[nodiscard]] static bool ends_in_a_number(std::string_view domain);

  [[nodiscard]] constexpr std::uint32_t value() const { return value_; }
  [[nodiscard]] std::string serialize() const;

  friend constexpr bool operator==(Ipv4Address, Ipv4Address) = default;

 private:
  std::uint32_t value_ = 0;
};

}  // namespace tirvon::core::url
