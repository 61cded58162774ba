#pragma once

// Header lists as they travel in HTTP requests and responses. Names compare
// without regard to ASCII case; values are kept as the bytes that were sent
// or received, so a caller can still tell whether a received value is text.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tirvon::net {

struct Header {
  std::string name;
  std::string value;

  friend bool operator==(const Header&, const Header&) = default;
};

using Headers = std::vector<Header>;

[[nodiscard]] bool header_name_equals(std::string_view a, std::string_view b);

// The first value under `name`, if any.
[[nodiscard]] std::optional<std::string_view> find_header(const Headers& headers, std::string_view name);

// Replaces every value under `name` with one `value`, keeping the position of
// the first one (or appending), as "setting" a header means to a server.
void set_header(Headers& headers, std::string_view name, std::string_view value);

void remove_header(Headers& headers, std::string_view name);

// Adds one received field line ("Name: value", line break removed) to
// `headers`: the value loses the blanks around it, an obsolete folded line
// (starting with a blank) continues the previous value, and a line without a
// colon is dropped. Both HTTP backends read response heads through this.
void append_field_line(Headers& headers, std::string_view line);

// A header value is text when every byte is visible ASCII (0x20 to 0x7E) or a
// horizontal tab. Anything else (control bytes, bytes from 0x80 up) is opaque
// to us: callers that must read a value refuse such a response.
[[nodiscard]] bool is_text_header_value(std::string_view value);

}  // namespace tirvon::net
