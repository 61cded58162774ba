/*
 * Fills the span piece by piece from the random generator Windows prefers, and gives up at the
 * first failing call; an empty span succeeds without a call.
 */
#include "core/os_random.hpp"

#include <windows.h>
#include <bcrypt.h>

#include <algorithm>
#include <limits>

namespace tirvon::core {

std::expected<void, Error> os_random_fill(std::span<std::uint8_t> out) {
  // The byte count is a ULONG, so very large spans go in pieces.
  constexpr std::size_t max_chunk = std::numeric_limits<ULONG>::max();
  std::size_t filled = 0;
  while (filled < out.size()) {
    const std::size_t chunk = std::min(out.size() - filled, max_chunk);
    const NTSTATUS status = ::BCryptGenRandom(nullptr, reinterpret_cast<PUCHAR>(out.data() + filled),
                                              static_cast<ULONG>(chunk), BCRYPT_USE_SYSTEM_PREFERRED_RNG);
    // An NTSTATUS with its top bit set is an error, which as a signed number is negative.
    if (status < 0) {
      static constexpr char hex[] = "0123456789ABCDEF";
      std::string code = "0x";
      const auto value = static_cast<std::uint32_t>(status);
      // Eight hex digits, highest first, from the unsigned copy so that the shifts bring in zeros.
      for (int shift = 28; shift >= 0; shift -= 4) code += hex[(value >> shift) & 0xF];
      return std::unexpected(Error::system("BCryptGenRandom failed with status " + code));
    }
    filled += chunk;
  }
  return {};
}

}  // namespace tirvon::core
