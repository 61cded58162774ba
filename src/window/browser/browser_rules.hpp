#pragma once
// The browser features' rules, as every web view of the application gets
// them (see platform/browser_features.hpp for what a backend asks): which
// keys do what, what a script dialog, a sign-in question or a permission
// question says and which answer it gives, when a download is the file and
// when it is not, the page that says why a certificate failed, and how a
// pop-up window opens. Their texts come from the application's catalogue
// (core/texts.hpp), all in the one language the rules are made with.

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string>
#include <utility>

#include "core/texts.hpp"
#include "platform/browser_features.hpp"

namespace tirvon::window::browser {

class BrowserRules final : public platform::BrowserFeatures {
 public:
  // The texts in `language`; by default the one the application speaks.
  explicit BrowserRules(core::Language language = core::language_in_use()) : language_(language) {}

  // browser_keys.cpp
  [[nodiscard]] platform::BrowserAction key_before_page(const platform::KeyPress& press) const override;
  [[nodiscard]] platform::BrowserAction key_after_page(const platform::KeyPress& press,
                                                       bool find_bar_open) const override;
  [[nodiscard]] platform::FindBarTexts find_bar() const override;
  [[nodiscard]] std::optional<platform::ScriptDialogView> resend_form_question() const override;
  [[nodiscard]] std::string match_count(std::optional<unsigned> matches) const override;

  // browser_dialogs.cpp
  [[nodiscard]] std::optional<platform::ScriptDialogView> script_dialog(platform::ScriptDialogKind kind,
                                                                        const platform::DialogAsker& asker,
                                                                        std::string_view message,
                                                                        std::string_view default_text) const override;
  [[nodiscard]] std::optional<platform::SignInView> sign_in(platform::SignInScheme scheme, bool proxy,
                                                            std::string_view host, std::string_view realm,
                                                            bool retry) const override;
  [[nodiscard]] platform::PermissionDecision permission(platform::PermissionKind kind,
                                                        std::optional<bool> remembered) const override;
  [[nodiscard]] platform::PermissionQuestion permission_question(platform::PermissionKind kind,
                                                                 std::string_view origin) const override;
  [[nodiscard]] std::optional<bool> permission_to_keep(platform::PermissionAnswer answer) const override;

  // browser_downloads.cpp
  [[nodiscard]] std::optional<platform::DownloadQuestion> download_question(
      const platform::DownloadRequest& request) const override;
  [[nodiscard]] platform::DownloadTexts download_texts() const override;
  [[nodiscard]] std::string download_progress(std::uint64_t received, std::uint64_t announced) const override;
  [[nodiscard]] platform::DownloadEnd download_finished(std::uint64_t received, std::uint64_t announced,
                                                        std::string_view destination) const override;
  [[nodiscard]] platform::DownloadEnd download_failed(platform::DownloadFailure why, bool cancelled_here,
                                                      std::string_view engine_message) const override;

  // browser_pages.cpp
  [[nodiscard]] std::optional<std::string> certificate_error_page(
      std::string_view url, platform::CertificateProblems problems) const override;
  [[nodiscard]] bool open_popup(const platform::PopupRequest& request) const override;
  [[nodiscard]] platform::PopupSize popup_size(platform::PopupSize asked, platform::PopupSize room) const override;
  [[nodiscard]] std::string popup_title(std::string_view page_title, std::string_view url) const override;

  // browser_start.cpp
  [[nodiscard]] std::optional<std::string> unreachable_page(platform::LoadProblem problem, unsigned attempt,
                                                            std::string_view retry_url) const override;
  [[nodiscard]] std::uint32_t retry_delay_ms(unsigned attempt) const override;
  [[nodiscard]] std::optional<platform::LoadingView> loading_view() const override;

  // browser_links.cpp
  [[nodiscard]] platform::LinkTarget link_target(std::string_view url, bool gesture) const override;

 private:
  // The text of `key` in the rules' language, its places filled with `values`.
  [[nodiscard]] std::string words(
      core::Text key, std::initializer_list<std::pair<std::string_view, std::string_view>> values = {}) const;

  core::Language language_;
};

// At most this many pop-ups of one window are open at once.
inline constexpr std::size_t most_popups = 5;

// The one set of rules in `language`, shared by every web view and pop-up.
[[nodiscard]] std::shared_ptr<const platform::BrowserFeatures> browser_rules(core::Language language);

// A server's name for a download as the save question offers it: no
// character that reorders or hides what follows (so the real type is what
// the name ends with), no control characters or folder separators, runs of
// white space as one space, no leading dots; the word for a file in
// `language` ("download") when nothing is left.
[[nodiscard]] std::string offered_file_name(std::string_view suggested, core::Language language);

}  // namespace tirvon::window::browser
