// What the dialog of a failed start says, per failure and language, and
// that start-up shows it only after the windows have gone.

#include "app/fatal_message.hpp"

#include <gtest/gtest.h>

#include <sstream>

#include "app/startup.hpp"
#include "platform/fake/fake_platform.hpp"

namespace tirvon::app {
namespace {

using core::Language;
using core::Text;
using platform::EngineCause;
using platform::PlatformError;
using platform::PlatformErrorKind;

constexpr std::string_view product = "ERP Tirvon+";

// The failure goes in twice: as debug text of the form "Platform(...)", which the dialog's details
// must begin with, and as the PlatformError itself, whose EngineStartFailure carries the cause,
// code and folder that the wording is chosen from. The folder stays empty for causes that have
// none to name.
platform::FatalError engine_error(EngineCause cause, std::uint32_t code, std::filesystem::path folder = {}) {
  PlatformError error{PlatformErrorKind::WebViewCreation, "the web engine environment was not created",
                      platform::EngineStartFailure{cause, code, std::move(folder)}};
  return platform::FatalError{"Platform(" + platform::debug_string(error) + ")", error};
}

// The expected wording comes from the same text table as the dialog, so rewording a text does not
// break these tests; picking the wrong key does.
std::string words(Text key, Language language, std::string_view folder = {}) {
  return core::fill(core::text(key, language), {{"product", product}, {"folder", folder}});
}

TEST(FatalMessage, EachFailureGetsItsOwnWordsInEitherLanguage) {
  const auto folder = std::filesystem::path("/home/ana/.local/share/com.erp-tirvonplus.app");
  // The last four rows carry no EngineStartFailure. WebViewCreation without one still gets the
  // engine wording, the same as EngineCause::Other; EventLoopCreation gets its own text with the
  // generic advice; WindowCreation, and a FatalError holding nothing but debug text, fall back to
  // the generic pair.
  const struct {
    const char* name;
    platform::FatalError error;
    Text what;
    Text advice;
  } cases[] = {
      {"run time missing", engine_error(EngineCause::RuntimeMissing, 0x80070002), Text::RuntimeMissing,
       Text::RuntimeMissingAdvice},
      {"profile folder", engine_error(EngineCause::ProfileFolder, 0x80070005, folder), Text::ProfileFolderUnusable,
       Text::ProfileFolderAdvice},
      {"other instance", engine_error(EngineCause::OtherInstance, 0x8007139F), Text::OtherInstanceOptions,
       Text::OtherInstanceAdvice},
      {"run time updating", engine_error(EngineCause::RuntimeUpdating, 0x80070070), Text::RuntimeUpdating,
       Text::RuntimeUpdatingAdvice},
      {"other engine failure", engine_error(EngineCause::Other, 0x80004005), Text::EngineFailed,
       Text::EngineFailedAdvice},
      {"engine failure without a cause",
       platform::fatal(PlatformError{PlatformErrorKind::WebViewCreation, "the local origin has no label"}),
       Text::EngineFailed, Text::EngineFailedAdvice},
      {"no display",
       platform::fatal(PlatformError{PlatformErrorKind::EventLoopCreation, "GTK could not be initialised"}),
       Text::NoDisplay, Text::StartFailedGenericAdvice},
      {"window", platform::fatal(PlatformError{PlatformErrorKind::WindowCreation, "no window"}),
       Text::StartFailedGeneric, Text::StartFailedGenericAdvice},
      {"invalid label", platform::FatalError{"InvalidLabel(\"Window label must include only...\")"},
       Text::StartFailedGeneric, Text::StartFailedGenericAdvice},
  };
  for (const auto language : {Language::PortugueseBrazil, Language::English}) {
    for (const auto& each : cases) {
      SCOPED_TRACE(each.name);
      const auto dialog = fatal_message(each.error, language, product);
      EXPECT_EQ(dialog.title, product);
      EXPECT_EQ(dialog.heading, words(Text::StartFailedHeading, language));
      // The folder is passed for every row although only the profile folder error holds it, so
      // another row's text that began to mention the folder would fail here.
      EXPECT_EQ(dialog.text, words(each.what, language, folder.string()) + "\n\n" + words(each.advice, language));
      // Only the beginning is compared, because a failure with a code has one more line after its
      // debug text.
      EXPECT_TRUE(dialog.details.starts_with(each.error.debug)) << dialog.details;
      EXPECT_EQ(dialog.close_label, core::text(Text::CloseButton, language));
      EXPECT_EQ(dialog.show_details_label, core::text(Text::ShowDetails, language));
      EXPECT_EQ(dialog.hide_details_label, core::text(Text::HideDetails, language));
    }
  }
}

TEST(FatalMessage, TheFolderIsNamedAndTheFailureCodeIsInTheDetails) {
  // Made from UTF-8 whatever the system's narrow code page is.
  const auto folder = std::filesystem::path(u8"/srv/perfis/joão/com.erp-tirvonplus.app");
  const auto dialog =
      fatal_message(engine_error(EngineCause::ProfileFolder, 0x80070005, folder), Language::PortugueseBrazil, product);
  // The folder stands on a line of its own: one newline before it, and after it the blank line
  // that parts the explanation from the advice.
  EXPECT_NE(dialog.text.find("\n/srv/perfis/joão/com.erp-tirvonplus.app\n\n"), std::string::npos) << dialog.text;
  // The code's label follows the dialog's language, while the number keeps the same form, 0x and
  // upper-case hexadecimal digits.
  EXPECT_TRUE(dialog.details.ends_with("\nCódigo da falha: 0x80070005")) << dialog.details;
  const auto english = fatal_message(engine_error(EngineCause::OtherInstance, 0x8007139F), Language::English, product);
  EXPECT_TRUE(english.details.ends_with("\nFailure code: 0x8007139F")) << english.details;
  // No code, no line for it.
  const auto uncoded = fatal_message(platform::FatalError{"Setup(\"x\")"}, Language::English, product);
  EXPECT_EQ(uncoded.details, "Setup(\"x\")");
}

// Several codes may share a cause: 0x80070005 and 0x80070050 both give ProfileFolder. Codes
// without a cause of their own, zero included, give Other, so the lookup has an answer for each
// row.
TEST(FatalMessage, WebView2FailureCodesNameTheirCauses) {
  const struct {
    std::uint32_t code;
    EngineCause cause;
  } cases[] = {
      {0x80070002, EngineCause::RuntimeMissing},
      {0x80070005, EngineCause::ProfileFolder},
      {0x80070050, EngineCause::ProfileFolder},
      {0x8007139F, EngineCause::OtherInstance},
      {0x80070070, EngineCause::RuntimeUpdating},
      {0x8007064E, EngineCause::RuntimeUpdating},
      {0x80004005, EngineCause::Other},
      {0x80004004, EngineCause::Other},
      {0, EngineCause::Other},
  };
  for (const auto& each : cases) {
    EXPECT_EQ(platform::engine_cause_for_code(each.code), each.cause) << platform::code_text(each.code);
  }
}

// A start that is expected to fail, taken through app::run so that the exit code, the error stream
// and the dialog can all be checked. Set the platform's failures and the hooks before calling
// run(); it replaces only the random hook, with fixed bytes.
struct FailingStart {
  platform::fake::FakePlatform platform;
  Hooks hooks;
  std::ostringstream errors;

  int run() {
    hooks.random = [](std::span<std::uint8_t> out) -> std::expected<void, core::Error> {
      std::fill(out.begin(), out.end(), std::uint8_t{7});
      return {};
    };
    return app::run([] { return build_app_settings(); }, platform, hooks, {}, errors);
  }
};

TEST(FatalMessage, AFailedWebViewIsShownOnceItsWindowHasGoneAfterTheFatalLine) {
  FailingStart start;
  start.platform.web_view_error = PlatformError{PlatformErrorKind::WebViewCreation, "refused",
                                                platform::EngineStartFailure{EngineCause::OtherInstance, 0x8007139F}};
  start.hooks.language = Language::PortugueseBrazil;
  start.hooks.fatal_dialog = true;
  EXPECT_EQ(start.run(), 101);
  // The fatal line shows the error's kind and message only. The cause and code set above do not
  // appear in it; the cause shows in the dialog's wording instead.
  EXPECT_EQ(start.errors.str(), "ERP Tirvon+ failed while running: Platform(WebViewCreation(\"refused\"))\n");
  const auto dialogs = start.platform.fatal_dialogs();
  ASSERT_EQ(dialogs.size(), 1u);
  EXPECT_EQ(dialogs[0].text, words(Text::OtherInstanceOptions, Language::PortugueseBrazil) + "\n\n" +
                                 words(Text::OtherInstanceAdvice, Language::PortugueseBrazil));
  // The window was made and shown, and was gone when the dialog came, last of all.
  const auto journal = start.platform.journal();
  EXPECT_NE(std::find(journal.begin(), journal.end(), "window ERP Tirvon+: show activate=yes"), journal.end());
  EXPECT_TRUE(journal.back().starts_with("fatal-dialog ")) << journal.back();
  // The fake's window list still counts the one window that was made, so its size cannot show that
  // the window has gone. The second check does: it holds one count per dialog, here a single
  // dialog with 0 windows left.
  EXPECT_EQ(start.platform.windows.size(), 1u);
  EXPECT_EQ(start.platform.windows_at_fatal_dialog, std::vector<std::size_t>{0});
}

// Two separate ways to end without a visible dialog. With the hook off, the platform is never
// asked; with fatal_dialog_shown false, it is asked once and the request is still recorded. In
// both, the exit code stays 101 and the fatal line is written, so the failure is reported even
// when nobody sees a dialog.
TEST(FatalMessage, NoDialogWhenNoOneIsAtTheDesktopOrNoneCanBeShown) {
  FailingStart unattended;
  unattended.platform.fail_web_view_creation = true;
  unattended.hooks.fatal_dialog = false;
  EXPECT_EQ(unattended.run(), 101);
  EXPECT_TRUE(unattended.platform.fatal_dialogs().empty());
  EXPECT_TRUE(unattended.errors.str().starts_with("ERP Tirvon+ failed while running: "));

  FailingStart no_display;
  no_display.platform.fail_web_view_creation = true;
  no_display.platform.fatal_dialog_shown = false;
  no_display.hooks.fatal_dialog = true;
  EXPECT_EQ(no_display.run(), 101);
  EXPECT_EQ(no_display.platform.fatal_dialogs().size(), 1u);
  EXPECT_TRUE(no_display.errors.str().starts_with("ERP Tirvon+ failed while running: "));
}

}  // namespace
}  // namespace tirvon::app
