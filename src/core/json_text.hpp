#pragma once
// The one way a value becomes JSON text here: on one line, in the writer's
// compact form, with every text that is not UTF-8 written with U+FFFD in
// place of its bad bytes. Whatever bytes a value carried, the text is valid
// JSON, and so also a valid script literal.

#include <string>

namespace tirvon::core {

template <typename BasicJson>
[[nodiscard]] std::string json_text(const BasicJson& value) {
  return value.dump(-1, ' ', false, BasicJson::error_handler_t::replace);
}

}  // namespace tirvon::core
