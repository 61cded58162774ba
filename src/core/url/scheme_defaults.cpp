/*
 * Looks up a scheme in one constant table to tell whether it is special and which port it implies;
 * names must match exactly, so "HTTP" is not found.
 */
#include "core/url/scheme_defaults.hpp"

#include <array>
#include <utility>

namespace tirvon::core::url {

namespace {

struct SpecialScheme {
  std::string_view name;
  std::optional<std::uint16_t> port;
};

constexpr std::array<SpecialScheme, 6> special_schemes{{
    {"ftp", 21},
    {"file", std::nullopt},
    {"http", 80},
    {"https", 443},
    {"ws", 80},
    {"wss", 443},
}};

}  // namespace

bool is_special_scheme(std::string_view scheme) {
  for (const auto& s : special_schemes) {
    if (s.name == scheme) return true;
  }
  return false;
}

std::optional<std::uint16_t> default_port(std::string_view scheme) {
  for (const auto& s : special_schemes) {
    if (s.name == scheme) return s.port;
  }
  // An unknown scheme gives the same result as "file"; only is_special_scheme tells them apart.
  return std::nullopt;
}

}  // namespace tirvon::core::url
