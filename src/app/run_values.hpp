#pragma once
// Values drawn once per run, when the application object is made, and never
// changed: the bridge's message key and the names of two page globals.

#include <cstdint>
#include <expected>
#include <functional>
#include <span>
#include <string>

#include "app/app_error.hpp"
#include "core/error.hpp"

namespace tirvon::app {

// Fills the span with cryptographically random bytes.
using RandomSource = std::function<std::expected<void, core::Error>(std::span<std::uint8_t>)>;

// The operating system's source.
[[nodiscard]] RandomSource os_random_source();

struct RunValues {
  std::string message_key;             // Z85 text of 16 random bytes: 20 characters
  std::string listeners_object_name;   // a random UUID
  std::string dispatch_function_name;  // another random UUID
};

// Fails with "failed to generate invoke key" when the key cannot be drawn.
[[nodiscard]] std::expected<RunValues, AppError> draw_run_values(const RandomSource& random);

}  // namespace tirvon::app
