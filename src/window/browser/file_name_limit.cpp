#include "window/browser/file_name_limit.hpp"

#include <vector>

namespace tirvon::window::browser {
namespace {

// An extension longer than this is part of the name ("report.of the
// month of ...") rather than a kind of file.
constexpr std::size_t longest_extension = 16;

// Where each character of `text` begins, and its size in `units`.
struct Character {
  std::size_t offset;
  std::size_t units;
};

std::vector<Character> characters(std::string_view text, NameUnits units) {
  std::vector<Character> all;
  for (std::size_t at = 0; at < text.size();) {
    const auto lead = static_cast<unsigned char>(text[at]);
    std::size_t length = lead < 0x80           ? 1
                         : (lead >> 5) == 0x6  ? 2
                         : (lead >> 4) == 0xE  ? 3
                         : (lead >> 3) == 0x1E ? 4
                                               : 1;
    // A broken sequence counts byte by byte.
    for (std::size_t next = 1; next < length; ++next) {
      if (at + next >= text.size() || (static_cast<unsigned char>(text[at + next]) & 0xC0) != 0x80) {
        length = 1;
        break;
      }
    }
    const std::size_t size = units == NameUnits::Utf8Bytes ? length : length == 4 ? 2 : 1;
    all.push_back({at, size});
    at += length;
  }
  return all;
}

std::size_t size_of(std::string_view text, NameUnits units) {
  std::size_t total = 0;
  for (const auto& character : characters(text, units)) total += character.units;
  return total;
}

// The longest start of `text` of at most `room` units, ending between characters.
std::string_view first_units(std::string_view text, NameUnits units, std::size_t room) {
  std::size_t used = 0;
  for (const auto& character : characters(text, units)) {
    if (used + character.units > room) return text.substr(0, character.offset);
    used += character.units;
  }
  return text;
}

}  // namespace

std::string shortened_file_name(std::string_view name, FileNameLimit limit) {
  if (size_of(name, limit.units) <= limit.most) return std::string(name);
  std::string_view stem = name;
  std::string_view extension;
  const auto dot = name.rfind('.');
  if (dot != std::string_view::npos && dot > 0 && name.size() - dot <= longest_extension + 1 &&
      name.substr(dot).find(' ') == std::string_view::npos) {
    stem = name.substr(0, dot);
    extension = name.substr(dot);
  }
  const std::size_t extension_size = size_of(extension, limit.units);
  std::string shortened(first_units(stem, limit.units, limit.most - extension_size));
  // A name cut before a space or a dot would end in one, which Windows drops.
  while (!shortened.empty() && (shortened.back() == ' ' || shortened.back() == '.')) shortened.pop_back();
  return shortened + std::string(extension);
}

}  // namespace tirvon::window::browser
