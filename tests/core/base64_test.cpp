#include "core/base64.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tirvon::core {
namespace {

// The error text, or a marker when the call unexpectedly succeeded, so a
// wrong success fails the comparison instead of reading an absent error.
template <typename T>
std::string error_of(const std::expected<T, Error>& result) {
  return result ? std::string("<succeeded>") : result.error().message;
}

std::vector<std::uint8_t> bytes_of(std::string_view s) { return {s.begin(), s.end()}; }

TEST(Base64, Rfc4648Vectors) {
  const std::pair<const char*, const char*> vectors[] = {
      {"", ""},
      {"f", "Zg=="},
      {"fo", "Zm8="},
      {"foo", "Zm9v"},
      {"foob", "Zm9vYg=="},
      {"fooba", "Zm9vYmE="},
      {"foobar", "Zm9vYmFy"},
  };
  for (const auto& [plain, encoded] : vectors) {
    EXPECT_EQ(base64_encode(bytes_of(plain)), encoded);
    const auto decoded = base64_decode_strict(encoded);
    ASSERT_TRUE(decoded.has_value()) << encoded << ": " << decoded.error().message;
    EXPECT_EQ(*decoded, bytes_of(plain)) << encoded;
  }
}

TEST(Base64, RoundTripsEveryByteValueAtEveryTailLength) {
  std::vector<std::uint8_t> all;
  for (int i = 0; i < 256; ++i) all.push_back(static_cast<std::uint8_t>(i));
  for (std::size_t len = 250; len <= all.size(); ++len) {
    const std::vector<std::uint8_t> input(all.begin(), all.begin() + static_cast<std::ptrdiff_t>(len));
    const std::string encoded = base64_encode(input);
    EXPECT_EQ(encoded.size() % 4, 0u);
    const auto decoded = base64_decode_strict(encoded);
    ASSERT_TRUE(decoded.has_value()) << len << ": " << decoded.error().message;
    EXPECT_EQ(*decoded, input) << len;
  }
}

struct Case {
  std::string_view text;
  const char* message;
};

TEST(Base64, StrictDecodingErrors) {
  const Case cases[] = {
      // Bytes outside the alphabet, reported where they stand.
      {"Zm9v YmFy", "Invalid symbol 32, offset 4."},
      {"Zm9vYmFy\n", "Invalid symbol 10, offset 8."},
      {"Zm9v\r\nYmFy", "Invalid symbol 13, offset 4."},
      {"Zm9v-_==", "Invalid symbol 45, offset 4."},  // URL-safe alphabet
      {"Zm9v\xC3\xA9", "Invalid symbol 195, offset 4."},
      {std::string_view("Zm\0v", 4), "Invalid symbol 0, offset 2."},
      // "=" anywhere but the last two places, reported at the first "=".
      {"Z=9v", "Invalid symbol 61, offset 1."},
      {"Zg==Zg==", "Invalid symbol 61, offset 2."},
      {"Zg=A", "Invalid symbol 61, offset 2."},
      {"Zm9v=Zm9", "Invalid symbol 61, offset 4."},
      {"QQ===", "Invalid symbol 61, offset 2."},
      {"Zm9vY===", "Invalid symbol 61, offset 5."},
      {"====", "Invalid symbol 61, offset 0."},
      // A lone symbol in the last group encodes no whole byte.
      {"Q", "Invalid input length: 1"},
      {"Zm9vY", "Invalid input length: 5"},
      {"Zm9vY==", "Invalid input length: 5"},
      // Padding missing, short, or where none belongs.
      {"QQ", "Invalid padding"},
      {"QQ=", "Invalid padding"},
      {"Zm8", "Invalid padding"},
      {"Zm8==", "Invalid padding"},
      {"Zm9v=", "Invalid padding"},
      {"Zm9v==", "Invalid padding"},
      {"=", "Invalid padding"},
      // Non-zero bits that decoding would throw away.
      {"Zh==", "Invalid last symbol 104, offset 1."},
      {"Zk==", "Invalid last symbol 107, offset 1."},  // only bit 2 set
      {"Zm9=", "Invalid last symbol 57, offset 2."},
      {"Zm9vYmF=", "Invalid last symbol 70, offset 6."},
      {"Zm9vY/==", "Invalid last symbol 47, offset 5."},
  };
  for (const auto& c : cases) {
    const auto decoded = base64_decode_strict(c.text);
    ASSERT_FALSE(decoded.has_value()) << c.text;
    EXPECT_EQ(decoded.error().message, c.message) << c.text;
    EXPECT_EQ(decoded.error().kind, ErrorKind::Malformed) << c.text;
  }
}

TEST(Base64, EarliestFaultWins) {
  // A bad byte before the padding check and a length fault before a padding fault.
  EXPECT_EQ(error_of(base64_decode_strict("Q Q=")), "Invalid symbol 32, offset 1.");
  EXPECT_EQ(error_of(base64_decode_strict("Zg==Z g")), "Invalid symbol 61, offset 2.");
  EXPECT_EQ(error_of(base64_decode_strict("Zm9vQ=")), "Invalid input length: 5");
  // Padding is checked before the leftover bits of the last symbol.
  EXPECT_EQ(error_of(base64_decode_strict("Zh=")), "Invalid padding");
}

TEST(Base64, EmptyInputDecodesToNothing) {
  const auto decoded = base64_decode_strict("");
  ASSERT_TRUE(decoded.has_value());
  EXPECT_TRUE(decoded->empty());
}

}  // namespace
}  // namespace tirvon::core
