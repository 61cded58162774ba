/*
 * Draws the message key and the two global names from whatever RandomSource is passed in. The
 * first failed draw ends the work, so a caller never sees a partly filled RunValues.
 */
#include "app/run_values.hpp"

#include <array>

#include "core/os_random.hpp"
#include "core/uuid.hpp"
#include "core/z85.hpp"

namespace tirvon::app {

RandomSource os_random_source() {
  return [](std::span<std::uint8_t> out) { return core::os_random_fill(out); };
}

std::expected<RunValues, AppError> draw_run_values(const RandomSource& random) {
  RunValues values;
  std::array<std::uint8_t, 16> key{};
  const AppError key_failure{AppErrorKind::RandomSource, "failed to generate invoke key", {}, {}};
  if (!random(key)) return std::unexpected(key_failure);
  // Z85 writes 4 bytes as 5 characters and needs a length divisible by 4, which the 16-byte array
  // guarantees.
  auto key_text = core::z85_encode(key);
  if (!key_text) return std::unexpected(key_failure);
  values.message_key = *std::move(key_text);

  for (std::string* name : {&values.listeners_object_name, &values.dispatch_function_name}) {
    std::array<std::uint8_t, 16> bytes{};
    if (!random(bytes)) {
      return std::unexpected(AppError{AppErrorKind::RandomSource, "failed to generate event names", {}, {}});
    }
    *name = core::uuid_v4_from_bytes(bytes);
  }
  return values;
}

}  // namespace tirvon::app
