/*
 * Decides message by message whether a page's text may be read, and counts the refusals until a
 * diagnostic line is due. admit checks the lengths first and then charges a token bucket; each
 * refusal adds to untold_ and is noted in throttle_, which later tells report and final_report
 * when to hand the counts out.
 */
#include "platform/message_bound.hpp"

#include <iterator>
#include <utility>

namespace tirvon::platform {

MessageBound::MessageBound(MessageLimits limits) : limits_(limits), shared_(limits.burst, limits.per_second) {}

core::TokenBucket& MessageBound::bucket_of(std::uint64_t document, core::SteadyClock::time_point now) {
  if (auto found = buckets_.find(document); found != buckets_.end()) return found->second;
  // Full buckets are swept out only when a new document finds the map at its limit.
  if (buckets_.size() >= limits_.documents) {
    // A full bucket is as good as a new one: forgetting it gives nothing away.
    for (auto it = buckets_.begin(); it != buckets_.end();) {
      it = it->second.full(now) ? buckets_.erase(it) : std::next(it);
    }
  }
  // With no bucket full enough to drop, newcomers draw on one shared bucket, so the map never
  // outgrows limits_.documents.
  if (buckets_.size() >= limits_.documents) return shared_;
  return buckets_.try_emplace(document, limits_.burst, limits_.per_second).first->second;
}

bool MessageBound::admit(std::uint64_t document, std::size_t text_length, std::size_t url_length,
                         core::SteadyClock::time_point now) {
  if (text_length > limits_.max_text_length || url_length > limits_.max_url_length) {
    ++untold_.too_long;
    throttle_.note();
    return false;
  }
  // With the default limits, 5000 characters from a 100-character URL cost 1 + 5100 / 2048 = 3
  // tokens. The divisor must not be zero.
  const std::uint64_t cost = 1 + (text_length + url_length) / limits_.characters_per_token;
  if (bucket_of(document, now).take(cost, now)) return true;
  ++untold_.too_fast;
  throttle_.note();
  return false;
}

std::optional<DroppedMessages> MessageBound::take_untold(std::optional<std::uint64_t> told) {
  // The throttle's number only says that a line is due; the counts come from untold_, which
  // restarts at zero.
  if (!told) return std::nullopt;
  return std::exchange(untold_, DroppedMessages{});
}

std::optional<DroppedMessages> MessageBound::report(core::SteadyClock::time_point now) {
  return take_untold(throttle_.due(now));
}

std::optional<DroppedMessages> MessageBound::final_report() { return take_untold(throttle_.flush()); }

std::string dropped_messages_line(const DroppedMessages& dropped, const MessageLimits& limits) {
  std::string line = "web view: dropped " + std::to_string(dropped.too_long + dropped.too_fast) + " page message" +
                     (dropped.too_long + dropped.too_fast == 1 ? "" : "s") + " unread (";
  line += std::to_string(dropped.too_long) + " longer than " + std::to_string(limits.max_text_length) +
          " characters or from a longer URL, " + std::to_string(dropped.too_fast) + " beyond " +
          std::to_string(limits.per_second) + " a second)";
  return line;
}

}  // namespace tirvon::platform
