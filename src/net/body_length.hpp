#pragma once

// Where a plain HTTP/1.1 body ends. Both backends deliver a body to the end
// of the connection or of its chunked framing; a Content-Length that is a
// clean decimal number is enforced here instead, the same way on both, so a
// malformed one is simply no length and the body runs to the end of the
// connection. (WinHTTP cannot be told to do that; where it stops early at
// its own reading of a malformed length, its backend reports a body error.)

#include <cstdint>
#include <optional>
#include <string_view>

#include "net/transport.hpp"

namespace tirvon::net {

// A Content-Length value as a number: decimal digits with an optional
// leading "+", fitting 64 bits. Anything else (a letter, a sign other than
// "+", a blank inside, no digits) is no length at all. Framing and progress
// reports read it the same way, so the two never disagree.
[[nodiscard]] std::optional<std::uint64_t> parse_content_length(std::string_view value);

// The body length the head announces: none for a chunked body, for a
// response that has no body (HEAD, 204, 304) and for a Content-Length that
// parse_content_length does not read as a number.
[[nodiscard]] std::optional<std::uint64_t> announced_body_length(std::string_view method, const ResponseHead& head);

}  // namespace tirvon::net
