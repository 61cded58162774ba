#include "net/body_length.hpp"

#include <limits>

namespace tirvon::net {

std::optional<std::uint64_t> announced_body_length(std::string_view method, const ResponseHead& head) {
  if (method == "HEAD" || head.status == 204 || head.status == 304) return std::nullopt;
  if (find_header(head.headers, "Transfer-Encoding")) return std::nullopt;
  const auto text = find_header(head.headers, "Content-Length");
  if (!text || text->empty()) return std::nullopt;
  std::uint64_t value = 0;
  for (const char c : *text) {
    if (c < '0' || c > '9') return std::nullopt;
    const auto digit = static_cast<std::uint64_t>(c - '0');
    if (value > (std::numeric_limits<std::uint64_t>::max() - digit) / 10) return std::nullopt;
    value = value * 10 + digit;
  }
  return value;
}

}  // namespace tirvon::net
