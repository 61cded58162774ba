#pragma once
// The browser features' texts come from the application's catalogue in the
// language in use; what is left here is punctuation, the same in every
// language. Labels carry their mnemonic: the underscore marks the letter
// that presses the button.

#include <string>
#include <string_view>

#include "core/texts.hpp"

namespace tirvon::window::browser {

using core::Text;

}  // namespace tirvon::window::browser

namespace tirvon::window::browser::text {

// The text of `key` in the language in use.
[[nodiscard]] inline std::string get(Text key) { return std::string(core::text(key)); }

// Pop-up windows: the site, then the page's own title.
inline constexpr std::string_view title_separator = " \u2014 ";

}  // namespace tirvon::window::browser::text
