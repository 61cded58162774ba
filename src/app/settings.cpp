/*
 * Assembles the AppSettings record from fixed values and from the few texts in SettingsSource that
 * need parsing. build_app_settings works through them in order and returns at the first one that
 * cannot be read, naming its field, so a caller gets a whole record or none. The helpers above it
 * fill the parts that cannot fail: the main window, the packaging values and the asset map.
 */
#include "app/settings.hpp"

#include "app/build_settings.hpp"

namespace tirvon::embedded {
std::span<const std::uint8_t> default_window_icon_rgba();
std::span<const std::uint8_t> loader_page_br();
}  // namespace tirvon::embedded

namespace tirvon::app {
namespace {

// The field name is passed in only for the error, so that a bad address can be traced to its
// setting.
std::expected<core::Url, SettingsError> parse_url(std::string_view field, std::string_view text) {
  auto url = core::Url::parse(text);
  if (!url) return std::unexpected(SettingsError{std::string(field), url.error().message});
  return *std::move(url);
}

// The label "main" is what other code must use to find this window. No maximum size, position,
// theme or user agent is given, so those fields stay unset.
WindowSettings main_window(core::Url login_url) {
  WindowSettings window;
  window.label = "main";
  window.url = std::move(login_url);
  window.title = std::string(build::product_name);
  window.width = 1920.0;
  window.height = 1080.0;
  window.min_width = 800.0;
  window.min_height = 600.0;
  window.centered = true;
  window.maximized = true;
  window.resizable = true;
  window.maximizable = true;
  window.minimizable = true;
  window.closable = true;
  window.fullscreen = false;
  window.transparent = false;
  window.visible = true;
  window.decorated = true;
  window.always_on_top = false;
  window.capture_protected = false;
  window.hidden_from_taskbar = false;
  window.native_file_drop = false;
  window.focused = true;
  window.title_hidden = false;
  window.first_click_activates = false;
  window.title_bar_style = TitleBarStyle::Visible;
  return window;
}

PackagingSettings packaging() {
  PackagingSettings packaging;
  packaging.icon_files = {"icons/32x32.png", "icons/128x128.png", "icons/128x128@2x.png", "icons/icon.icns",
                          "icons/icon.ico"};
  // The last member, the fixed run time's path, stays empty because the kind is not FixedRuntime.
  packaging.engine_install_mode = EngineInstallMode{EngineInstallKind::DownloadBootstrapper, true, {}};
  packaging.allow_downgrades = true;
  packaging.timestamp_signing = false;
  packaging.macos_minimum_system_version = "10.13";
  packaging.dmg_window_width = 660;
  packaging.dmg_window_height = 400;
  packaging.dmg_app_x = 180;
  packaging.dmg_app_y = 170;
  packaging.dmg_applications_link_x = 480;
  packaging.dmg_applications_link_y = 170;
  packaging.rpm_release = "1";
  packaging.rpm_epoch = 0;
  return packaging;
}

}  // namespace

core::AssetMap embedded_assets() {
  core::AssetMap map;
  // The only entry, so any other path looked up in this map has no content behind it.
  map.insert("/index.html", embedded::loader_page_br());
  return map;
}

std::string http_agent(const PackageIdentity& package) { return package.name + "/" + package.version.to_string(); }

// The parsing order is version, window address, shell-open pattern, update endpoints, icon. With
// several bad values only the earliest is reported: a bad version hides a bad endpoint.
std::expected<AppSettings, SettingsError> build_app_settings(const SettingsSource& source) {
  AppSettings settings;

  auto version = core::SemVer::parse(source.version);
  if (!version) return std::unexpected(SettingsError{"package.version", version.error().message});
  // version_text is written from the parsed version, not copied from the source text, so it agrees
  // with what http_agent and module_context produce from the same value.
  settings.package = PackageIdentity{
      .name = std::string(build::product_name),
      .version = *version,
      .authors = "you",
      .description = "ERP Tirvon+ Web App",
      .product_name = std::string(build::product_name),
      .version_text = version->to_string(),
  };
  settings.identifier = std::string(application_identifier);

  auto login_url = parse_url("windows[0].url", source.window_url);
  if (!login_url) return std::unexpected(login_url.error());
  settings.windows.push_back(main_window(*std::move(login_url)));

  // The content location is a path, not a URL, so bridge_config takes the local origin's root as
  // the base URL, even though the main window itself opens on the address parsed above.
  settings.origin = OriginSettings{
      .content_location = AppPath{"../dist"},
      .dev_content_location = AppPath{"../dist"},
      .use_http_scheme = false,
      .content_security_policy = std::nullopt,
      .dev_content_security_policy = std::nullopt,
      .keep_policy_unmodified = false,
  };

  // Compiled once here, so a bad pattern fails the build of the settings and not the first use.
  // After success the scope is present, and module_context hands out a pointer into this record
  // instead of a copy.
  auto shell_open = core::Regex::compile(source.shell_open_pattern);
  if (!shell_open) return std::unexpected(SettingsError{"bridge.shell_open_scope", shell_open.error().message});
  settings.bridge.pattern = BridgePattern::Plain;
  settings.bridge.global_api_object = false;
  settings.bridge.freeze_prototype = false;
  settings.bridge.shell_open_scope = *std::move(shell_open);
  // Every group exists with nothing switched on and nothing in reach.
  for (const char* group : {"fs", "window", "shell", "dialog", "http", "notification", "global_shortcut", "os", "path",
                            "process", "protocol", "clipboard", "app"}) {
    settings.bridge.operation_groups[group] = OperationGroup{};
  }

  std::vector<core::Url> endpoints;
  for (std::size_t i = 0; i < source.update_endpoints.size(); ++i) {
    // The index goes into the field name, counted from zero: a bad second address is reported as
    // "update.endpoints[1]".
    auto endpoint = parse_url("update.endpoints[" + std::to_string(i) + "]", source.update_endpoints[i]);
    if (!endpoint) return std::unexpected(endpoint.error());
    endpoints.push_back(*std::move(endpoint));
  }
  // The endpoint list is set even when the source has none: it then holds an empty vector, which
  // is not the same as an absent optional.
  settings.update = UpdateSettings{
      .active = true,
      .prompt_user = true,
      .endpoints = std::move(endpoints),
      .public_key = source.update_public_key,
      .install_mode = InstallMode::Passive,
      .installer_args = {},
  };

  // The icon is compiled in but still has to be decoded, so a malformed record ends here as a
  // settings error.
  auto icon = core::RgbaImage::from_record(embedded::default_window_icon_rgba());
  if (!icon) return std::unexpected(SettingsError{"default_window_icon", icon.error().message});
  settings.default_window_icon = *std::move(icon);

  settings.assets = embedded_assets();
  settings.packaging = packaging();
  return settings;
}

}  // namespace tirvon::app
