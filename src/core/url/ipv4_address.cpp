#include "core/url/ipv4_address.hpp"

#include "core/url/code_points.hpp"

#include <optional>
#include <vector>

namespace tirvon::core::url {

namespace {

// Anything above this is out of range for every position, so larger values
// are clamped here instead of overflowing on absurdly long digit strings.
constexpr std::uint64_t saturated = std::uint64_t{1} << 40;

// The IPv4 number parser, for one part of an IPv4 address: "" fails, "0x"
// alone is 0, a leading "0" switches to octal. Signalling the non-decimal
// forms is only a validation error, which this parser does not report, so
// step 2's flag and the tuple's second half are left out.
std::optional<std::uint64_t> parse_ipv4_number(std::string_view input) {
  if (input.empty()) return std::nullopt;                                              // 1
  unsigned radix = 10;                                                                 // 3
  if (input.size() >= 2 && input[0] == '0' && (input[1] == 'x' || input[1] == 'X')) {  // 4
    input.remove_prefix(2);
    radix = 16;
  } else if (input.size() >= 2 && input[0] == '0') {  // 5
    input.remove_prefix(1);
    radix = 8;
  }
  if (input.empty()) return 0;  // 6
  // 7 and 8 in one pass: each digit is checked against the radix as it is
  // added to the value.
  std::uint64_t value = 0;
  for (char ch : input) {
    const auto c = static_cast<unsigned char>(ch);
    unsigned digit = 0;
    if (radix == 16 && is_ascii_hex_digit(c)) {
      digit = hex_digit_value(c);
    } else if (is_ascii_digit(c) && static_cast<unsigned>(c - '0') < radix) {
      digit = static_cast<unsigned>(c - '0');
    } else {
      return std::nullopt;
    }
    value = value * radix + digit;
    if (value > saturated) value = saturated;
  }
  return value;  // 9
}

std::vector<std::string_view> strictly_split_on_dots(std::string_view input) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  for (;;) {
    const auto dot = input.find('.', start);
    if (dot == std::string_view::npos) {
      parts.push_back(input.substr(start));
      return parts;
    }
    parts.push_back(input.substr(start, dot - start));
    start = dot + 1;
  }
}

}  // namespace

// Step numbers in this file are the URL Standard's, as in url_parser.hpp.

bool Ipv4Address::ends_in_a_number(std::string_view domain) {
  // ends in a number checker
  auto parts = strictly_split_on_dots(domain);  // 1
  if (parts.back().empty()) {                   // 2
    if (parts.size() == 1) return false;        // 2.1
    parts.pop_back();                           // 2.2
  }
  const std::string_view last = parts.back();                                                        // 3
  if (!last.empty() && last.find_first_not_of("0123456789") == std::string_view::npos) return true;  // 4
  return parse_ipv4_number(last).has_value();                                                        // 5 and 6
}

std::expected<Ipv4Address, Error> Ipv4Address::parse(std::string_view input) {
  // IPv4 parser
  const auto failure = std::unexpected(Error::malformed("invalid URL: invalid IPv4 address"));
  auto parts = strictly_split_on_dots(input);  // 1
  // 2.2: a single trailing dot is tolerated ("1.2.3.4." is the same address).
  if (parts.back().empty() && parts.size() > 1) parts.pop_back();
  if (parts.size() > 4) return failure;           // 3
  std::vector<std::uint64_t> numbers;             // 4
  for (std::string_view part : parts) {           // 5
    const auto number = parse_ipv4_number(part);  // 5.1
    if (!number) return failure;                  // 5.2
    numbers.push_back(*number);                   // 5.4
  }
  for (std::size_t i = 0; i + 1 < numbers.size(); ++i) {  // 7
    if (numbers[i] > 255) return failure;
  }
  // 8: the last part covers the bytes that the earlier parts left over.
  const unsigned spare_bytes = static_cast<unsigned>(5 - numbers.size());
  if (numbers.back() >= (std::uint64_t{1} << (8 * spare_bytes))) return failure;
  // 9; for 10, the loop below stops short of the last number instead of
  // removing it.
  std::uint64_t ipv4 = numbers.back();
  for (std::size_t i = 0; i + 1 < numbers.size(); ++i) {  // 12, with i as 11's counter
    ipv4 += numbers[i] << (8 * (3 - i));                  // 12.1
  }
  return Ipv4Address(static_cast<std::uint32_t>(ipv4));  // 13
}

std::string Ipv4Address::serialize() const {
  // IPv4 serializer
  std::string out;  // 1
  // 3, writing the high byte first instead of prepending the low one.
  for (int shift = 24; shift >= 0; shift -= 8) {
    out += std::to_string((value_ >> shift) & 0xFF);
    if (shift != 0) out.push_back('.');
  }
  return out;  // 4
}

}  // namespace tirvon::core::url
