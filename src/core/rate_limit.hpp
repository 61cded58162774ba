#pragma once
// Two small rules for what may arrive faster than it should be handled:
// a token bucket that lets a steady rate through with a burst on top, and
// a throttle that turns any number of events into at most one line per
// period with their count. Time is always given, never read here, so the
// rules run the same under a test's clock as under the steady clock.

#include <chrono>
#include <cstdint>
#include <optional>

namespace tirvon::core {

using SteadyClock = std::chrono::steady_clock;

// Starts full with `capacity` tokens and gains `per_second` a second, never
// more than `capacity`. Whole tokens, counted exactly: a test's clock gives
// the same answers on every run.
class TokenBucket {
 public:
  TokenBucket(std::uint64_t capacity, std::uint64_t per_second);

  // Takes `cost` tokens when there are that many at `now`; false leaves
  // the bucket as it was. A cost above the capacity never goes through.
  [[nodiscard]] bool take(std::uint64_t cost, SteadyClock::time_point now);
  // Full at `now`: as good as a new bucket, so it may be forgotten.
  [[nodiscard]] bool full(SteadyClock::time_point now);

 private:
  void refill(SteadyClock::time_point now);

  // In token-nanoseconds (tokens times 10^9), so that a refill of a few
  // nanoseconds is not lost to rounding.
  std::uint64_t capacity_;
  std::uint64_t per_second_;
  std::uint64_t level_;
  std::optional<SteadyClock::time_point> last_;
};

// The first event gets its line at once; later ones are counted until a
// period has passed since the last line, and the next line carries their
// number.
class LineThrottle {
 public:
  explicit LineThrottle(SteadyClock::duration period = std::chrono::seconds(1)) : period_(period) {}

  // One more event to tell of.
  void note() { ++untold_; }
  // The number of events a line is due for at `now`: all untold ones, once
  // the period since the last line is over (at once for the first line).
  [[nodiscard]] std::optional<std::uint64_t> due(SteadyClock::time_point now);
  // Whatever is still untold, at the end.
  [[nodiscard]] std::optional<std::uint64_t> flush();

 private:
  [[nodiscard]] bool period_over(SteadyClock::time_point now) const;

  SteadyClock::duration period_;
  std::optional<SteadyClock::time_point> last_line_;
  std::uint64_t untold_ = 0;
};

}  // namespace tirvon::core
