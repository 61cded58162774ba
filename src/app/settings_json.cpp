/*
 * Writes the complete settings record as JSON; nothing here reads it back. to_json gathers the
 * windows and assets, then nests the objects made by one helper for each larger section. Absent
 * optional values appear as null, so their keys remain, and enums appear as lower-case names.
 * Asset contents and icon pixels are represented by their byte counts. The ordered JSON type keeps
 * keys in the order of insertion, so rearranging the entries in this code changes the output.
 */
#include "app/settings_json.hpp"

namespace tirvon::app {
namespace {
using Json = nlohmann::ordered_json;

// Both branches are wrapped in Json because the conditional operator needs a common type. A
// min_width of 800 is written as a number, an absent max_width as null.
template <typename T>
Json optional_json(const std::optional<T>& value) {
  return value ? Json(*value) : Json(nullptr);
}

// The single key tells which form the variant holds: AppPath{"../dist"} becomes {"path":
// "../dist"}. The last branch takes whatever is neither a URL nor a path, so a new alternative
// without a `files` member would stop this from compiling.
Json location_json(const ContentLocation& location) {
  return std::visit(
      [](const auto& value) -> Json {
        using T = std::decay_t<decltype(value)>;
        if constexpr (std::is_same_v<T, core::Url>) {
          return Json{{"url", value.href()}};
        } else if constexpr (std::is_same_v<T, AppPath>) {
          return Json{{"path", value.path}};
        } else {
          return Json{{"files", value.files}};
        }
      },
      location);
}

// Gives the same shapes as location_json, but for two forms only. If WindowUrl gained a third one,
// this would still compile and std::get would throw for it.
Json window_url_json(const WindowUrl& url) {
  if (const auto* external = std::get_if<core::Url>(&url)) return Json{{"url", external->href()}};
  return Json{{"path", std::get<AppPath>(url).path}};
}

// Whatever is not Light is written as "dark", which is right only while Theme has two values.
const char* theme_name(Theme theme) { return theme == Theme::Light ? "light" : "dark"; }

// The switch has no default case, so a compiler can warn when a new enumerator is not handled.
const char* title_bar_style_name(TitleBarStyle style) {
  switch (style) {
    case TitleBarStyle::Visible: return "visible";
    case TitleBarStyle::Transparent: return "transparent";
    case TitleBarStyle::Overlay: return "overlay";
  }
  // Reached only by a value the switch does not list; it matches the default in WindowSettings.
  return "visible";
}

const char* install_mode_name(InstallMode mode) {
  switch (mode) {
    case InstallMode::BasicUi: return "basic_ui";
    case InstallMode::Quiet: return "quiet";
    case InstallMode::Passive: return "passive";
  }
  // The fallback matches the default install_mode of UpdateSettings.
  return "passive";
}

const char* engine_install_kind_name(EngineInstallKind kind) {
  switch (kind) {
    case EngineInstallKind::DownloadBootstrapper: return "download_bootstrapper";
    case EngineInstallKind::EmbedBootstrapper: return "embed_bootstrapper";
    case EngineInstallKind::OfflineInstaller: return "offline_installer";
    case EngineInstallKind::FixedRuntime: return "fixed_runtime";
    case EngineInstallKind::Skip: return "skip";
  }
  // The fallback matches the default kind of EngineInstallMode.
  return "download_bootstrapper";
}

// Lists the members of WindowSettings under their own names, in declaration order; a member added
// there stays out of the output until it is added here too. Values are shown as stored: a
// min_width without a min_height appears as a number beside a null, although such a pair has no
// effect on the window.
Json window_json(const WindowSettings& w) {
  return Json{
      {"label", w.label},
      {"url", window_url_json(w.url)},
      {"title", w.title},
      {"width", w.width},
      {"height", w.height},
      {"min_width", optional_json(w.min_width)},
      {"min_height", optional_json(w.min_height)},
      {"max_width", optional_json(w.max_width)},
      {"max_height", optional_json(w.max_height)},
      {"x", optional_json(w.x)},
      {"y", optional_json(w.y)},
      {"centered", w.centered},
      {"maximized", w.maximized},
      {"resizable", w.resizable},
      {"maximizable", w.maximizable},
      {"minimizable", w.minimizable},
      {"closable", w.closable},
      {"fullscreen", w.fullscreen},
      {"transparent", w.transparent},
      {"visible", w.visible},
      {"decorated", w.decorated},
      {"always_on_top", w.always_on_top},
      {"capture_protected", w.capture_protected},
      {"hidden_from_taskbar", w.hidden_from_taskbar},
      {"theme", w.theme ? Json(theme_name(*w.theme)) : Json(nullptr)},
      {"native_file_drop", w.native_file_drop},
      {"user_agent", optional_json(w.user_agent)},
      {"extra_engine_arguments", optional_json(w.extra_engine_arguments)},
      {"focused", w.focused},
      {"title_hidden", w.title_hidden},
      {"first_click_activates", w.first_click_activates},
      {"title_bar_style", title_bar_style_name(w.title_bar_style)},
      {"tab_group", optional_json(w.tab_group)},
  };
}

Json bridge_json(const BridgeSettings& b) {
  // A default-made Json is null, so the array and the objects below are created explicitly. With
  // the record from build_app_settings, which sets no remote scopes and no shell commands, they
  // come out as [] and {}.
  Json scopes = Json::array();
  for (const auto& scope : b.remote_domain_scopes) {
    scopes.push_back(Json{{"scheme", scope.scheme},
                          {"domain", scope.domain},
                          {"windows", scope.windows},
                          {"plugins", scope.plugins},
                          {"enable_api", scope.enable_api}});
  }
  Json commands = Json::object();
  for (const auto& [name, scope] : b.shell_command_scopes) {
    commands[name] = Json{{"program", scope.program}, {"arguments", scope.arguments}};
  }
  Json groups = Json::object();
  // A std::map is walked in key order, so the groups come out sorted: "app" is first and "window"
  // last, although build_app_settings adds "fs" first.
  for (const auto& [name, group] : b.operation_groups) {
    groups[name] = Json{{"all", group.all}, {"operations", group.operations}, {"scope", group.scope}};
  }
  return Json{
      {"pattern", b.pattern == BridgePattern::Plain ? "plain" : "isolated"},
      {"global_api_object", b.global_api_object},
      {"freeze_prototype", b.freeze_prototype},
      {"remote_domain_scopes", scopes},
      {"shell_open_scope", b.shell_open_scope ? Json(b.shell_open_scope->pattern()) : Json(nullptr)},
      {"shell_command_scopes", commands},
      {"operation_groups", groups},
  };
}

Json update_json(const UpdateSettings& u) {
  // Stays null when no list is set, which keeps that case apart from a list that is present but
  // empty, written as [].
  Json endpoints = nullptr;
  if (u.endpoints) {
    endpoints = Json::array();
    for (const auto& endpoint : *u.endpoints) endpoints.push_back(endpoint.href());
  }
  return Json{
      {"active", u.active},
      {"prompt_user", u.prompt_user},
      {"endpoints", endpoints},
      {"public_key", u.public_key},
      {"install_mode", install_mode_name(u.install_mode)},
      {"installer_args", u.installer_args},
  };
}

Json packaging_json(const PackagingSettings& p) {
  Json engine{{"kind", engine_install_kind_name(p.engine_install_mode.kind)},
              {"silent", p.engine_install_mode.silent}};
  // For the other kinds the key is left out altogether, not written as null. The record from
  // build_app_settings uses DownloadBootstrapper, so its engine object holds only "kind" and
  // "silent".
  if (p.engine_install_mode.kind == EngineInstallKind::FixedRuntime) {
    engine["path"] = p.engine_install_mode.fixed_runtime_path;
  }
  // The library makes an object of a braced list only if each element is itself a pair starting
  // with a string. The inner lists of two numbers therefore become arrays: the window size is
  // written as [660, 400] and the application's position as [180, 170].
  return Json{
      {"icon_files", p.icon_files},
      {"engine_install_mode", engine},
      {"allow_downgrades", p.allow_downgrades},
      {"timestamp_signing", p.timestamp_signing},
      {"macos_minimum_system_version", p.macos_minimum_system_version},
      {"dmg_window_size", {p.dmg_window_width, p.dmg_window_height}},
      {"dmg_app_position", {p.dmg_app_x, p.dmg_app_y}},
      {"dmg_applications_link_position", {p.dmg_applications_link_x, p.dmg_applications_link_y}},
      {"rpm_release", p.rpm_release},
      {"rpm_epoch", p.rpm_epoch},
  };
}

}  // namespace

Json to_json(const AppSettings& s) {
  Json windows = Json::array();
  for (const auto& window : s.windows) windows.push_back(window_json(window));
  Json assets = Json::object();
  // The count is that of the bytes as held in the asset map, under the asset's own key, such as
  // "/index.html".
  for (const auto& [key, bytes] : s.assets.entries()) assets[key] = Json{{"stored_bytes", bytes.size()}};
  // The nested lists become objects because each of their entries starts with a string key.
  // keep_policy_unmodified is written as a plain true or false, or as an array of directive names,
  // depending on which form the variant holds; build_app_settings gives false.
  return Json{
      {"package",
       {{"name", s.package.name},
        {"version", s.package.version.to_string()},
        {"authors", s.package.authors},
        {"description", s.package.description},
        {"product_name", s.package.product_name},
        {"version_text", s.package.version_text}}},
      {"identifier", s.identifier},
      {"windows", windows},
      {"origin",
       {{"content_location", location_json(s.origin.content_location)},
        {"dev_content_location", location_json(s.origin.dev_content_location)},
        {"use_http_scheme", s.origin.use_http_scheme},
        {"content_security_policy", optional_json(s.origin.content_security_policy)},
        {"dev_content_security_policy", optional_json(s.origin.dev_content_security_policy)},
        {"keep_policy_unmodified",
         std::holds_alternative<bool>(s.origin.keep_policy_unmodified)
             ? Json(std::get<bool>(s.origin.keep_policy_unmodified))
             : Json(std::get<std::vector<std::string>>(s.origin.keep_policy_unmodified))}}},
      {"bridge", bridge_json(s.bridge)},
      {"update", update_json(s.update)},
      {"default_window_icon",
       {{"width", s.default_window_icon.width},
        {"height", s.default_window_icon.height},
        {"rgba_bytes", s.default_window_icon.rgba.size()}}},
      {"assets", assets},
      {"packaging", packaging_json(s.packaging)},
  };
}

}  // namespace tirvon::app
