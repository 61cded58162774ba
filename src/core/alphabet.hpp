#pragma once
// The reverse of a text encoding's alphabet, made at compile time: each
// byte's place in the alphabet, or `not_in_alphabet`.

#include <array>
#include <cstddef>
#include <cstdint>

namespace tirvon::core {

inline constexpr std::uint8_t not_in_alphabet = 0xFF;

// `alphabet` is a string literal of at most 255 symbols.
template <std::size_t Size>
[[nodiscard]] constexpr std::array<std::uint8_t, 256> alphabet_places(const char (&alphabet)[Size]) {
  static_assert(Size - 1 < not_in_alphabet, "the alphabet's places must fit below the marker");
  std::array<std::uint8_t, 256> places{};
  for (auto& entry : places) entry = not_in_alphabet;
  for (std::size_t i = 0; i + 1 < Size; ++i)
    places[static_cast<unsigned char>(alphabet[i])] = static_cast<std::uint8_t>(i);
  return places;
}

}  // namespace tirvon::core
