#include "core/names.hpp"

#include <cstdio>
#include <optional>

#include "core/regex.hpp"

namespace tirvon::core {
namespace {

// "Alphanumeric" is the Alphabetic property (letters, letter numbers and
// other alphabetic marks) plus the Number categories, taken from the
// regex engine's Unicode tables.
constexpr char name_characters[] = R"([\p{Alphabetic}\p{N}/:_-]*)";

const std::optional<Regex>& name_pattern() {
  // Compiled once; a compiled pattern is safe to share between threads.
  static const std::optional<Regex> pattern = []() -> std::optional<Regex> {
    auto compiled = Regex::compile(name_characters);
    if (!compiled) {
      // The pattern is fixed, so this only happens with a regex library
      // built without Unicode support; every name is then refused.
      std::fprintf(stderr, "name pattern failed to compile: %s\n", compiled.error().message.c_str());
      return std::nullopt;
    }
    return *std::move(compiled);
  }();
  return pattern;
}

}  // namespace

bool is_valid_name(std::string_view name) {
  const auto& pattern = name_pattern();
  // Invalid UTF-8 fails the match like any other non-match.
  return pattern && pattern->full_match(name);
}

}  // namespace tirvon::core
