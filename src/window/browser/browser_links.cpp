// Links the engine cannot show: mail, telephone and the other schemes a
// desktop hands to a program of its own. The engine would replace the ERP
// page with its error for them; they go to the desktop's handler instead,
// and the page stays where it is. Only the schemes below: a scheme that
// reaches files or runs code (file:, javascript:, data:) or that names an
// unknown program is never handed over on a page's word.

#include <algorithm>
#include <string>

#include "window/browser/browser_rules.hpp"

namespace tirvon::window::browser {
namespace {

constexpr std::string_view desktop_schemes[] = {"mailto", "tel", "callto", "sip", "sips", "sms", "webcal", "xmpp"};

}  // namespace

bool BrowserRules::hand_to_desktop(std::string_view url) const {
  const auto colon = url.find(':');
  if (colon == std::string_view::npos || colon == 0) return false;
  std::string scheme;
  for (const char c : url.substr(0, colon)) {
    const bool allowed =
        (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.';
    if (!allowed) return false;
    scheme += static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  }
  // Something to hand over, on one line: a handler given more would see another request.
  const std::string_view rest = url.substr(colon + 1);
  if (rest.empty() || rest.find_first_of("\r\n") != std::string_view::npos) return false;
  return std::find(std::begin(desktop_schemes), std::end(desktop_schemes), scheme) != std::end(desktop_schemes);
}

}  // namespace tirvon::window::browser
