// The token bucket and the line throttle under a test's clock.

#include "core/rate_limit.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

namespace tirvon::core {
namespace {

SteadyClock::time_point at_ms(long long ms) { return SteadyClock::time_point{} + std::chrono::milliseconds(ms); }

TEST(TokenBucket, LetsABurstThroughThenTheRateAndNeverMoreThanItHolds) {
  struct Step {
    long long at;
    std::uint64_t cost;
    bool taken;
  };
  // Three tokens, two more a second.
  const std::vector<Step> steps{
      {0, 1, true},       {0, 1, true},       {0, 1, true}, {0, 1, false},  // the burst, then empty
      {499, 1, false},                                                      // 0.998 tokens
      {500, 1, true},     {500, 1, false},                                  // one token back
      {10'000, 3, true},  {10'000, 1, false},                               // full, not fuller
      {20'000, 4, false},                                                   // never above what it holds
      {20'000, 3, true},                                                    // a refused take took nothing
      {19'000, 1, false},                                                   // a clock that went back gives nothing
      {19'500, 1, true},                                                    // and counts on from there
      {19'500, 0, true},
  };
  TokenBucket bucket(3, 2);
  for (const auto& step : steps) {
    EXPECT_EQ(bucket.take(step.cost, at_ms(step.at)), step.taken) << "at " << step.at << " cost " << step.cost;
  }
}

TEST(TokenBucket, IsFullOnceItHasRefilledAndSurvivesAnyLengthOfTime) {
  TokenBucket bucket(16384, 16384);
  EXPECT_TRUE(bucket.full(at_ms(0)));
  EXPECT_TRUE(bucket.take(16384, at_ms(0)));
  EXPECT_FALSE(bucket.full(at_ms(999)));
  EXPECT_TRUE(bucket.full(at_ms(1000)));
  // Years later: refilled, without overflowing.
  EXPECT_TRUE(bucket.take(16384, at_ms(100LL * 365 * 24 * 3600 * 1000)));
  EXPECT_FALSE(bucket.take(1, at_ms(100LL * 365 * 24 * 3600 * 1000)));
}

TEST(LineThrottle, TellsTheFirstEventAtOnceThenTheCountAtMostOnceAPeriod) {
  struct Step {
    long long at;
    int events;
    std::optional<std::uint64_t> line;
  };
  const std::vector<Step> steps{
      {0, 1, 1},              // the first at once
      {10, 3, std::nullopt},  // counted
      {999, 0, std::nullopt},
      {1000, 1, 4},  // a period after the last line
      {1500, 0, std::nullopt},
      {1700, 2, std::nullopt},
      {2000, 0, 2},  // due without a new event
      {2100, 0, std::nullopt},
  };
  LineThrottle throttle;
  for (const auto& step : steps) {
    for (int i = 0; i < step.events; ++i) throttle.note();
    EXPECT_EQ(throttle.due(at_ms(step.at)), step.line) << "at " << step.at;
  }
  throttle.note();
  EXPECT_EQ(throttle.flush(), 1u);
  EXPECT_EQ(throttle.flush(), std::nullopt);
}

}  // namespace
}  // namespace tirvon::core
