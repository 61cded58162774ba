/*
 * Checks the random values drawn for one run: the message key and two names in UUID form. The
 * system's random source shows their shape and that they differ, a counting source shows which
 * draw feeds which value, and a failing source shows the error.
 */
#include <gtest/gtest.h>

#include <regex>

#include "app/run_values.hpp"
#include "core/z85.hpp"

namespace tirvon::app {
namespace {

TEST(RunValues, AreAZ85KeyOfSixteenRandomBytesAndTwoDistinctUuids) {
  const auto values = draw_run_values(os_random_source());
  ASSERT_TRUE(values.has_value());
  // Z85 writes 4 bytes as 5 characters, so 16 bytes give 20.
  EXPECT_EQ(values->message_key.size(), 20u);
  const auto key = core::z85_decode(values->message_key);
  ASSERT_TRUE(key.has_value());
  EXPECT_EQ(key->size(), 16u);
  const std::regex uuid("[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}");
  EXPECT_TRUE(std::regex_match(values->listeners_object_name, uuid)) << values->listeners_object_name;
  EXPECT_TRUE(std::regex_match(values->dispatch_function_name, uuid)) << values->dispatch_function_name;
  EXPECT_NE(values->listeners_object_name, values->dispatch_function_name);
  EXPECT_NE(draw_run_values(os_random_source())->message_key, values->message_key);
}

TEST(RunValues, TheKeyIsTheZ85TextOfTheFirstBytesDrawn) {
  // Fills every byte of a draw with the draw's number: 0 for the key, 1 and 2 for the names. In
  // the UUIDs the version and variant bits are then set over these bytes, so 01 becomes 41 in the
  // seventh byte and 81 in the ninth.
  int draws = 0;
  const RandomSource counting = [&](std::span<std::uint8_t> out) -> std::expected<void, core::Error> {
    for (auto& byte : out) byte = static_cast<std::uint8_t>(draws);
    ++draws;
    return {};
  };
  const auto values = draw_run_values(counting);
  ASSERT_TRUE(values.has_value());
  EXPECT_EQ(values->message_key, *core::z85_encode(std::vector<std::uint8_t>(16, 0)));
  EXPECT_EQ(values->listeners_object_name, "01010101-0101-4101-8101-010101010101");
  EXPECT_EQ(values->dispatch_function_name, "02020202-0202-4202-8202-020202020202");
}

TEST(RunValues, ARandomSourceFailureCannotMakeAKey) {
  const RandomSource broken = [](std::span<std::uint8_t>) -> std::expected<void, core::Error> {
    return std::unexpected(core::Error::system("getrandom: no entropy"));
  };
  const auto values = draw_run_values(broken);
  ASSERT_FALSE(values.has_value());
  EXPECT_EQ(values.error().kind, AppErrorKind::RandomSource);
  EXPECT_EQ(values.error().message, "failed to generate invoke key");
}

}  // namespace
}  // namespace tirvon::app
