/*
 * Pins the values compiled into the application and the way bad ones are reported. Most tests take
 * a fresh AppSettings from built() and compare one area of it: identity, window, origin, bridge,
 * update, icon, loader page or packaging. The last test spoils a single field of the compiled-in
 * source at a time and expects construction to fail with that field's name. A deliberate change to
 * a built-in value therefore has to be made here too.
 */
#include <brotli/decode.h>
#include <gtest/gtest.h>

#include <string>

#include "app/build_settings.hpp"
#include "app/settings.hpp"

namespace tirvon::app {
namespace {

AppSettings built() {
  auto settings = build_app_settings();
  // The streamed error is evaluated only when the check fails. That matters because error() may
  // not be called on a result that holds a value.
  EXPECT_TRUE(settings.has_value()) << settings.error().field << ": " << settings.error().message;
  return *std::move(settings);
}

TEST(AppSettings, PackageIdentityAndIdentifier) {
  const auto s = built();
  EXPECT_EQ(s.package.name, "ERP Tirvon+");
  EXPECT_EQ(s.package.version.to_string(), "1.0.3");
  EXPECT_EQ(s.package.version.major, 1u);
  EXPECT_EQ(s.package.version.minor, 0u);
  EXPECT_EQ(s.package.version.patch, 3u);
  // The version 1.0.3 has neither a "-" nor a "+" suffix, so both parts are empty.
  EXPECT_TRUE(s.package.version.pre.empty());
  EXPECT_TRUE(s.package.version.build.empty());
  EXPECT_EQ(s.package.authors, "you");
  EXPECT_EQ(s.package.description, "ERP Tirvon+ Web App");
  EXPECT_EQ(s.package.product_name, s.package.name);
  EXPECT_EQ(s.package.version_text, "1.0.3");
  EXPECT_EQ(s.identifier, "com.erp-tirvonplus.app");
}

TEST(AppSettings, MainWindowOpensTheLoginPageMaximisedWithAMinimumSize) {
  const auto s = built();
  ASSERT_EQ(s.windows.size(), 1u);
  const auto& w = s.windows[0];
  EXPECT_EQ(w.label, "main");
  // The window's address is either a full URL or an application path. get_if gives null for the
  // other kind, and the assertion stops the test before it is dereferenced.
  const auto* url = std::get_if<core::Url>(&w.url);
  ASSERT_NE(url, nullptr);
  // The origin is taken from the build's constant, so the test follows a build made for another
  // server.
  EXPECT_EQ(url->href(), std::string(build::erp_origin) + "/login");
  EXPECT_EQ(url->pathname(), "/login");
  EXPECT_EQ(w.title, "ERP Tirvon+");
  EXPECT_EQ(w.width, 1920.0);
  EXPECT_EQ(w.height, 1080.0);
  EXPECT_EQ(w.min_width, 800.0);
  EXPECT_EQ(w.min_height, 600.0);
  EXPECT_FALSE(w.max_width || w.max_height || w.x || w.y);
  EXPECT_TRUE(w.centered && w.maximized && w.resizable && w.maximizable && w.minimizable && w.closable);
  EXPECT_TRUE(w.visible && w.decorated && w.focused);
  EXPECT_FALSE(w.fullscreen || w.transparent || w.always_on_top || w.capture_protected || w.hidden_from_taskbar);
  EXPECT_FALSE(w.theme.has_value());
  EXPECT_FALSE(w.native_file_drop);
  EXPECT_FALSE(w.user_agent || w.extra_engine_arguments || w.tab_group);
  EXPECT_EQ(w.title_bar_style, TitleBarStyle::Visible);
}

TEST(AppSettings, LocalOriginServesTheApplicationPathWithoutAPolicy) {
  const auto s = built();
  EXPECT_EQ(std::get<AppPath>(s.origin.content_location).path, "../dist");
  EXPECT_EQ(std::get<AppPath>(s.origin.dev_content_location).path, "../dist");
  EXPECT_FALSE(s.origin.use_http_scheme);
  EXPECT_FALSE(s.origin.content_security_policy || s.origin.dev_content_security_policy);
  // The setting can hold something other than a bool, in which case std::get throws and the test
  // fails.
  EXPECT_EQ(std::get<bool>(s.origin.keep_policy_unmodified), false);
}

TEST(AppSettings, BridgeGrantsNothingBeyondTheShellOpenPattern) {
  const auto s = built();
  EXPECT_EQ(s.bridge.pattern, BridgePattern::Plain);
  EXPECT_FALSE(s.bridge.global_api_object || s.bridge.freeze_prototype);
  EXPECT_TRUE(s.bridge.remote_domain_scopes.empty());
  EXPECT_TRUE(s.bridge.shell_command_scopes.empty());
  // Goes through whatever groups exist, so a newly added group that grants something fails here
  // without being listed, and its name is printed.
  for (const auto& [name, group] : s.bridge.operation_groups) {
    EXPECT_FALSE(group.all) << name;
    EXPECT_TRUE(group.operations.empty()) << name;
    EXPECT_TRUE(group.scope.empty()) << name;
  }
  ASSERT_TRUE(s.bridge.shell_open_scope.has_value());
  // A backslash lost or doubled in the pattern's literal would change this length.
  EXPECT_EQ(s.bridge.shell_open_scope->pattern().size(), 42u);
}

TEST(AppSettings, ShellOpenPatternAdmitsOnlyMailTelAndWebLinks) {
  const auto s = built();
  // Refers into s, which is why the settings are kept in a variable of their own.
  const auto& scope = *s.bridge.shell_open_scope;
  struct Case {
    const char* url;
    bool allowed;
  };
  for (const auto& c : {
           Case{"https://example.com/x", true},
           Case{"http://a.b", true},
           Case{"mailto:joao@example.com", true},
           Case{"tel:5511999990000", true},
           Case{"https://ex", true},
           Case{"https://sítio.br/página", true},  // \w is Unicode-aware
           Case{"https://e", false},               // a word character and then at least one more
           Case{"https://", false},
           Case{"https:///etc/passwd", false},
           Case{"file:///C:/Windows/System32/calc.exe", false},
           Case{"javascript:alert(1)", false},
           Case{" https://example.com", false},
           Case{"HTTPS://example.com", false},
           Case{"ftp://example.com/file", false},
       }) {
    EXPECT_EQ(scope.search(c.url), c.allowed) << c.url;
  }
}

TEST(AppSettings, UpdateEndpointsAreTriedWinThenMac) {
  const auto s = built();
  EXPECT_TRUE(s.update.active);
  EXPECT_TRUE(s.update.prompt_user);
  ASSERT_TRUE(s.update.endpoints.has_value());
  // Asserted before the two entries are indexed. Their order is part of the contract, with the win
  // address at index 0.
  ASSERT_EQ(s.update.endpoints->size(), 2u);
  const std::string origin(build::update_origin);
  EXPECT_EQ((*s.update.endpoints)[0].href(), origin + "/download/erp/win/version.json");
  EXPECT_EQ((*s.update.endpoints)[1].href(), origin + "/download/erp/mac/version.json");
  EXPECT_EQ(s.update.public_key, build::update_public_key);
  EXPECT_EQ(s.update.public_key.size(), 152u);
  EXPECT_EQ(s.update.install_mode, InstallMode::Passive);
  EXPECT_TRUE(s.update.installer_args.empty());
}

TEST(AppSettings, DefaultIconIs256SquareRgba) {
  const auto s = built();
  EXPECT_EQ(s.default_window_icon.width, 256u);
  EXPECT_EQ(s.default_window_icon.height, 256u);
  // 256 * 256 pixels of 4 bytes each make 262144.
  ASSERT_EQ(s.default_window_icon.rgba.size(), 262144u);
  // The corners are transparent and the centre opaque, so alpha really is carried.
  EXPECT_EQ(s.default_window_icon.rgba[3], 0);
  // Row 128, column 128 is pixel 128 * 256 + 128 = 32896. Times 4 bytes, plus 3 to reach alpha,
  // gives byte 131587.
  EXPECT_EQ(s.default_window_icon.rgba[(128 * 256 + 128) * 4 + 3], 255);
}

TEST(AppSettings, LoaderPageIsStoredCompressedAndForwardsToTheLoginPage) {
  const auto s = built();
  ASSERT_EQ(s.assets.entries().size(), 1u);
  auto stored = s.assets.find("/index.html");
  ASSERT_TRUE(stored.has_value());
  std::string page(64 * 1024, '\0');
  // Goes in as the room available and comes back as the decoded length. A page larger than 64 KiB
  // would make the decoder report an error, so the buffer has to grow with the page.
  std::size_t size = page.size();
  ASSERT_EQ(
      BrotliDecoderDecompress(stored->size(), stored->data(), &size, reinterpret_cast<std::uint8_t*>(page.data())),
      BROTLI_DECODER_RESULT_SUCCESS);
  // Cuts off the unused zero bytes, so that the size comparison and the searches see the page
  // alone.
  page.resize(size);
  EXPECT_LT(stored->size(), page.size());
  // rfind with position 0 can match at the very start only, so this is a test for the prefix.
  EXPECT_EQ(page.rfind("<!DOCTYPE html>", 0), 0u);
  EXPECT_NE(page.find("window.location.href = \"" + std::string(build::erp_origin) + "/login\""), std::string::npos);
}

TEST(AppSettings, PackagingValuesAreCarried) {
  const auto s = built();
  EXPECT_EQ(s.packaging.icon_files.size(), 5u);
  EXPECT_EQ(s.packaging.icon_files.back(), "icons/icon.ico");
  // Rules out a single kind, so a change between the remaining kinds passes here.
  EXPECT_NE(s.packaging.engine_install_mode.kind, EngineInstallKind::FixedRuntime);
  EXPECT_TRUE(s.packaging.engine_install_mode.silent);
  EXPECT_TRUE(s.packaging.allow_downgrades);
  EXPECT_EQ(s.packaging.macos_minimum_system_version, "10.13");
  EXPECT_EQ(s.packaging.dmg_window_width, 660u);
  EXPECT_EQ(s.packaging.dmg_window_height, 400u);
  EXPECT_EQ(s.packaging.rpm_release, "1");
}

TEST(AppSettings, ParseFailuresNameTheFieldAndStopConstruction) {
  struct Case {
    const char* field;
    // A plain function pointer is enough because the lambdas below capture nothing.
    void (*spoil)(SettingsSource&);
  };
  // Each value breaks one rule: a version needs three numbers and no "v", a window address needs a
  // scheme and a port of at most 65535, the pattern leaves a parenthesis open, and the IPv6
  // address lacks its closing bracket.
  for (const auto& c : {
           Case{"package.version", [](SettingsSource& s) { s.version = "1.0"; }},
           Case{"package.version", [](SettingsSource& s) { s.version = "v1.0.3"; }},
           Case{"windows[0].url", [](SettingsSource& s) { s.window_url = "/login"; }},
           Case{"windows[0].url", [](SettingsSource& s) { s.window_url = "https://erp.example.com:99999/login"; }},
           Case{"bridge.shell_open_scope", [](SettingsSource& s) { s.shell_open_pattern = "^((mailto:\\w+)"; }},
           Case{"update.endpoints[1]", [](SettingsSource& s) { s.update_endpoints[1] = "https://[::1/x"; }},
       }) {
    // Taken anew for each case, so that one spoiled field does not hide the next.
    auto source = SettingsSource::compiled_in();
    c.spoil(source);
    auto settings = build_app_settings(source);
    ASSERT_FALSE(settings.has_value()) << c.field;
    // The name carries the zero-based index for list entries, so the second endpoint is
    // update.endpoints[1].
    EXPECT_EQ(settings.error().field, c.field);
    EXPECT_FALSE(settings.error().message.empty()) << c.field;
  }
}

}  // namespace
}  // namespace tirvon::app
