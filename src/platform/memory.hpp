#pragma once

// Address space that is reserved first and backed by memory piece by piece
// later. A buffer that must grow to a size nobody announces can then stay
// in one place: it reserves far more address space than it will need,
// which costs no memory, and commits pages only as its bytes arrive, so it
// never copies what it already holds.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <string>

#include "platform/platform_error.hpp"

namespace tirvon::platform {

// The unit in which address space is reserved and committed; sizes and
// offsets passed below are multiples of it.
[[nodiscard]] std::size_t memory_page_size();

// Reserves `bytes` of address space that no access may touch yet. Errors
// here are Memory errors with the system's text.
[[nodiscard]] std::expected<std::uint8_t*, PlatformError> reserve_address_space(std::size_t bytes);

// Makes `bytes` from `at`, inside a reservation, readable and writable.
// Pages read as zero until written and take memory only once touched.
[[nodiscard]] std::expected<void, PlatformError> commit_memory(std::uint8_t* at, std::size_t bytes);

// Gives a whole reservation back to the system, committed pages included.
void release_address_space(std::uint8_t* base, std::size_t bytes);

}  // namespace tirvon::platform
