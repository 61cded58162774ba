#pragma once
// What a desktop browser gives the pages it shows, as a backend asks for it
// where the engine leaves it to the application: the browser keys, script
// dialogs, downloads, sign-in questions and certificate errors, site
// permissions and pop-up windows. A backend reports what the engine heard
// (a key, a dialog a page opens, a download that ended) and shows what the
// answer says; the rules and the texts are the window layer's
// (window/browser/), which hands them to every web view it configures.
// The defaults here leave everything to the engine, as a view without a
// host of the window layer gets it.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tirvon::platform {

// --- Browser keys ---

enum class BrowserKey { Other, F3, F5, F11, Left, Right, LetterF, LetterP, LetterR };

struct KeyPress {
  BrowserKey key = BrowserKey::Other;
  bool control = false;
  bool shift = false;
  bool alt = false;
  // Any other modifier the desktop counts (super, hyper, meta).
  bool other_modifier = false;
};

enum class BrowserAction {
  None,
  Reload,
  ReloadBypassingCache,
  ShowFindBar,
  FindNext,
  FindPrevious,
  Print,
  Back,
  Forward,
  ToggleFullScreen,
};

struct FindBarTexts {
  std::string placeholder;
  std::string close_tooltip;
};

// --- Script dialogs ---

enum class ScriptDialogKind { Alert, Confirm, Prompt, LeavePage };

struct DialogButton {
  // What the button does; Ok and Leave accept, Cancel and Stay decline.
  enum class Role { Ok, Cancel, Leave, Stay };
  std::string label;  // with its mnemonic
  Role role = Role::Ok;
  [[nodiscard]] bool accepts() const { return role == Role::Ok || role == Role::Leave; }
};

// Who asks for a script dialog. The engine names only the page's window;
// the asking document tells its origin and whether it is the top-level one
// through a channel of the backend's own, and a dialog that came without
// that word is from a document that did not say.
struct DialogAsker {
  enum class Frame { TopLevel, Embedded, Unknown };
  Frame frame = Frame::Unknown;
  std::string origin;  // as the engine serialises it; empty or "null" for none
};

struct ScriptDialogView {
  enum class Icon { Information, Question };
  std::string title;
  Icon icon = Icon::Information;
  std::string message;
  std::string secondary;  // under the message; empty for none
  // In the order they are shown; the default is the one Enter presses.
  std::vector<DialogButton> buttons;
  std::size_t default_button = 0;
  // A prompt's field, with the page's default text in it.
  bool entry = false;
  std::string entry_text;
};

// --- Downloads ---

struct DownloadRequest {
  std::string suggested_name;  // the server's, as the engine reports it
  bool user_gesture = false;   // a click or key press of the user led to it
};

struct DownloadQuestion {
  std::string title;
  std::string cancel_label;
  std::string save_label;
  std::string file_name;  // offered in the user's download folder
  // A download the user did not start asks first whether to save it at
  // all, with Cancel as the default; empty for one the user started.
  std::string first_question;  // names the file
  std::string go_on_label;
};

struct DownloadTexts {
  std::string list_title;  // the window listing the downloads
  std::string starting;
  std::string cancel_label;
};

enum class DownloadFailure { CancelledByUser, Destination, Network };

struct DownloadEnd {
  bool failed = false;
  // The file under the chosen name is not the download: remove it.
  bool remove_file = false;
  std::string status;
};

// --- Sign-in questions and certificate errors ---

enum class SignInScheme { Password, ClientCertificate, ServerTrust };

struct SignInView {
  std::string title;
  std::string message;
  std::string user_label;
  std::string password_label;
  std::string cancel_label;
  std::string sign_in_label;
};

// Why the system does not trust a certificate; any number at once.
enum class CertificateProblem : std::uint8_t {
  UnknownAuthority = 1 << 0,
  BadIdentity = 1 << 1,
  NotActivated = 1 << 2,
  Expired = 1 << 3,
  Revoked = 1 << 4,
  Insecure = 1 << 5,
  Unchecked = 1 << 6,
};
using CertificateProblems = std::uint8_t;

// --- Site permissions ---

enum class PermissionKind { Notifications, Location, Media, DeviceInfo, Other };

enum class PermissionDecision {
  Ask,  // put the question of permission_question to the user
  Allow,
  Deny,
  Engine,  // left to the engine
};

struct PermissionQuestion {
  std::string title;
  std::string message;
  bool allow_by_default = false;
};

enum class PermissionAnswer { Allowed, Denied, Closed };

// --- Pages that cannot be reached ---

// Why the main frame's document did not come, as far as the engine tells.
enum class LoadProblem {
  Refused,       // nothing listens at the server's address
  NameNotFound,  // the server's name did not resolve
  TimedOut,      // the server did not answer in time
  NoNetwork,     // the system has no route to the server
  ServerFailed,  // a 5xx answer with no body to show
  Other,         // anything else: left to the engine
};

// Shown over a first page that has not drawn `after` its navigation began.
struct LoadingView {
  std::uint32_t after_ms = 0;
  std::string language;  // BCP 47, as the page's `lang` would carry it
  std::string text;
};

// --- Links ---

enum class LinkTarget { Engine, Desktop, Nowhere };

// --- Pop-up windows ---

// A page's request for a new top-level window.
struct PopupRequest {
  std::string url;            // what it would show; empty for a blank page
  std::string opener_origin;  // the asking document's, as the engine serialises it
  std::string top_origin;     // the top-level document's of the opener's window
  bool user_gesture = false;  // a click or key press of the user led to it
  std::size_t open_now = 0;   // pop-ups of the opener's window open now
};

struct PopupSize {
  int width = 0;
  int height = 0;
};

class BrowserFeatures {
 public:
  virtual ~BrowserFeatures() = default;

  // Keys, where the view has them: the first call sees a key before the
  // page does, the second one the page left alone.
  [[nodiscard]] virtual BrowserAction key_before_page(const KeyPress&) const { return BrowserAction::None; }
  [[nodiscard]] virtual BrowserAction key_after_page(const KeyPress&, bool /*find_bar_open*/) const {
    return BrowserAction::None;
  }
  [[nodiscard]] virtual FindBarTexts find_bar() const { return {}; }
  // Asked before a reload key loads a document that answered a form again,
  // which sends the form again; null reloads without asking.
  [[nodiscard]] virtual std::optional<ScriptDialogView> resend_form_question() const { return std::nullopt; }
  // What the find bar says of a search; `matches` absent when nothing matched.
  [[nodiscard]] virtual std::string match_count(std::optional<unsigned>) const { return {}; }

  // Script dialogs: null leaves the dialog to the engine.
  [[nodiscard]] virtual std::optional<ScriptDialogView> script_dialog(ScriptDialogKind, const DialogAsker&,
                                                                      std::string_view /*message*/,
                                                                      std::string_view /*default_text*/) const {
    return std::nullopt;
  }

  // Downloads: null lets the engine save without asking.
  [[nodiscard]] virtual std::optional<DownloadQuestion> download_question(const DownloadRequest&) const {
    return std::nullopt;
  }
  // Where the save question opens: the user's download folder (empty when
  // none is configured), else `home`.
  [[nodiscard]] virtual std::string download_folder(std::string_view configured, std::string_view home) const {
    return std::string(configured.empty() ? home : configured);
  }
  [[nodiscard]] virtual DownloadTexts download_texts() const { return {}; }
  [[nodiscard]] virtual std::string download_progress(std::uint64_t /*received*/, std::uint64_t /*announced*/) const {
    return {};
  }
  // The engine says the download finished, with the bytes it received and
  // the length the server announced (0 for none).
  [[nodiscard]] virtual DownloadEnd download_finished(std::uint64_t /*received*/, std::uint64_t /*announced*/,
                                                      std::string_view /*destination*/) const {
    return {};
  }
  [[nodiscard]] virtual DownloadEnd download_failed(DownloadFailure, bool /*cancelled_here*/,
                                                    std::string_view /*engine_message*/) const {
    return DownloadEnd{true, false, {}};
  }

  // Sign-in questions: null leaves the request to the engine.
  [[nodiscard]] virtual std::optional<SignInView> sign_in(SignInScheme, bool /*proxy*/, std::string_view /*host*/,
                                                          std::string_view /*realm*/, bool /*retry*/) const {
    return std::nullopt;
  }
  // The page shown in place of one whose certificate failed, at its address;
  // null leaves the failure to the engine.
  [[nodiscard]] virtual std::optional<std::string> certificate_error_page(std::string_view /*url*/,
                                                                          CertificateProblems) const {
    return std::nullopt;
  }

  // A start that cannot reach the server: the page shown in its place on
  // the local origin, for the `attempt`-th failure in a row of loads of
  // `retry_url`; it tries again by itself after retry_delay_ms(attempt).
  // Null leaves the failure to the engine.
  [[nodiscard]] virtual std::optional<std::string> unreachable_page(LoadProblem, unsigned /*attempt*/,
                                                                    std::string_view /*retry_url*/) const {
    return std::nullopt;
  }
  [[nodiscard]] virtual std::uint32_t retry_delay_ms(unsigned /*attempt*/) const { return 0; }
  // What a first page that is slow to draw shows meanwhile; null: nothing.
  [[nodiscard]] virtual std::optional<LoadingView> loading_view() const { return std::nullopt; }

  // Site permissions; `remembered` is the site's kept answer.
  [[nodiscard]] virtual PermissionDecision permission(PermissionKind, std::optional<bool> /*remembered*/) const {
    return PermissionDecision::Engine;
  }
  [[nodiscard]] virtual PermissionQuestion permission_question(PermissionKind, std::string_view /*origin*/) const {
    return {};
  }
  // The answer to keep for the site, if any.
  [[nodiscard]] virtual std::optional<bool> permission_to_keep(PermissionAnswer) const { return std::nullopt; }

  // Links: whether the engine loads `url`, or hands it to the desktop's
  // handler for its scheme (mail, telephone) with the page staying where it
  // is, or drops it. `gesture`: the user's click or key led to it.
  [[nodiscard]] virtual LinkTarget link_target(std::string_view /*url*/, bool /*gesture*/) const {
    return LinkTarget::Engine;
  }

  // Pop-up windows: whether a page's new-window request opens one.
  [[nodiscard]] virtual bool open_popup(const PopupRequest&) const { return false; }
  // The client size of a pop-up: `asked`, what the page named in
  // window.open's features (0 for what it left out), within `room`, the
  // work area of the opener's monitor (0 when unknown).
  [[nodiscard]] virtual PopupSize popup_size(PopupSize asked, PopupSize /*room*/) const { return asked; }
  [[nodiscard]] virtual std::string popup_title(std::string_view page_title, std::string_view url) const {
    return std::string(page_title.empty() ? url : page_title);
  }
};

}  // namespace tirvon::platform
