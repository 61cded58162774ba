/*
 * Turns the events of one HTTP exchange into a single recorded ending. A transport asks for a wait
 * limit and reports when it ran out, or hands its progress to poll; the head has to come before
 * the body pieces, because the length it announces caps them. A handler that returns false and a
 * stop request end the exchange as a success, while exceptions and spent limits end it as a
 * failure. If nothing was recorded, result() judges by what arrived.
 */
#include "net/body_accounting.hpp"

#include <algorithm>
#include <exception>
#include <utility>

#include "net/body_length.hpp"

namespace tirvon::net {
namespace {

using std::chrono::milliseconds;

// Rounds up, so 1500 ms reads as 2 and a limit of 1 ms does not read as 0.
std::string whole_seconds(milliseconds length) { return std::to_string((length.count() + 999) / 1000); }

std::string join(const std::vector<std::string>& words) {
  std::string text;
  for (const std::string& word : words) text += (text.empty() ? "" : ", ") + word;
  return text;
}

}  // namespace

std::string stalled_message(milliseconds stall_limit) {
  return "no data arrived for " + whole_seconds(stall_limit) + " s";
}

BodyAccounting::BodyAccounting(const Request& request, const HeadHandler& on_head, const ChunkHandler& on_chunk)
    : request_(request), on_head_(on_head), on_chunk_(on_chunk) {}

std::optional<milliseconds> BodyAccounting::budget_left() const {
  if (!request_.timeout) return std::nullopt;
  const auto used = std::chrono::duration_cast<milliseconds>(Clock::now() - started_);
  return std::max(*request_.timeout - used, milliseconds::zero());
}

// Without a timeout budget_left() is empty, which never equals zero, so such a request is never
// spent.
bool BodyAccounting::budget_spent() const { return budget_left() == milliseconds::zero(); }

std::optional<milliseconds> BodyAccounting::wait_limit(Wait wait) {
  std::optional<milliseconds> limit = wait == Wait::Connect ? request_.connect_limit : request_.stall_limit;
  const auto left = budget_left();
  // A tie goes to the budget. With 5 s left and a stall limit of 30 s the wait is 5 s, and the
  // flag kept for this kind of wait lets timed_out name the budget rather than the stall limit.
  const bool budget_bounds = left && (!limit || *left <= *limit);
  (wait == Wait::Connect ? budget_bounds_connect_ : budget_bounds_server_) = budget_bounds;
  return budget_bounds ? left : limit;
}

bool BodyAccounting::bounded(Wait wait) const {
  return request_.timeout || (wait == Wait::Connect ? request_.connect_limit : request_.stall_limit);
}

void BodyAccounting::end(std::expected<void, HttpError> outcome) {
  // Later endings are dropped here, so callers need not check whether one exists.
  if (!outcome_) outcome_ = std::move(outcome);
}

HttpError::Stage BodyAccounting::failure_stage() const {
  return head_seen_ ? HttpError::Stage::Body : HttpError::Stage::Send;
}

bool BodyAccounting::poll(std::optional<Progress> progress) {
  if (ended()) return true;
  if (progress) {
    const auto now = Clock::now();
    if (progress->connected && !connected_) {
      // Opening the connection restarts the stall clock, so time spent connecting does not count
      // against the server's first bytes.
      connected_ = true;
      last_arrival_ = now;
    }
    if (progress->bytes != last_count_) {
      last_count_ = progress->bytes;
      last_arrival_ = now;
    }
    // Tested before the stall limit: while unconnected both clocks run from the start, and when
    // both have run out the connect failure is the one reported.
    if (!connected_ && request_.connect_limit && now - started_ >= *request_.connect_limit) {
      not_connected();
      return true;
    }
    if (request_.stall_limit && now - last_arrival_ >= *request_.stall_limit) {
      stalled();
      return true;
    }
  }
  if (request_.stop_requested) {
    try {
      if (request_.stop_requested()) end({});
    } catch (const std::exception& e) {
      failed(e.what());
    }
  }
  return ended();
}

bool BodyAccounting::head(const ResponseHead& head) {
  if (ended()) return false;
  // Set before the handler runs, so an exception from it is reported as a Body failure, not a Send
  // failure.
  head_seen_ = true;
  try {
    if (on_head_ && !on_head_(head)) {
      end({});
      return false;
    }
  } catch (const std::exception& e) {
    failed(e.what());
    return false;
  }
  announced_ = announced_body_length(request_.method, head);
  if (announced_ == 0u) {
    end({});
    return false;
  }
  return true;
}

std::size_t BodyAccounting::room(std::size_t capacity) const {
  if (!announced_) return capacity;
  // The subtraction cannot wrap, because body() trims each piece with this before counting it.
  // With 10 bytes announced and 8 received, a capacity of 64 gives 2.
  return static_cast<std::size_t>(std::min<std::uint64_t>(capacity, *announced_ - received_));
}

bool BodyAccounting::body(std::span<const std::uint8_t> piece) {
  if (ended()) return false;
  piece = piece.first(room(piece.size()));
  try {
    if (on_chunk_ && !piece.empty() && !on_chunk_(piece)) {
      end({});
      return false;
    }
  } catch (const std::exception& e) {
    failed(e.what());
    return false;
  }
  // Counted only after the handler took the piece; one it declined or threw on is not in
  // received().
  received_ += piece.size();
  if (announced_ && received_ == *announced_) {
    end({});  // the whole body is here; nothing more to wait for
    return false;
  }
  return true;
}

void BodyAccounting::failed(std::string message) {
  end(std::unexpected(HttpError{failure_stage(), std::move(message)}));
}

void BodyAccounting::failed(HttpError error) { end(std::unexpected(std::move(error))); }

void BodyAccounting::timed_out(Wait wait) {
  const bool budget_bounds = wait == Wait::Connect ? budget_bounds_connect_ : budget_bounds_server_;
  const std::optional<milliseconds>& limit = wait == Wait::Connect ? request_.connect_limit : request_.stall_limit;
  // The test for a missing limit also protects stalled() and not_connected(), which dereference
  // theirs unchecked.
  if (budget_bounds || !limit) {
    out_of_time();
  } else if (wait == Wait::Server) {
    stalled();
  } else {
    not_connected();
  }
}

void BodyAccounting::out_of_time() { failed("the request timed out"); }

void BodyAccounting::stalled() {
  end(std::unexpected(HttpError{HttpError::Stage::Stalled, stalled_message(*request_.stall_limit)}));
}

void BodyAccounting::not_connected() {
  end(std::unexpected(
      HttpError{HttpError::Stage::Send, "no connection within " + whole_seconds(*request_.connect_limit) + " s"}));
}

void BodyAccounting::proxy_refused(const ProxyRefusal& refusal) {
  std::string text = "the proxy";
  if (!refusal.proxy.empty()) text += " " + refusal.proxy;
  text += " answered 407 Proxy Authentication Required: ";
  // With schemes Basic and Digest and nothing tried or offered, the text ends "it asks for
  // credentials (Basic, Digest), and none are given".
  if (refusal.tried) {
    text += "it refused the logged-on user's credentials (" + *refusal.tried + ")";
  } else {
    text += "it asks for credentials";
    if (!refusal.schemes.empty()) text += " (" + join(refusal.schemes) + ")";
    text += refusal.offered.empty() ? ", and none are given"
                                    : ", and only the logged-on user's are ever given, by " + refusal.offered;
  }
  end(std::unexpected(HttpError{HttpError::Stage::ProxyRefused, std::move(text)}));
}

std::expected<void, HttpError> BodyAccounting::result() const {
  // A recorded ending comes first, so a body the caller cut short on purpose is not reported as
  // incomplete below. Without an announced length, the end of the data counts as the end of the
  // body.
  if (outcome_) return *outcome_;
  if (!head_seen_) return std::unexpected(HttpError{HttpError::Stage::Send, "the server sent no response head"});
  if (announced_ && received_ < *announced_) {
    return std::unexpected(HttpError{HttpError::Stage::Body, "the connection closed after " +
                                                                 std::to_string(received_) + " of " +
                                                                 std::to_string(*announced_) + " body bytes"});
  }
  return {};
}

}  // namespace tirvon::net
