/*
 * Plays both sides of a web view for tests, with no engine behind it. The _impl methods note in
 * fields, and mostly in the platform's log too, what the program asked of the view. The simulate_
 * methods take the engine's part: they put an event to the window's browser rules and keep what
 * would be shown or done. The two halves meet in document_url, which navigate_impl sets and from
 * which later dialogs, certificate errors, permission questions and pop-ups take their address or
 * origin, so a test navigates before simulating those.
 */
#include "platform/fake/fake_platform.hpp"

#include "core/url/url.hpp"

namespace tirvon::platform::fake {

FakeWebView::FakeWebView(FakePlatform& platform, FakeNativeWindow& window, const WebViewConfig& web_view_config,
                         WebViewHandler& handler)
    : WebView(handler, web_view_config.local_origin_label, web_view_config.local_origin_scheme),
      config(web_view_config),
      platform_(platform),
      window_(window) {
  // The window's pointer back to its view; the destructor clears it again.
  window_.web_view = this;
  if (platform.message_clock) set_message_clock(platform.message_clock);
  log("create scripts=" + std::to_string(config.document_start_scripts.size()));
}

// Reads the window's title and pointer, so the window must outlive its view.
FakeWebView::~FakeWebView() {
  detach();
  log("release");
  // A newer view may have registered itself with the same window; its pointer must survive the end
  // of the older one.
  if (window_.web_view == this) window_.web_view = nullptr;
}

// The title is read at each call: under the title "Main", focusing logs "web-view Main: focus",
// and a later title change shows in later entries only.
void FakeWebView::log(const std::string& entry) const { platform_.log("web-view " + window_.title + ": " + entry); }

void FakeWebView::navigate_impl(std::string_view url) {
  navigations.emplace_back(url);
  // Takes effect at once, as if the load had already arrived.
  document_url = url;
  log("navigate " + std::string(url));
}

void FakeWebView::reload_impl() { log("reload " + document_url); }

// The script is kept but not run, and leaves no log entry.
void FakeWebView::evaluate_script_impl(std::string_view script) { evaluated_scripts.emplace_back(script); }

void FakeWebView::set_bounds_impl(PhysicalRect new_bounds) {
  bounds = new_bounds;
  log("bounds " + std::to_string(new_bounds.size.width) + "x" + std::to_string(new_bounds.size.height));
}

void FakeWebView::focus_impl() {
  focused = true;
  log("focus");
}

void FakeWebView::set_visible_impl(bool now_visible) {
  visible = now_visible;
  log(std::string("visible ") + (now_visible ? "yes" : "no"));
}

void FakeWebView::ask_page_to_close_impl() {
  ++close_asks;
  // Counted on the platform as well, so the total across views outlives each of them.
  ++platform_.page_close_asks;
  // A page without a leave question agrees within this very call; with one, the request stays
  // undelivered here, as while a user is still deciding.
  if (!has_leave_question) deliver_page_close_request();
}

}  // namespace tirvon::platform::fake

namespace tirvon::platform::fake {
namespace {

const char* action_name(BrowserAction action) {
  switch (action) {
    case BrowserAction::None: return "none";
    case BrowserAction::Reload: return "reload";
    case BrowserAction::ReloadBypassingCache: return "reload-bypassing-cache";
    case BrowserAction::ShowFindBar: return "find-bar";
    case BrowserAction::FindNext: return "find-next";
    case BrowserAction::FindPrevious: return "find-previous";
    case BrowserAction::Print: return "print";
    case BrowserAction::Back: return "back";
    case BrowserAction::Forward: return "forward";
    case BrowserAction::ToggleFullScreen: return "full-screen";
  }
  // Reached only by a value outside the enumerators, as the switch has no default.
  return "none";
}

// A window configured without browser rules gets default-constructed ones. They are static because
// the result is a reference that must outlive the call.
const BrowserFeatures& rules_of(const WebViewConfig& config) {
  static const BrowserFeatures engine_defaults;
  return config.browser ? *config.browser : engine_defaults;
}

}  // namespace

// The rules get two chances at a key, before and after the page; the second is asked only if the
// first gave None. The resulting action is recorded and returned, not carried out: a Reload does
// not reach reload_impl.
BrowserAction FakeWebView::simulate_key(const KeyPress& press, bool find_bar_open) {
  const BrowserFeatures& rules = rules_of(config);
  BrowserAction action = rules.key_before_page(press);
  if (action == BrowserAction::None) action = rules.key_after_page(press, find_bar_open);
  const bool reloads = action == BrowserAction::Reload || action == BrowserAction::ReloadBypassingCache;
  if (reloads && document_answered_form) {
    if (auto question = rules.resend_form_question()) {
      resend_questions.push_back(std::move(*question));
      // A declined resend leaves its question in resend_questions but nothing in browser_actions
      // or the log, and the caller sees None.
      if (!resend_answer) return BrowserAction::None;
    }
  }
  if (action != BrowserAction::None) {
    browser_actions.push_back(action);
    log(std::string("key ") + action_name(action));
  }
  return action;
}

bool FakeWebView::simulate_script_dialog(ScriptDialogKind kind, std::string_view message, std::string_view default_text,
                                         std::optional<DialogAsker> asker) {
  if (!asker) {
    // The top-level document, with its origin as an engine serialises it.
    const auto url = core::Url::parse(document_url);
    // An address that does not parse gives an empty origin.
    asker = DialogAsker{DialogAsker::Frame::TopLevel, url ? url->origin() : std::string()};
  }
  auto shown = rules_of(config).script_dialog(kind, *asker, message, default_text);
  if (!shown) return false;
  script_dialogs.push_back(std::move(*shown));
  return true;
}

// Runs a whole download in one call, without writing a file. An accepted one ends with three
// statuses: starting, one progress line and the end. A refused one is still added to downloads,
// with no question and no statuses.
void FakeWebView::simulate_download(std::string_view suggested, std::uint64_t received, std::uint64_t announced,
                                    std::optional<DownloadFailure> failure, bool cancelled_here, bool user_gesture) {
  const BrowserFeatures& rules = rules_of(config);
  ShownDownload shown;
  shown.question = rules.download_question(DownloadRequest{std::string(suggested), user_gesture});
  if (shown.question) {
    // Built from the name the rules chose, which may differ from the suggested one.
    const std::string destination = "/home/user/Downloads/" + shown.question->file_name;
    shown.statuses.push_back(rules.download_texts().starting);
    shown.statuses.push_back(rules.download_progress(received, announced));
    // cancelled_here counts only together with a failure; without one the download ends as
    // finished, whatever the flag says.
    const DownloadEnd end = failure ? rules.download_failed(*failure, cancelled_here, "engine says no")
                                    : rules.download_finished(received, announced, destination);
    shown.statuses.push_back(end.status);
    shown.removed = end.remove_file;
  }
  downloads.push_back(std::move(shown));
}

// retry is passed on as given, not worked out from earlier entries in sign_ins.
bool FakeWebView::simulate_sign_in(SignInScheme scheme, bool proxy, std::string_view host, std::string_view realm,
                                   bool retry) {
  auto shown = rules_of(config).sign_in(scheme, proxy, host, realm, retry);
  if (!shown) return false;
  sign_ins.push_back(std::move(*shown));
  return true;
}

bool FakeWebView::simulate_certificate_error(CertificateProblems problems) {
  auto page = rules_of(config).certificate_error_page(document_url, problems);
  if (!page) return false;
  // document_url stays at the failed address, so later simulated events still take their origin
  // from it.
  alternate_pages.push_back(ShownPage{document_url, std::move(*page)});
  log("alternate-page " + document_url);
  return true;
}

bool FakeWebView::simulate_slow_first_page() {
  auto shown = rules_of(config).loading_view();
  if (!shown) return false;
  loading_views.push_back(std::move(*shown));
  log("loading-view");
  return true;
}

LinkTarget FakeWebView::simulate_link(std::string_view url, bool gesture) {
  const LinkTarget target = rules_of(config).link_target(url, gesture);
  switch (target) {
    case LinkTarget::Desktop:
      // Logged before the open, whose result is dropped: a failed open changes neither the entry
      // nor the returned target.
      log("to-desktop " + std::string(url));
      (void)platform_.shell_open(std::string(url), std::nullopt);
      break;
    case LinkTarget::Engine: navigate(url); break;
    case LinkTarget::Nowhere: log("dropped " + std::string(url)); break;
  }
  return target;
}

PermissionDecision FakeWebView::simulate_permission_request(PermissionKind kind, std::optional<bool> remembered) {
  const BrowserFeatures& rules = rules_of(config);
  const PermissionDecision decision = rules.permission(kind, remembered);
  // Only Ask leaves a question behind; a decision the rules make alone is visible just in the
  // return value.
  if (decision == PermissionDecision::Ask) {
    const auto url = core::Url::parse(document_url);
    permission_questions.push_back(rules.permission_question(kind, url ? url->origin() : std::string()));
  }
  return decision;
}

bool FakeWebView::simulate_popup_request(std::string_view opener_url, std::string_view url, bool user_gesture) {
  const auto origin = [](std::string_view address) {
    const auto parsed = core::Url::parse(address);
    return parsed ? parsed->origin() : std::string();
  };
  // open_popups is the count before this request: after two accepted pop-ups the third request
  // carries 2. A refused one leaves the count unchanged.
  PopupRequest request{std::string(url), origin(opener_url), origin(document_url), user_gesture, open_popups};
  if (!rules_of(config).open_popup(request)) return false;
  ++open_popups;
  popup_urls.emplace_back(url);
  log("popup " + std::string(url));
  return true;
}

}  // namespace tirvon::platform::fake
