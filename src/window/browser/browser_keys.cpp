// The browser keys: reload, find, print, back and forward, and full screen
// where a browser has them. Back and forward come before the page: the engine takes Alt
// with an arrow as a scroll of the page, so they would never come back
// otherwise. The rest go to the page first and act only when it left them.
// A reload of the answer to a form asks first, since it sends the form again.

#include <string>

#include "window/browser/browser_rules.hpp"
#include "window/browser/browser_texts.hpp"

namespace tirvon::window::browser {
namespace {

using platform::BrowserAction;
using platform::BrowserKey;
using platform::KeyPress;

struct Chord {
  BrowserKey key;
  bool control;
  bool shift;
  BrowserAction action;
};

// Without Alt or another modifier.
constexpr Chord after_page_keys[] = {
    {BrowserKey::F5, false, false, BrowserAction::Reload},
    {BrowserKey::LetterR, true, false, BrowserAction::Reload},
    {BrowserKey::F5, false, true, BrowserAction::ReloadBypassingCache},
    {BrowserKey::LetterR, true, true, BrowserAction::ReloadBypassingCache},
    {BrowserKey::LetterF, true, false, BrowserAction::ShowFindBar},
    {BrowserKey::LetterP, true, false, BrowserAction::Print},
    {BrowserKey::F3, false, false, BrowserAction::FindNext},
    {BrowserKey::F3, false, true, BrowserAction::FindPrevious},
};

}  // namespace

BrowserAction BrowserRules::key_before_page(const KeyPress& press) const {
  // Full screen is the window's, whatever the page does with the key.
  if (press.key == BrowserKey::F11 && !press.alt && !press.control && !press.shift && !press.other_modifier) {
    return BrowserAction::ToggleFullScreen;
  }
  if (!press.alt || press.control || press.shift || press.other_modifier) return BrowserAction::None;
  switch (press.key) {
    case BrowserKey::Left: return BrowserAction::Back;
    case BrowserKey::Right: return BrowserAction::Forward;
    default: return BrowserAction::None;
  }
}

BrowserAction BrowserRules::key_after_page(const KeyPress& press, bool find_bar_open) const {
  if (press.alt || press.other_modifier) return BrowserAction::None;
  for (const auto& chord : after_page_keys) {
    if (chord.key != press.key || chord.control != press.control || chord.shift != press.shift) continue;
    // F3 searches on only while the find bar shows.
    const bool searches = chord.action == BrowserAction::FindNext || chord.action == BrowserAction::FindPrevious;
    if (searches && !find_bar_open) return BrowserAction::None;
    return chord.action;
  }
  return BrowserAction::None;
}

std::optional<platform::ScriptDialogView> BrowserRules::resend_form_question() const {
  // No is the default: a second order or payment cannot be taken back.
  platform::ScriptDialogView view;
  view.title = words(Text::SendFormAgain);
  view.icon = platform::ScriptDialogView::Icon::Question;
  view.message = words(Text::SendFormAgain);
  view.secondary = words(Text::SendFormAgainDetail);
  view.buttons = {{words(Text::NoButton), platform::DialogButton::Role::Cancel},
                  {words(Text::YesButton), platform::DialogButton::Role::Ok}};
  view.default_button = 0;
  return view;
}

platform::FindBarTexts BrowserRules::find_bar() const { return {words(Text::FindPlaceholder), words(Text::FindClose)}; }

std::string BrowserRules::match_count(std::optional<unsigned> matches) const {
  if (!matches) return words(Text::NoMatches);
  if (*matches == 1) return words(Text::OneMatch);
  return words(Text::Matches, {{"count", std::to_string(*matches)}});
}

}  // namespace tirvon::window::browser
