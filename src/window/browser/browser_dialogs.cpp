// The questions pages put through the browser: script dialogs, sign-in
// questions and permission questions.
//
// Script dialogs are the desktop's own, where the engine would draw them
// inside the page, and titled with who asks: the top-level document by its
// origin, an embedded one as such, with its origin when it has one. An
// embedded page of another site must never ask in the application's name
// (for its password, say), so a dialog whose document did not say who it
// is counts as an embedded page's. The leave-page question
// does not show the page's own text: pages used it to keep users in.
// Notifications are asked once per site; location, camera and microphone
// are refused without a question: the ERP needs none. Certificates in a
// sign-in request are the engine's own business.

#include <string>

#include "window/browser/browser_rules.hpp"
#include "window/browser/browser_texts.hpp"

namespace tirvon::window::browser {

using platform::DialogButton;
using platform::PermissionDecision;
using platform::PermissionKind;
using platform::ScriptDialogKind;
using platform::ScriptDialogView;

namespace {

std::string asker_title(const platform::DialogAsker& asker) {
  using Frame = platform::DialogAsker::Frame;
  const bool named = !asker.origin.empty() && asker.origin != "null";
  if (asker.frame == Frame::TopLevel) return named ? asker.origin : std::string(text::this_page_says);
  if (asker.frame == Frame::Embedded && named)
    return std::string(text::embedded_page_at) + asker.origin + std::string(text::says);
  return std::string(text::embedded_page_says);
}

}  // namespace

std::optional<ScriptDialogView> BrowserRules::script_dialog(ScriptDialogKind kind, const platform::DialogAsker& asker,
                                                            std::string_view message,
                                                            std::string_view default_text) const {
  ScriptDialogView view;
  view.title = asker_title(asker);
  view.message = message;
  const DialogButton ok{std::string(text::ok), DialogButton::Role::Ok};
  const DialogButton cancel{std::string(text::cancel), DialogButton::Role::Cancel};
  switch (kind) {
    case ScriptDialogKind::Alert:
      view.icon = ScriptDialogView::Icon::Information;
      view.buttons = {ok};
      break;
    case ScriptDialogKind::Confirm:
      view.icon = ScriptDialogView::Icon::Question;
      view.buttons = {cancel, ok};
      view.default_button = 1;
      break;
    case ScriptDialogKind::Prompt:
      view.icon = ScriptDialogView::Icon::Question;
      view.buttons = {cancel, ok};
      view.default_button = 1;
      view.entry = true;
      view.entry_text = default_text;
      break;
    case ScriptDialogKind::LeavePage:
      view.icon = ScriptDialogView::Icon::Question;
      view.message = text::leave_page;
      view.secondary = text::leave_page_detail;
      view.buttons = {{std::string(text::stay), DialogButton::Role::Stay},
                      {std::string(text::leave), DialogButton::Role::Leave}};
      view.default_button = 0;
      break;
  }
  return view;
}

std::optional<platform::SignInView> BrowserRules::sign_in(platform::SignInScheme scheme, bool proxy,
                                                          std::string_view host, std::string_view realm,
                                                          bool retry) const {
  if (scheme != platform::SignInScheme::Password) return std::nullopt;
  platform::SignInView view;
  view.title = text::sign_in_title;
  view.message = std::string(proxy ? text::the_proxy : text::the_server) + std::string(host) +
                 std::string(text::asks_for_password);
  if (!realm.empty()) view.message += std::string(text::it_says) + std::string(realm);
  if (retry) view.message += text::not_accepted;
  view.user_label = text::user_name;
  view.password_label = text::password;
  view.cancel_label = text::cancel;
  view.sign_in_label = text::sign_in;
  return view;
}

PermissionDecision BrowserRules::permission(PermissionKind kind, std::optional<bool> remembered) const {
  switch (kind) {
    case PermissionKind::Notifications:
      if (remembered) return *remembered ? PermissionDecision::Allow : PermissionDecision::Deny;
      return PermissionDecision::Ask;
    case PermissionKind::Location:
    case PermissionKind::Media:
    case PermissionKind::DeviceInfo: return PermissionDecision::Deny;
    case PermissionKind::Other: return PermissionDecision::Engine;
  }
  return PermissionDecision::Engine;
}

platform::PermissionQuestion BrowserRules::permission_question(PermissionKind, std::string_view origin) const {
  return {std::string(text::notifications_title),
          std::string(text::allow) + std::string(origin) + std::string(text::to_notify), false};
}

std::optional<bool> BrowserRules::permission_to_keep(platform::PermissionAnswer answer) const {
  // Closing the question without an answer refuses this once and asks again next time.
  switch (answer) {
    case platform::PermissionAnswer::Allowed: return true;
    case platform::PermissionAnswer::Denied: return false;
    case platform::PermissionAnswer::Closed: return std::nullopt;
  }
  return std::nullopt;
}

}  // namespace tirvon::window::browser
