/*
 * Escapes in a single pass over the input, so entities already written are not escaped again,
 * while input that already holds entities gains a second layer.
 */
#include "core/markup.hpp"

namespace tirvon::core {

std::string markup_escaped(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (const char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&apos;"; break;
      default: out += c;
    }
  }
  return out;
}

}  // namespace tirvon::core
