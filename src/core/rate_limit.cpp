#include "core/rate_limit.hpp"

#include <algorithm>
#include <utility>

namespace tirvon::core {
namespace {

constexpr std::uint64_t nanos_per_second = 1'000'000'000;

}  // namespace

TokenBucket::TokenBucket(std::uint64_t capacity, std::uint64_t per_second)
    : capacity_(capacity * nanos_per_second), per_second_(per_second), level_(capacity_) {}

void TokenBucket::refill(SteadyClock::time_point now) {
  if (last_ && now > *last_) {
    const auto elapsed =
        static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::nanoseconds>(now - *last_).count());
    // Long enough to fill an empty bucket is as long as any longer time;
    // capping it keeps the product below overflow.
    const std::uint64_t to_fill = per_second_ == 0 ? 0 : capacity_ / per_second_ + 1;
    level_ = std::min(capacity_, level_ + std::min(elapsed, to_fill) * per_second_);
  }
  // A clock that went back refills nothing and moves the mark back with it.
  last_ = now;
}

bool TokenBucket::take(std::uint64_t cost, SteadyClock::time_point now) {
  refill(now);
  const std::uint64_t wanted = std::min(cost, capacity_ / nanos_per_second + 1) * nanos_per_second;
  if (wanted > level_) return false;
  level_ -= wanted;
  return true;
}

bool TokenBucket::full(SteadyClock::time_point now) {
  refill(now);
  return level_ == capacity_;
}

bool LineThrottle::period_over(SteadyClock::time_point now) const {
  return !last_line_ || now - *last_line_ >= period_ || now < *last_line_;
}

std::optional<std::uint64_t> LineThrottle::due(SteadyClock::time_point now) {
  if (untold_ == 0 || !period_over(now)) return std::nullopt;
  last_line_ = now;
  return std::exchange(untold_, 0);
}

std::optional<std::uint64_t> LineThrottle::flush() {
  if (untold_ == 0) return std::nullopt;
  return std::exchange(untold_, 0);
}

}  // namespace tirvon::core
