#pragma once
// What creating one window needs: the window options (from the window
// defaults with the settings applied) and the web view options.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "window/local_origin_forms.hpp"
#include "platform/appearance.hpp"
#include "platform/geometry.hpp"
#include "platform/native_window.hpp"

namespace tirvon::window {

// The defaults are the window defaults: resizable, minimizable, maximizable,
// closable, visible, decorated and focused; not maximised, not on top, no theme.
struct WindowOptions {
  std::string label;
  std::string title;
  platform::LogicalSize inner_size{800.0, 600.0};
  // Each present only when both members of its pair were given.
  std::optional<platform::LogicalSize> min_inner_size;
  std::optional<platform::LogicalSize> max_inner_size;
  std::optional<platform::LogicalPosition> position;
  bool centered = false;
  bool maximized = false;
  bool visible = true;
  // Not read: a new window always takes focus.
  bool focused = true;
  bool capture_protected = false;
  std::optional<platform::Theme> theme;
  platform::WindowStyle style;
};

// A geometry pair takes effect only when both members are present; one
// member alone is ignored with the other, without an error.
template <typename Pair>
[[nodiscard]] std::optional<Pair> both(std::optional<double> first, std::optional<double> second) {
  if (!first || !second) return std::nullopt;
  return Pair{*first, *second};
}

// The engine argument text used when the settings give none: it switches
// off three engine features by name.
inline constexpr std::string_view default_engine_arguments =
    "--disable-features=msWebOOUI,msPdfOOUI,msSmartScreenProtection";

// Names the engine-context sharing switch for test automation.
inline constexpr std::string_view automation_variable = "TIRVON_WEBVIEW_AUTOMATION";

struct WebViewOptions {
  std::string first_url;
  // Where the page that stands in for a failed one leads: the ERP login
  // page. Empty: the first URL.
  std::string recovery_url;
  // Absent: the local application-data folder joined with the identifier.
  std::optional<std::filesystem::path> user_data_folder;
  // The bridge's scripts, in their order; they run after the channel script.
  std::vector<std::string> initialization_scripts;
  std::optional<std::string> user_agent;
  // Replaces the default argument text entirely when present.
  std::optional<std::string> extra_engine_arguments;
  bool dev_tools = false;
  bool zoom_control = false;
  bool browser_accelerator_keys = true;
  bool focused = true;
  // The local origin's forms, as start-up decided them.
  LocalOriginForms local_origin;
};

[[nodiscard]] std::filesystem::path user_data_folder(const std::filesystem::path& local_app_data,
                                                     std::string_view identifier);

// The channel script first, then each initialisation script in list order.
[[nodiscard]] std::vector<std::string> document_start_scripts(std::string_view channel_target,
                                                              const std::vector<std::string>& initialization_scripts);

}  // namespace tirvon::window
