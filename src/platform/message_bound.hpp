#pragma once
// What a window's documents may post, checked before a text is copied out
// of the engine: each text and its sender's URL have a most length, and
// each document a rate, a token bucket where a message costs one token and
// one more for every 2048 characters, so that many small texts and a few
// long ones are bounded alike. What goes beyond is dropped unread and
// counted; the count reaches the diagnostics at most once a second.
//
// The bounds sit far above what the bridge ever carries: its longest
// message is a dialog or notification text or an event's payload, a few
// kilobytes, and a page that awaits each answer in turn gets a few
// thousand answers a second; a page posting in a loop without waiting
// posts tens of thousands of texts a second, each copied and answered.
//
// Portable: a backend only measures, in the engine's own units (UTF-16
// code units on both engines).

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>

#include "core/rate_limit.hpp"

namespace tirvon::platform {

struct MessageLimits {
  // 1 Mi characters, some hundred times the longest text a command takes.
  std::size_t max_text_length = std::size_t{1} << 20;
  // A document's URL as its sender; the longest URL an engine loads is 2 Mi.
  std::size_t max_url_length = std::size_t{2} << 20;
  // A burst of 16384 small messages, or 32 of the longest; as much again
  // each second.
  std::uint64_t burst = 16384;
  std::uint64_t per_second = 16384;
  std::size_t characters_per_token = 2048;
  // Documents with a bucket of their own; further ones share one.
  std::size_t documents = 8;
};

// How many messages were dropped since the last report, and why.
struct DroppedMessages {
  std::uint64_t too_long = 0;
  std::uint64_t too_fast = 0;
  friend bool operator==(const DroppedMessages&, const DroppedMessages&) = default;
};

class MessageBound {
 public:
  explicit MessageBound(MessageLimits limits = {});

  // A text of `text_length` from the document `document` (an engine's
  // number for it; 0 where the engine posts only from the document on
  // show) at `url_length`, posted at `now`: true when it may be read.
  [[nodiscard]] bool admit(std::uint64_t document, std::size_t text_length, std::size_t url_length,
                           core::SteadyClock::time_point now);
  // The drops a line is due for at `now`: at the first drop, then at most
  // once a second while drops go on, and once more for the last ones as
  // soon as a message comes a second later.
  [[nodiscard]] std::optional<DroppedMessages> report(core::SteadyClock::time_point now);
  // The drops no line has told of yet, when the view goes.
  [[nodiscard]] std::optional<DroppedMessages> final_report();

  [[nodiscard]] const MessageLimits& limits() const { return limits_; }

 private:
  core::TokenBucket& bucket_of(std::uint64_t document, core::SteadyClock::time_point now);
  [[nodiscard]] std::optional<DroppedMessages> take_untold(std::optional<std::uint64_t> told);

  MessageLimits limits_;
  std::map<std::uint64_t, core::TokenBucket> buckets_;
  core::TokenBucket shared_;
  core::LineThrottle throttle_;
  DroppedMessages untold_;
};

// The diagnostic line for `dropped`.
[[nodiscard]] std::string dropped_messages_line(const DroppedMessages& dropped, const MessageLimits& limits);

}  // namespace tirvon::platform
