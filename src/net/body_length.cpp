/*
 * Works out how many body bytes a response head promises; every case without a usable length gives
 * the same empty result, distinct from a length of zero.
 */
#include "net/body_length.hpp"

#include <limits>

namespace tirvon::net {

std::optional<std::uint64_t> parse_content_length(std::string_view value) {
  if (value.starts_with('+')) value.remove_prefix(1);
  if (value.empty()) return std::nullopt;
  std::uint64_t number = 0;
  for (const char c : value) {
    if (c < '0' || c > '9') return std::nullopt;
    const auto digit = static_cast<std::uint64_t>(c - '0');
    // Tested before multiplying, because unsigned overflow would wrap silently:
    // 18446744073709551615 passes, one more fails.
    if (number > (std::numeric_limits<std::uint64_t>::max() - digit) / 10) return std::nullopt;
    number = number * 10 + digit;
  }
  return number;
}

std::optional<std::uint64_t> announced_body_length(std::string_view method, const ResponseHead& head) {
  if (method == "HEAD" || head.status == 204 || head.status == 304) return std::nullopt;
  // Transfer-Encoding overrides Content-Length by its mere presence, whatever its value.
  if (find_header(head.headers, "Transfer-Encoding")) return std::nullopt;
  const auto text = find_header(head.headers, "Content-Length");
  return text ? parse_content_length(*text) : std::nullopt;
}

}  // namespace tirvon::net
