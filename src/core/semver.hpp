#pragma once

#include <compare>
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

#include "core/error.hpp"

namespace tirvon::core {

// A Semantic Versioning 2.0.0 version. The pre-release and build parts are
// kept as their dot-joined text; the parser has already checked each
// identifier, so comparisons can split them again without re-validating.
struct SemVer {
  std::uint64_t major = 0;
  std::uint64_t minor = 0;
  std::uint64_t patch = 0;
  std::string pre;    // pre-release identifiers joined by ".", empty = none
  std::string build;  // build identifiers joined by ".", empty = none

  // Strict parse: no leading "v", no surrounding whitespace, numbers without
  // leading zeros that fit 64 bits. Stripping a "v" prefix is the caller's
  // business (the release manifest allows it, version text elsewhere does not).
  [[nodiscard]] static std::expected<SemVer, Error> parse(std::string_view text);

  // Normal form: MAJOR.MINOR.PATCH[-pre][+build].
  [[nodiscard]] std::string to_string() const;

  friend bool operator==(const SemVer&, const SemVer&) = default;
};

// Ordering used to decide whether an offered release replaces the installed
// one. It is Semantic Versioning precedence with the build part as a final
// tie-break: no build part < some; digit-only identifiers by numeric value
// (leading zeros ignored; on equal value fewer leading zeros is lower);
// digit-only < other identifiers; others in ASCII order; with all shared
// identifiers equal, more identifiers is greater. The tie-break lets a
// rebuild such as 1.0.3+7 replace 1.0.3.
[[nodiscard]] std::strong_ordering compare_for_update(const SemVer& a, const SemVer& b);

// True only when `offered` is strictly greater, so an equal or older release
// is never offered (no downgrades).
[[nodiscard]] bool is_newer(const SemVer& offered, const SemVer& installed);

}  // namespace tirvon::core
