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

std::string asker_title(const platform::DialogAsker& asker, core::Language language) {
  using Frame = platform::DialogAsker::Frame;
  const bool named = !asker.origin.empty() && asker.origin != "null";
  if (asker.frame == Frame::TopLevel)
    return named ? asker.origin : std::string(core::text(Text::ThisPageSays, language));
  if (asker.frame == Frame::Embedded && named)
    return core::fill(core::text(Text::EmbeddedPageAtSays, language), {{"origin", asker.origin}});
  return std::string(core::text(Text::EmbeddedPageSays, language));
}

}  // namespace

std::optional<ScriptDialogView> BrowserRules::script_dialog(ScriptDialogKind kind, const platform::DialogAsker& asker,
                                                            std::string_view message,
                                                            std::string_view default_text) const {
  ScriptDialogView view;
  view.title = asker_title(asker, language_);
  view.message = message;
  const DialogButton ok{words(Text::OkButton), DialogButton::Role::Ok};
  const DialogButton cancel{words(Text::CancelButton), DialogButton::Role::Cancel};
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
      view.message = words(Text::LeavePage);
      view.secondary = words(Text::LeavePageDetail);
      view.buttons = {{words(Text::StayButton), DialogButton::Role::Stay},
                      {words(Text::LeaveButton), DialogButton::Role::Leave}};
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
  view.title = words(Text::SignInTitle);
  view.message = words(proxy ? Text::ProxyAsksForPassword : Text::ServerAsksForPassword, {{"host", host}});
  if (!realm.empty()) view.message += "\n" + words(Text::SignInItSays, {{"realm", realm}});
  if (retry) view.message += "\n" + words(Text::SignInNotAccepted);
  view.user_label = words(Text::UserNameLabel);
  view.password_label = words(Text::PasswordLabel);
  view.cancel_label = words(Text::CancelButton);
  view.sign_in_label = words(Text::SignInButton);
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
  return {words(Text::NotificationsTitle), words(Text::AllowNotifications, {{"site", origin}}), false};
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
