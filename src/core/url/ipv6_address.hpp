#pragma once

// IPv6 hosts, written between brackets in a URL: eight 16-bit pieces, one
// "::" compression, an optional dotted IPv4 tail. Serialisation is the
// canonical form: lowercase hex, no leading zeros, the first longest run of
// two or more zero pieces compressed.

#include <array>
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

#include "core/error.hpp"

namespace tirvon::core::url {

class Ipv6Address {
 public:
  using Pieces = std::array<std::uint16_t, 8>;

  constexpr Ipv6Address() = default;
  explicit constexpr Ipv6Address(const Pieces& pieces) : pieces_(pieces) {}

  // Input is the text between the brackets.
  [[nodiscard]] static std::expected<Ipv6Address, Error> parse(std::string_view input);

  [[nodiscard]] constexpr const Pieces& pieces() const { return pieces_; }
  // Without the brackets.
  [[nodiscard]] std::string serialize() const;

  friend constexpr bool operator==(const Ipv6Address&, const Ipv6Address&) = default;

 private:
  Pieces pieces_{};
};

}  // namespace tirvon::core::url
