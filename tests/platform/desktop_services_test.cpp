// The Linux backend's desktop services against real ones: a recording
// notification service owning the freedesktop name on this test's private
// session bus (dbus-run-session), and a recording program set as the
// desktop's default handler for https URLs.

#include <gio/gio.h>
#include <gtest/gtest.h>

#include "platform/platform.hpp"
#include "support/desktop_recorders.hpp"

namespace tirvon::platform {
namespace {

using tirvon::test_support::DefaultHttpsHandler;
using tirvon::test_support::RecordingNotificationService;

// Puts a recorder in place first, then calls notify or shell_open on a newly created platform and
// compares what the recorder received. A recorded notification is one line of five fields joined
// by "|": application name, icon, title, body and sound.
TEST(DesktopNotification, ReachesTheNotificationServiceWithTitleBodyIconAndSound) {
  ASSERT_NE(g_getenv("DBUS_SESSION_BUS_ADDRESS"), nullptr) << "run under dbus-run-session";
  RecordingNotificationService service;
  // The recorder must own the name before notify is called, or the calls would not reach it.
  ASSERT_TRUE(service.owned());
  auto platform = create_platform();
  platform->notify(
      Notification{"Nota emitida", "NF 1234 & <b>", "/usr/share/icons/erp.png", "DEFAULT", "id", "ERP Tirvon+"});
  platform->notify(Notification{"Só título", std::nullopt, std::nullopt, std::nullopt, std::nullopt, "ERP Tirvon+"});
  // The sound "DEFAULT" arrives as "message-new-instant". The second notification has no icon,
  // body or sound, and those fields stay empty between the bars.
  EXPECT_EQ(service.calls(),
            (std::vector<std::string>{"ERP Tirvon+|/usr/share/icons/erp.png|Nota emitida|NF 1234 & <b>|"
                                      "message-new-instant",
                                      "ERP Tirvon+||Só título||"}));
}

TEST(ShellOpenOnTheDesktop, StartsTheDefaultHttpsHandlerWithTheExactUrl) {
  DefaultHttpsHandler handler;
  auto platform = create_platform();
  // The query, the ampersand and the fragment would each show a URL that was cut or escaped again
  // on its way.
  const std::string url = "https://erp.example.com/ajuda?tema=notas&x=1#fim";
  const auto opened = platform->shell_open(url, std::nullopt);
  ASSERT_TRUE(opened.has_value()) << opened.error().message;
  EXPECT_EQ(handler.opened(1), std::vector<std::string>{url});
}

TEST(ShellOpenOnTheDesktop, ReportsTheSystemsTextWhenNothingHandlesTheScheme) {
  DefaultHttpsHandler handler;
  auto platform = create_platform();
  const auto opened = platform->shell_open("tirvon-nothing-handles-this:abc", std::nullopt);
  ASSERT_FALSE(opened.has_value());
  // The wording comes from the system, so only its presence is checked.
  EXPECT_FALSE(opened.error().message.empty());
  EXPECT_EQ(opened.error().kind, PlatformErrorKind::ShellOpen);
  EXPECT_TRUE(handler.opened(0).empty());
}

}  // namespace
}  // namespace tirvon::platform
