#pragma once
// What the browser features show beside the catalogue's texts: punctuation,
// the same in every language. The texts themselves come from the catalogue
// (core/texts.hpp) in the rules' language. Labels carry their mnemonic: the
// underscore marks the letter that presses the button.

#include <string_view>

#include "core/texts.hpp"

namespace tirvon::window::browser {

using core::Text;

}  // namespace tirvon::window::browser

namespace tirvon::window::browser::text {

// Pop-up windows: the site, then the page's own title.
inline constexpr std::string_view title_separator = " \u2014 ";

}  // namespace tirvon::window::browser::text
