#include "core/os_random.hpp"
#include "core/uuid.hpp"
#include "core/z85.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <set>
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

constexpr std::string_view z85_alphabet =
    "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ.-:+=^!/*?&<>()[]{}@%$#";

TEST(Z85, ReferenceVector) {
  const std::vector<std::uint8_t> bytes{0x86, 0x4F, 0xD2, 0x6F, 0xB5, 0x59, 0xF7, 0x5B};
  const auto encoded = z85_encode(bytes);
  ASSERT_TRUE(encoded.has_value()) << encoded.error().message;
  EXPECT_EQ(*encoded, "HelloWorld");
  const auto decoded = z85_decode("HelloWorld");
  ASSERT_TRUE(decoded.has_value()) << decoded.error().message;
  EXPECT_EQ(*decoded, bytes);
}

TEST(Z85, ExtremeGroupsRoundTrip) {
  const std::vector<std::uint8_t> bytes{0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF};
  const auto encoded = z85_encode(bytes);
  ASSERT_TRUE(encoded.has_value());
  EXPECT_EQ(*encoded, "00000%nSc0");
  EXPECT_EQ(z85_decode(*encoded).value(), bytes);
}

TEST(Z85, MessageKeyShape) {
  // The bridge key: 16 random bytes become 20 characters of the alphabet.
  std::array<std::uint8_t, 16> key{};
  ASSERT_TRUE(os_random_fill(key).has_value());
  const auto encoded = z85_encode(key);
  ASSERT_TRUE(encoded.has_value());
  ASSERT_EQ(encoded->size(), 20u);
  for (char c : *encoded) EXPECT_NE(z85_alphabet.find(c), std::string_view::npos) << c;
  const auto decoded = z85_decode(*encoded);
  ASSERT_TRUE(decoded.has_value());
  EXPECT_TRUE(std::equal(key.begin(), key.end(), decoded->begin(), decoded->end()));
}

TEST(Z85, Errors) {
  const std::vector<std::uint8_t> three{1, 2, 3};
  EXPECT_EQ(error_of(z85_encode(three)), "Z85 input length must be a multiple of 4, got 3");
  EXPECT_EQ(error_of(z85_decode("Hello Worl")), "invalid Z85 character 32 at offset 5");
  EXPECT_EQ(error_of(z85_decode("Hell\"World")), "invalid Z85 character 34 at offset 4");
  EXPECT_EQ(error_of(z85_decode("Hello1")), "Z85 text length must be a multiple of 5, got 6");
  // 85^5 - 1 does not fit in 32 bits; "%nSc1" is one past 0xFFFFFFFF.
  EXPECT_EQ(error_of(z85_decode("00000#####")), "Z85 group at offset 5 exceeds 32 bits");
  EXPECT_EQ(error_of(z85_decode("%nSc1")), "Z85 group at offset 0 exceeds 32 bits");
  EXPECT_EQ(z85_decode("%nSc1").error().kind, ErrorKind::OutOfRange);
  EXPECT_EQ(z85_decode("Hello1").error().kind, ErrorKind::Malformed);
  EXPECT_TRUE(z85_encode(std::vector<std::uint8_t>{}).value().empty());
}

TEST(Uuid, FormatsBytesWithVersionAndVariant) {
  std::array<std::uint8_t, 16> sequential{};
  for (std::size_t i = 0; i < sequential.size(); ++i) sequential[i] = static_cast<std::uint8_t>(i);
  EXPECT_EQ(uuid_v4_from_bytes(sequential), "00010203-0405-4607-8809-0a0b0c0d0e0f");

  std::array<std::uint8_t, 16> zeros{};
  EXPECT_EQ(uuid_v4_from_bytes(zeros), "00000000-0000-4000-8000-000000000000");

  std::array<std::uint8_t, 16> ones{};
  ones.fill(0xFF);
  EXPECT_EQ(uuid_v4_from_bytes(ones), "ffffffff-ffff-4fff-bfff-ffffffffffff");
}

TEST(Uuid, RandomUuidsAreWellFormedAndDistinct) {
  std::set<std::string> seen;
  for (int i = 0; i < 64; ++i) {
    const auto id = uuid_v4();
    ASSERT_TRUE(id.has_value()) << id.error().message;
    ASSERT_EQ(id->size(), 36u) << *id;
    for (std::size_t k = 0; k < id->size(); ++k) {
      const char c = (*id)[k];
      if (k == 8 || k == 13 || k == 18 || k == 23) {
        EXPECT_EQ(c, '-') << *id;
      } else {
        EXPECT_TRUE((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f')) << *id;
      }
    }
    EXPECT_EQ((*id)[14], '4') << *id;
    EXPECT_NE(std::string_view("89ab").find((*id)[19]), std::string_view::npos) << *id;
    seen.insert(*id);
  }
  EXPECT_EQ(seen.size(), 64u);
}

TEST(OsRandom, FillsLargeAndEmptyBuffers) {
  std::vector<std::uint8_t> buffer(1 << 16, 0);
  ASSERT_TRUE(os_random_fill(buffer).has_value());
  // A working source leaves no long run of untouched zeros; 64 KiB of random
  // data has on average 256 zero bytes, far from all of them.
  const auto zeros = std::count(buffer.begin(), buffer.end(), std::uint8_t{0});
  EXPECT_LT(zeros, 1024);
  // Both halves were written (guards against a short read being taken as done).
  EXPECT_LT(std::count(buffer.begin() + (1 << 15), buffer.end(), std::uint8_t{0}), 512);

  std::vector<std::uint8_t> empty;
  EXPECT_TRUE(os_random_fill(empty).has_value());
}

}  // namespace
}  // namespace tirvon::core
