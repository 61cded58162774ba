// Links the engine cannot show: mail, telephone and the other schemes a
// desktop hands to a program of its own. The engine would replace the ERP
// page with its error for them; they go to the desktop's handler instead,
// and the page stays where it is. Only the schemes below: a scheme that
// reaches files or runs code (file:, javascript:, data:) or that names an
// unknown program is never handed over on a page's word, and a page hands
// nothing over by itself, without the user's click: a program of the
// desktop opening unasked is not the page's to decide.

#include <algorithm>
#include <string>

#include "window/browser/browser_rules.hpp"

namespace tirvon::window::browser {
namespace {

constexpr std::string_view desktop_schemes[] = {"mailto", "tel", "callto", "sip", "sips", "sms", "webcal", "xmpp"};

bool desktop_scheme(std::string_view url) {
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

}  // namespace

platform::LinkTarget BrowserRules::link_target(std::string_view url, bool gesture) const {
  if (!desktop_scheme(url)) return platform::LinkTarget::Engine;
  return gesture ? platform::LinkTarget::Desktop : platform::LinkTarget::Nowhere;
}

}  // namespace tirvon::window::browser
