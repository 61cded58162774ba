#pragma once
// The application's own texts in the two languages its users read:
// Portuguese (Brazil) and English, looked up by a key. The language follows
// the system's user-interface language: any Portuguese one gets Portuguese,
// everything else English. Backends ask the system (the locale environment,
// GetUserDefaultUILanguage) and hand the answer to the rules here.
//
// A text may hold named places, "{product}" for example, that fill()
// replaces; both languages of a key name the same places.
//
// Adding a text: a key in Text (before Count) and its row in texts.cpp,
// where a check at compile time keeps the table and the keys in step.

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace tirvon::core {

enum class Language { PortugueseBrazil, English };

enum class Text {
  // The dialog of a failed start.
  StartFailedHeading,
  StartFailedGeneric,
  StartFailedGenericAdvice,
  EngineFailed,
  EngineFailedAdvice,
  RuntimeMissing,
  RuntimeMissingAdvice,
  RuntimeMissingInstallAdvice,
  ProfileFolderUnusable,
  ProfileFolderAdvice,
  OtherInstanceOptions,
  OtherInstanceAdvice,
  RuntimeUpdating,
  RuntimeUpdatingAdvice,
  NoDisplay,
  FailureCode,
  ShowDetails,
  HideDetails,
  DetailsLabel,
  CloseButton,
  InstallButton,
  // Installing the engine's run time from that dialog.
  RuntimeInstallHeading,
  RuntimeDownloading,
  RuntimeDownloadingOf,
  RuntimeCheckingSignature,
  RuntimeInstalling,
  RuntimeStartingAgain,
  RuntimeInstallFailedHeading,
  RuntimeDownloadFailed,
  RuntimeNotSignedByMicrosoft,
  RuntimeInstallerFailed,
  RuntimeStillMissing,
  RestartFailed,
  RuntimeInstallFailedAdvice,
  // The browser features, the progress window and the pages of the local origin.
  FindPlaceholder,
  FindClose,
  OneMatch,
  Matches,
  NoMatches,
  SendFormAgain,
  SendFormAgainDetail,
  YesButton,
  NoButton,
  OkButton,
  CancelButton,
  SaveButton,
  StayButton,
  LeaveButton,
  SignInButton,
  EmbeddedPageAtSays,
  EmbeddedPageSays,
  ThisPageSays,
  LeavePage,
  LeavePageDetail,
  SaveFile,
  UnnamedDownload,
  UnaskedDownload,
  ChooseWhereToSave,
  DownloadsTitle,
  DownloadStarting,
  DownloadOf,
  SavedTo,
  DownloadCutShort,
  DownloadCancelled,
  DownloadCancelledByPage,
  DownloadNotWritten,
  DownloadBrokeOff,
  SignInTitle,
  ProxyAsksForPassword,
  ServerAsksForPassword,
  SignInItSays,
  SignInNotAccepted,
  UserNameLabel,
  PasswordLabel,
  NotSecureTitle,
  NotProven,
  TryLater,
  CertUnknownAuthority,
  CertBadIdentity,
  CertNotActivated,
  CertExpired,
  CertRevoked,
  CertInsecure,
  CertUnchecked,
  NotificationsTitle,
  AllowNotifications,
  ProgressCancelling,
  ProgressCancelButton,
  ProgressCloseButton,
  FailurePageTitle,
  FailurePageText,
  FailurePageButton,
  // The question about a page that stopped responding.
  NotRespondingTitle,
  NotRespondingText,
  ReloadButton,
  WaitButton,
  // The page of a start that cannot reach the ERP, and the state of a first
  // page that is slow to draw.
  UnreachableTitle,
  UnreachableRefused,
  UnreachableNameNotFound,
  UnreachableTimedOut,
  UnreachableNoNetwork,
  UnreachableServerFailed,
  UnreachableNextTry,
  UnreachableTrying,
  TryAgainButton,
  LoadingErp,
  // The update's progress window.
  UpdateWindowTitle,
  UpdateHeading,
  UpdateWaitingForServer,
  UpdateDownloaded,
  UpdateDownloadedOf,
  UpdateVerifying,
  // The installers' check for the engine's run time (webview2-setup), which
  // shows these in a message box of its own.
  SetupTitle,
  SetupRuntimeMissing,
  SetupNotDownloaded,
  SetupNotSigned,
  SetupInstallerFailed,
  SetupInstallerEndedWith,
  SetupStillMissing,
  SetupInstallerSource,
  SetupRuntimeAdvice,
  Count
};

inline constexpr std::size_t text_count = static_cast<std::size_t>(Text::Count);

// The key's name, as tests and diagnostics show it ("CloseButton").
[[nodiscard]] std::string_view text_name(Text key);

// The text of `key` in `language`.
[[nodiscard]] std::string_view text(Text key, Language language);

// The language the application's windows and pages speak in this
// process: English until the start chooses the system's.
void use_language(Language language);
[[nodiscard]] Language language_in_use();

// The text of `key` in the language in use.
[[nodiscard]] std::string_view text(Text key);

// The language as a page's `lang` carries it: "pt-BR", "en".
[[nodiscard]] std::string_view language_tag(Language language);

// A byte count as people read it in `language`: "512 bytes", "1.5 MB" in
// English, "1,5 MB" in Portuguese (units of 1000, one decimal).
[[nodiscard]] std::string readable_size(std::uint64_t bytes, Language language);

// `pattern` with each "{name}" of `values` replaced by its value; a place
// without a value stays as written.
[[nodiscard]] std::string fill(std::string_view pattern,
                               std::initializer_list<std::pair<std::string_view, std::string_view>> values);

// The language for a locale name as the system gives it: POSIX
// ("pt_BR.UTF-8", "pt_PT@euro", "C"), BCP 47 ("pt-BR") or the C library's
// long form on Windows ("Portuguese_Brazil.1252").
[[nodiscard]] Language language_from_locale(std::string_view locale);

// The user's language: the first of LC_ALL, LC_MESSAGES and LANG that is
// set and not empty decides, as for the C library's messages; when none is,
// `otherwise` does: the language the system stores for the user's
// interface where it has one beside the environment (Windows), else English.
// Every window, dialog and page of the application speaks what this gives.
[[nodiscard]] Language language_from_locale_environment(std::optional<std::string_view> lc_all,
                                                        std::optional<std::string_view> lc_messages,
                                                        std::optional<std::string_view> lang,
                                                        Language otherwise = Language::English);

// The language for a Windows language identifier (GetUserDefaultUILanguage):
// its primary language, the low ten bits, decides.
[[nodiscard]] Language language_from_windows_language_id(std::uint16_t language_id);

}  // namespace tirvon::core
