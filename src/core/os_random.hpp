#pragma once

#include <cstdint>
#include <expected>
#include <span>
#include <string>

#include "core/error.hpp"

namespace tirvon::core {

// Fills `out` from the operating system's cryptographic random source. Used
// for the bridge's per-run secrets and for UUIDs; there is no fallback to a
// weaker generator: a failure is reported (System) and the caller decides.
[[nodiscard]] std::expected<void, Error> os_random_fill(std::span<std::uint8_t> out);

}  // namespace tirvon::core
