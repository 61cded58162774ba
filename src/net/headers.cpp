/*
 * Keeps HTTP headers as a vector in the order they were added and finds, replaces and removes them
 * by linear scan, comparing names with ASCII letters lowered. Received lines are split and trimmed
 * on the way in, while a header that is set is stored exactly as passed. A name may occur more
 * than once: lookup takes the first, setting leaves one and removal leaves none.
 */
#include "net/headers.hpp"

#include <algorithm>

namespace tirvon::net {
namespace {

char ascii_lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

std::string_view trim_blanks(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

}  // namespace

void append_field_line(Headers& headers, std::string_view line) {
  if (line.empty()) return;
  if (line.front() == ' ' || line.front() == '\t') {
    if (!headers.empty()) {
      headers.back().value += ' ';
      headers.back().value += trim_blanks(line);
    }
    return;
  }
  // The first colon splits the line, so "Host: a:80" gives the value "a:80".
  const auto colon = line.find(':');
  if (colon == std::string_view::npos) return;
  headers.push_back(
      Header{std::string(trim_blanks(line.substr(0, colon))), std::string(trim_blanks(line.substr(colon + 1)))});
}

bool header_name_equals(std::string_view a, std::string_view b) {
  return std::ranges::equal(a, b, [](char x, char y) { return ascii_lower(x) == ascii_lower(y); });
}

std::optional<std::string_view> find_header(const Headers& headers, std::string_view name) {
  const auto it = std::ranges::find_if(headers, [&](const Header& h) { return header_name_equals(h.name, name); });
  if (it == headers.end()) return std::nullopt;
  // The view points into the list's own string, so copy it before changing or dropping the list.
  return std::string_view(it->value);
}

void set_header(Headers& headers, std::string_view name, std::string_view value) {
  const auto first = std::ranges::find_if(headers, [&](const Header& h) { return header_name_equals(h.name, name); });
  if (first == headers.end()) {
    headers.push_back(Header{std::string(name), std::string(value)});
    return;
  }
  first->value = std::string(value);
  // The search starts after the entry just written, which keeps its place and the spelling of its
  // name.
  const auto later = std::remove_if(std::next(first), headers.end(),
                                    [&](const Header& h) { return header_name_equals(h.name, name); });
  headers.erase(later, headers.end());
}

void remove_header(Headers& headers, std::string_view name) {
  std::erase_if(headers, [&](const Header& h) { return header_name_equals(h.name, name); });
}

// An empty value counts as text.
bool is_text_header_value(std::string_view value) {
  return std::ranges::all_of(value, [](char c) {
    const auto byte = static_cast<unsigned char>(c);
    return byte == '\t' || (byte >= 0x20 && byte <= 0x7E);
  });
}

}  // namespace tirvon::net
