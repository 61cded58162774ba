#pragma once
// The application's settings record: every value that decides how the
// application behaves, fixed when it is built and read-only once constructed.

#include <cstdint>
#include <expected>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "core/asset_map.hpp"
#include "core/regex.hpp"
#include "core/rgba_image.hpp"
#include "core/semver.hpp"
#include "core/url/url.hpp"
#include "update/install_mode.hpp"

namespace tirvon::app {

// A path inside the application's own content, as opposed to an external URL.
struct AppPath {
  std::string path;
  friend bool operator==(const AppPath&, const AppPath&) = default;
};

// A set of content files listed by name: the form of content location that is
// neither a URL nor a path.
struct ContentFiles {
  std::vector<std::string> files;
  friend bool operator==(const ContentFiles&, const ContentFiles&) = default;
};

using WindowUrl = std::variant<core::Url, AppPath>;
using ContentLocation = std::variant<core::Url, AppPath, ContentFiles>;

struct PackageIdentity {
  std::string name;
  core::SemVer version;
  std::string authors;
  std::string description;
  // Plain texts for the installer packages; equal to `name` and the text of `version`.
  std::string product_name;
  std::string version_text;
};

// The name the program's HTTP requests go by: the product and its version,
// "ERP Tirvon+/1.0.3".
[[nodiscard]] std::string http_agent(const PackageIdentity& package);

enum class Theme { Light, Dark };

// The first value is the standard visible title bar.
enum class TitleBarStyle { Visible, Transparent, Overlay };

struct WindowSettings {
  std::string label;
  WindowUrl url;
  std::string title;
  double width = 800.0;
  double height = 600.0;
  // Each pair takes effect only with both members present; that is resolved
  // when the window is created, not here.
  std::optional<double> min_width;
  std::optional<double> min_height;
  std::optional<double> max_width;
  std::optional<double> max_height;
  std::optional<double> x;
  std::optional<double> y;
  bool centered = false;
  bool maximized = false;
  bool resizable = true;
  bool maximizable = true;
  bool minimizable = true;
  bool closable = true;
  bool fullscreen = false;
  bool transparent = false;
  bool visible = true;
  bool decorated = true;
  bool always_on_top = false;
  bool capture_protected = false;
  bool hidden_from_taskbar = false;
  std::optional<Theme> theme;
  // Off: files dropped on the window are the page's, as in a browser. The
  // engines do that by themselves, so the web view is not told about it;
  // taking drops natively (the file-drop window events) is not built.
  bool native_file_drop = false;
  std::optional<std::string> user_agent;
  std::optional<std::string> extra_engine_arguments;
  // Carried for packaging and other platforms; nothing reads them at run time.
  bool focused = true;
  bool title_hidden = false;
  bool first_click_activates = false;
  TitleBarStyle title_bar_style = TitleBarStyle::Visible;
  std::optional<std::string> tab_group;
};

// Either a flag for the whole policy or the list of directives kept unmodified.
using KeepPolicyUnmodified = std::variant<bool, std::vector<std::string>>;

struct OriginSettings {
  ContentLocation content_location;
  ContentLocation dev_content_location;  // carried, not read
  bool use_http_scheme = false;
  std::optional<std::string> content_security_policy;
  std::optional<std::string> dev_content_security_policy;  // carried, not read
  KeepPolicyUnmodified keep_policy_unmodified = false;
};

enum class BridgePattern { Plain, Isolated };

struct RemoteDomainScope {
  std::string scheme;
  std::string domain;
  std::vector<std::string> windows;
  std::vector<std::string> plugins;
  bool enable_api = false;
};

struct ShellCommandScope {
  std::string program;
  std::vector<std::string> arguments;
};

// One group of native operations: which of its operations are switched on,
// and for the groups that touch files, assets, URLs or programs, what they may reach.
struct OperationGroup {
  bool all = false;
  std::map<std::string, bool> operations;
  std::vector<std::string> scope;
};

struct BridgeSettings {
  BridgePattern pattern = BridgePattern::Plain;
  bool global_api_object = false;
  bool freeze_prototype = false;
  std::vector<RemoteDomainScope> remote_domain_scopes;
  std::optional<core::Regex> shell_open_scope;
  std::map<std::string, ShellCommandScope> shell_command_scopes;
  std::map<std::string, OperationGroup> operation_groups;
};

using update::InstallMode;

struct UpdateSettings {
  bool active = false;
  bool prompt_user = true;
  std::optional<std::vector<core::Url>> endpoints;
  std::string public_key;
  InstallMode install_mode = InstallMode::Passive;
  std::vector<std::string> installer_args;
};

// How the installer provides the web engine run time.
enum class EngineInstallKind { DownloadBootstrapper, EmbedBootstrapper, OfflineInstaller, FixedRuntime, Skip };

struct EngineInstallMode {
  EngineInstallKind kind = EngineInstallKind::DownloadBootstrapper;
  bool silent = true;
  std::string fixed_runtime_path;  // only for FixedRuntime
};

// Installer and bundle production values; carried, not read at run time
// (apart from the fixed-runtime test at start-up).
struct PackagingSettings {
  std::vector<std::string> icon_files;
  EngineInstallMode engine_install_mode;
  bool allow_downgrades = true;
  bool timestamp_signing = false;
  std::string macos_minimum_system_version;
  std::uint32_t dmg_window_width = 0;
  std::uint32_t dmg_window_height = 0;
  std::int32_t dmg_app_x = 0, dmg_app_y = 0;
  std::int32_t dmg_applications_link_x = 0, dmg_applications_link_y = 0;
  std::string rpm_release;
  std::uint32_t rpm_epoch = 0;
};

struct AppSettings {
  PackageIdentity package;
  std::string identifier;
  std::vector<WindowSettings> windows;
  OriginSettings origin;
  BridgeSettings bridge;
  UpdateSettings update;
  core::RgbaImage default_window_icon;
  core::AssetMap assets;
  PackagingSettings packaging;
};

// Which compiled-in value could not be read, and why.
struct SettingsError {
  std::string field;
  std::string message;
};

// The compiled-in values that construction parses; a test may replace any
// of them to exercise the parse failures.
struct SettingsSource {
  std::string version;
  std::string window_url;
  std::vector<std::string> update_endpoints;
  std::string shell_open_pattern;
  std::string update_public_key;

  static SettingsSource compiled_in();
};

// Where the WebView2 run time's bootstrapper is fetched from when the run
// time is missing: the build setting TIRVON_WEBVIEW2_BOOTSTRAPPER_URL, or a
// variant's own (compiled_in.cpp).
[[nodiscard]] std::string_view engine_bootstrapper_url();

// The assets compiled into this program: the loader page.
[[nodiscard]] core::AssetMap embedded_assets();

// The application identifier (AppSettings::identifier). A constant of its
// own, since main gives it to the desktop before the settings are built.
inline constexpr std::string_view application_identifier = "com.erp-tirvonplus.app";

// Builds the complete record. Reads no file and no environment variable.
[[nodiscard]] std::expected<AppSettings, SettingsError> build_app_settings(
    const SettingsSource& source = SettingsSource::compiled_in());

}  // namespace tirvon::app
