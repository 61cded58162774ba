// The parts of a notification that need no OS: the toast's XML content and
// whether the application's identity may tag it.

#include <gtest/gtest.h>

#include "platform/notification.hpp"

namespace tirvon::platform {
namespace {

// Feeds tables of input to three functions that need no running system and compares their results:
// toast_xml, runs_from_development_build and toast_icon_source. The XML is compared as a whole
// string, so the order of its elements is fixed as well. The first case spreads the five
// characters that XML escapes over title, body and icon.
TEST(ToastXml, CarriesTitleBodyIconAndTheDefaultSoundInAnyLetterCase) {
  for (const std::string sound : {"default", "DEFAULT", "Default"}) {
    const Notification full{"Invoice 42 <paid>", "R$ 1.200 & \"fees\"", "C:\\icons\\erp's.png", sound, {}, {}};
    EXPECT_EQ(toast_xml(full),
              "<toast><visual><binding template=\"ToastGeneric\">"
              "<text>Invoice 42 &lt;paid&gt;</text>"
              "<text>R$ 1.200 &amp; &quot;fees&quot;</text>"
              "<image placement=\"appLogoOverride\" src=\"C:\\icons\\erp&apos;s.png\"/>"
              "</binding></visual>"
              "<audio src=\"ms-winsoundevent:Notification.Default\"/></toast>")
        << sound;
  }
}

// A short name gets the "ms-winsoundevent:Notification." prefix, so "IM" becomes
// "ms-winsoundevent:Notification.IM", while a name that already has it stays as it is. No sound
// asks for silence explicitly.
TEST(ToastXml, IsSilentWithoutSoundAndNamesAnyOtherSound) {
  struct Case {
    std::optional<std::string> sound;
    std::string audio;
  };
  const Case cases[] = {
      {std::nullopt, "<audio silent=\"true\"/>"},
      {"IM", "<audio src=\"ms-winsoundevent:Notification.IM\"/>"},
      {"ms-winsoundevent:Notification.Looping.Alarm", "<audio src=\"ms-winsoundevent:Notification.Looping.Alarm\"/>"},
  };
  for (const auto& c : cases) {
    // An absent body or icon must leave out its element, not produce an empty one.
    const Notification only_title{"Saved", std::nullopt, std::nullopt, c.sound, {}, {}};
    EXPECT_EQ(toast_xml(only_title),
              "<toast><visual><binding template=\"ToastGeneric\"><text>Saved</text></binding></visual>" + c.audio +
                  "</toast>");
  }
}

// The executable has to sit directly in build/linux/bin or build/windows/bin. The refused paths
// each miss a part: no bin folder, "bench" as the preset, "out" in place of build, or no folders
// at all.
TEST(DevelopmentBuild, IsRecognisedOnlyInTheTwoOutputFoldersOfTheBuildPresets) {
  struct Case {
    std::filesystem::path executable;
    bool development;
  };
  const Case cases[] = {
      {"/home/dev/erp/build/linux/bin/erp-tirvon", true},
      {"/home/dev/erp/build/windows/bin/erp-tirvon.exe", true},
      {"/opt/erp-tirvon/bin/erp-tirvon", false},
      {"/home/dev/erp/build/linux/erp-tirvon", false},
      {"/home/dev/erp/build/bench/bin/erp-tirvon", false},
      {"/home/dev/erp/out/linux/bin/erp-tirvon", false},
      {"erp-tirvon", false},
  };
  for (const auto& c : cases) EXPECT_EQ(runs_from_development_build(c.executable), c.development) << c.executable;
}

// Drive and share paths become file URLs, with a space turned into %20 and # into %23 while "ã"
// stays; a file URL passes unchanged in any letter case. Web addresses, relative paths, a drive
// without a slash and a share without a server name are refused.
TEST(ToastIconSource, LocalFilesOnly) {
  struct Case {
    std::string icon;
    std::optional<std::string> source;  // none: refused
  };
  const Case cases[] = {
      {"C:\\Users\\João\\icon.png", "file:///C:/Users/João/icon.png"},
      {"c:/images/a b#1.png", "file:///c:/images/a%20b%231.png"},
      {"\\\\server\\share\\icon.png", "file://server/share/icon.png"},
      {"file:///C:/icon.png", "file:///C:/icon.png"},
      {"FILE:///C:/icon.png", "FILE:///C:/icon.png"},
      {"https://erp.example/icon.png", std::nullopt},
      {"http://erp.example/icon.png", std::nullopt},
      {"icon.png", std::nullopt},
      {"\\\\\\x", std::nullopt},
      {"C:icon.png", std::nullopt},
  };
  for (const Case& c : cases) {
    const auto source = toast_icon_source(c.icon);
    if (c.source) {
      // The message reads the error only when the check fails, which is when there is one.
      ASSERT_TRUE(source.has_value()) << c.icon << ": " << source.error();
      EXPECT_EQ(*source, *c.source) << c.icon;
    } else {
      EXPECT_FALSE(source.has_value()) << c.icon << " became " << *source;
    }
  }
  // The refusal names the scheme it found.
  EXPECT_EQ(toast_icon_source("https://erp.example/i.png").error(),
            "a notification on Windows shows local images only, not https: ones");
}

}  // namespace
}  // namespace tirvon::platform
