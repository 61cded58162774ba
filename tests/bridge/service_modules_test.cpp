// The Shell, Dialog and Notification modules' own rules, on the fake
// backend: what reaches the system, and the exact texts pages get.

#include <gtest/gtest.h>

#include "bridge/modules/dialog_module.hpp"
#include "bridge/modules/notification_module.hpp"
#include "bridge/modules/shell_module.hpp"
#include "platform/fake/fake_platform.hpp"

namespace tirvon::bridge::modules {
namespace {

const std::string scope_pattern = "^((mailto:\\w+)|(tel:\\w+)|(https?://\\w+)).+";

// The result is dereferenced directly, so scope_pattern has to compile. Tests keep the Regex in a
// local because shell_open takes its address.
core::Regex scope() { return *core::Regex::compile(scope_pattern); }

TEST(ShellOpen, HandsListedUrlsToTheSystemAsGiven) {
  platform::fake::FakePlatform platform;
  const auto pattern = scope();
  for (const std::string url : {"https://erp.example.com/ajuda?tema=notas#fim", "http://intranet/x",
                                "mailto:suporte@example.com", "tel:5511999990000"}) {
    EXPECT_TRUE(shell_open(platform, &pattern, url, std::nullopt).has_value()) << url;
  }
  // A named program is recorded as the path, ` with ` and the name; std::nullopt leaves the path
  // alone.
  EXPECT_TRUE(shell_open(platform, &pattern, "https://erp.example.com", std::string("firefox")).has_value());
  EXPECT_EQ(platform.shell_opened(),
            (std::vector<std::string>{"https://erp.example.com/ajuda?tema=notas#fim", "http://intranet/x",
                                      "mailto:suporte@example.com", "tel:5511999990000",
                                      "https://erp.example.com with firefox"}));
}

TEST(ShellOpen, RefusesPathsOutsideTheScopeWithThePatternAndReachesNothing) {
  platform::fake::FakePlatform platform;
  const auto pattern = scope();
  // Spells the scope pattern out again, so a change to scope_pattern has to be made here too.
  const std::string refusal =
      "shell error: failed to open: Scoped command argument at position 0 was found, but failed regex validation "
      "^((mailto:\\w+)|(tel:\\w+)|(https?://\\w+)).+";
  for (const std::string path : {"file:///etc/passwd", "javascript:alert(1)", "https://", "https://x",
                                 "ftp://files.example.com/a", "C:\\Windows\\system32\\calc.exe", " https://a.b"}) {
    const auto opened = shell_open(platform, &pattern, path, std::nullopt);
    ASSERT_FALSE(opened.has_value()) << path;
    EXPECT_EQ(opened.error().message, refusal) << path;
    EXPECT_EQ(opened.error().kind, BridgeErrorKind::NotAllowed) << path;
  }
  EXPECT_TRUE(platform.shell_opened().empty());
}

TEST(ShellOpen, NamesAnUnlistedProgramBeforeLookingAtThePath) {
  platform::fake::FakePlatform platform;
  const auto pattern = scope();
  // The path would fail the scope by itself, so getting the program's message proves that the
  // program is checked first. `Firefox` is refused although `firefox` opens above, so letter case
  // counts; an empty name is still a named program, unlike std::nullopt.
  for (const std::string program : {"cmd.exe", "powershell", "Firefox", ""}) {
    const auto opened = shell_open(platform, &pattern, "file:///etc/passwd", program);
    ASSERT_FALSE(opened.has_value());
    EXPECT_EQ(opened.error().message, "unknown program name: " + program);
    EXPECT_EQ(opened.error().kind, BridgeErrorKind::NotAllowed);
  }
  EXPECT_TRUE(platform.shell_opened().empty());
}

TEST(ShellOpen, ReportsTheSystemsFailureText) {
  platform::fake::FakePlatform platform;
  // Makes the fake's open fail with this text. The URL below has to match the scope, or the call
  // would end in the NotAllowed refusal instead.
  platform.shell_error = "No application is registered as handling this file";
  const auto pattern = scope();
  const auto opened = shell_open(platform, &pattern, "https://erp.example.com", std::nullopt);
  ASSERT_FALSE(opened.has_value());
  EXPECT_EQ(opened.error().message,
            "shell error: failed to open: Scoped shell IO error: No application is registered as handling this file");
  // Allowed and tried: the system, not the scope, said no.
  EXPECT_EQ(opened.error().kind, BridgeErrorKind::Failed);
}

TEST(AskDialog, TakesItsLevelFromTheTypeInAnyLetterCase) {
  struct Case {
    std::optional<std::string> type;
    platform::DialogLevel level;
  };
  // An absent type and an unknown one both give Info. `errors` rules out prefix matching: it
  // begins with `error` yet must not give Error.
  const Case cases[] = {
      {std::nullopt, platform::DialogLevel::Info}, {"info", platform::DialogLevel::Info},
      {"question", platform::DialogLevel::Info},   {"warning", platform::DialogLevel::Warning},
      {"WARNING", platform::DialogLevel::Warning}, {"Error", platform::DialogLevel::Error},
      {"errors", platform::DialogLevel::Info},     {"", platform::DialogLevel::Info},
  };
  for (const auto& c : cases) EXPECT_EQ(dialog_level(c.type), c.level) << c.type.value_or("(none)");
}

TEST(AskDialog, DefaultsTheTitleToTheProductNameAndKeepsTheLabelsInOrder) {
  // The function takes the message before the title, while AskRequest holds the title first.
  // Absent labels stay absent; only the title has a default.
  EXPECT_EQ(ask_dialog_request("Sair?", std::nullopt, std::nullopt, std::nullopt, "ERP Tirvon+"),
            (platform::AskRequest{"ERP Tirvon+", "Sair?", platform::DialogLevel::Info, std::nullopt}));
  const std::pair<std::string, std::string> labels{"Sim, sair", "Ficar"};
  EXPECT_EQ(ask_dialog_request("Sair?", std::string("Confirmação"), std::string("warning"), labels, "ERP Tirvon+"),
            (platform::AskRequest{"Confirmação", "Sair?", platform::DialogLevel::Warning, labels}));
}

TEST(Notification, IsTaggedWithTheApplicationIdentifier) {
  // The four given strings come through unchanged, followed by the identifier and then the product
  // name.
  const auto made =
      notification_for({"Nota emitida", "NF 1234", "icon.png", "default"}, "br.com.tirvon.erp", "ERP Tirvon+");
  EXPECT_EQ(made, (platform::Notification{"Nota emitida", "NF 1234", "icon.png", "default", "br.com.tirvon.erp",
                                          "ERP Tirvon+"}));
}

TEST(Notification, TakesLocalFilesAndHttpsUrlsAsIcons) {
  // A file URL is local when its host is empty or `localhost`, upper case included. A single
  // letter before a colon, as in `C:/` or `a:b`, must not be refused as a scheme.
  for (const std::string icon :
       {"icon.png", "icons/erp.png", "/usr/share/icons/erp.png", "C:\\icons\\erp.png", "C:/icons/erp.png",
        "file:///usr/share/icons/erp.png", "file:///C:/icons/erp.png", "file://localhost/C:/icons/erp.png",
        "FILE://LOCALHOST/usr/share/icons/erp.png", "https://erp.example.com/icon.png", "HTTPS://erp.example.com/i.png",
        "message-new-instant", "a:b"}) {
    EXPECT_TRUE(check_notification_icon(icon).has_value()) << icon;
  }
}

TEST(Notification, RefusesIconsThatCouldReachAnotherHostOrAreNoFileNorHttps) {
  struct Case {
    std::string icon;
    bool another_host;  // else: neither a local file nor https
  };
  const Case cases[] = {
      {"\\\\fileserver\\share\\x.png", true},
      {"//fileserver/share/x.png", true},
      {"\\/fileserver/share/x.png", true},
      {"/\\fileserver/share/x.png", true},
      {"\\\\?\\UNC\\fileserver\\share\\x.png", true},
      {"  \\\\fileserver\\share\\x.png", true},
      {"file://fileserver/share/x.png", true},
      {"FILE://FileServer/share/x.png", true},
      {"file://10.0.0.5/share/x.png", true},
      {"file://%66ileserver/share/x.png", true},
      {"file:\\\\fileserver\\share\\x.png", true},
      {"file:////fileserver/share/x.png", true},
      {"file:///%5C%5Cfileserver/share/x.png", true},
      {" file://fileserver/share/x.png", true},
      {"http://erp.example.com/icon.png", false},
      {"smb://fileserver/share/x.png", false},
      {"ftp://files.example.com/x.png", false},
      {"data:image/png;base64,iVBORw0KGgo=", false},
      {"https://", false},
  };
  for (const auto& c : cases) {
    const auto checked = check_notification_icon(c.icon);
    ASSERT_FALSE(checked.has_value()) << c.icon;
    // The icon is quoted exactly as passed, so leading blanks and escapes must show up in the
    // message untrimmed and undecoded.
    const std::string expected =
        c.another_host ? "notification icon `" + c.icon +
                             "` may name a file on another host; an icon must be a local file or an https URL"
                       : "notification icon `" + c.icon + "` is neither a local file nor an https URL";
    EXPECT_EQ(checked.error().message, expected);
  }
}

}  // namespace
}  // namespace tirvon::bridge::modules
