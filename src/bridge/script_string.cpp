#include "bridge/script_string.hpp"
#include "core/json_text.hpp"

#include <algorithm>
#include <nlohmann/json.hpp>

namespace tirvon::bridge {

std::string script_string(std::string_view text) {
  // Printable ASCII without quotes or backslashes, the usual case, needs no escaping.
  const bool plain =
      std::all_of(text.begin(), text.end(), [](char c) { return c >= 0x20 && c < 0x7F && c != '"' && c != '\\'; });
  if (plain) return std::string("\"").append(text).append("\"");
  // Outside bytes may be anything; the serialiser replaces what is not UTF-8.
  return core::json_text(nlohmann::json(std::string(text)));
}

}  // namespace tirvon::bridge
