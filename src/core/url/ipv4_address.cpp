#include "core/url/ipv4_address.hpp"

#include "core/url/code_points.hpp"

#include <optional>
#include <vector>

namespace tirvon::core::url {

namespace {

// Anything above this is out of range for every position, so larger values
// are clamped here instead of overflowing on absurdly long digit strings.
constexpr std::uint64_t kSaturated = std::uint64_t{1} << 40;

// One part of an IPv4 address: "" fails, "0x" alone is 0, a leading "0"
// switches to octal. Signalling the non-decimal forms is only a validation
// error, which this parser does not report.
std::optional<std::uint64_t> parse_ipv4_number(std::string_view input) {
  if (input.empty()) return std::nullopt;
  unsigned radix = 10;
  if (input.size() >= 2 && input[0] == '0' && (input[1] == 'x' || input[1] == 'X')) {
    input.remove_prefix(2);
    radix = 16;
  } else if (input.size() >= 2 && input[0] == '0') {
    input.remove_prefix(1);
    radix = 8;
  }
  if (input.empty()) return 0;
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
    if (value > kSaturated) value = kSaturated;
  }
  return value;
}

std::vector<std::string_view> split_on_dots(std::string_view input) {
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

} // namespace

bool Ipv4Address::ends_in_a_number(std::string_view domain) {
  auto parts = split_on_dots(domain);
  if (parts.back().empty()) {
    if (parts.size() == 1) return false;
    parts.pop_back();
  }
  const std::string_view last = parts.back();
  if (!last.empty() && last.find_first_not_of("0123456789") == std::string_view::npos) return true;
  return parse_ipv4_number(last).has_value();
}

std::expected<Ipv4Address, std::string> Ipv4Address::parse(std::string_view input) {
  const auto failure = std::unexpected(std::string("invalid URL: invalid IPv4 address"));
  auto parts = split_on_dots(input);
  // A single trailing dot is tolerated ("1.2.3.4." is the same address).
  if (parts.back().empty() && parts.size() > 1) parts.pop_back();
  if (parts.size() > 4) return failure;
  std::vector<std::uint64_t> numbers;
  for (std::string_view part : parts) {
    const auto number = parse_ipv4_number(part);
    if (!number) return failure;
    numbers.push_back(*number);
  }
  for (std::size_t i = 0; i + 1 < numbers.size(); ++i) {
    if (numbers[i] > 255) return failure;
  }
  // The last part covers the bytes that the earlier parts left over.
  const unsigned spare_bytes = static_cast<unsigned>(5 - numbers.size());
  if (numbers.back() >= (std::uint64_t{1} << (8 * spare_bytes))) return failure;
  std::uint64_t address = numbers.back();
  for (std::size_t i = 0; i + 1 < numbers.size(); ++i) {
    address += numbers[i] << (8 * (3 - i));
  }
  return Ipv4Address(static_cast<std::uint32_t>(address));
}

std::string Ipv4Address::serialize() const {
  std::string out;
  for (int shift = 24; shift >= 0; shift -= 8) {
    out += std::to_string((value_ >> shift) & 0xFF);
    if (shift != 0) out.push_back('.');
  }
  return out;
}

} // namespace tirvon::core::url
