#include "app/single_instance.hpp"

#include <cstdlib>
#include <iostream>
#include <string>

#include "window/web_view_host.hpp"

namespace tirvon::app {

platform::InstanceHandOver this_start_from_environment() {
  platform::InstanceHandOver start;
  for (const char* name : {"DESKTOP_STARTUP_ID", "XDG_ACTIVATION_TOKEN"}) {
    if (const char* token = std::getenv(name); token && *token) {
      start.activation_token = token;
      break;
    }
  }
  return start;
}

std::expected<platform::InstanceClaim, platform::PlatformError> claim_instance(
    const AppHandle& app, platform::Platform& platform, platform::EventLoop& loop,
    const std::vector<PendingWindow>& pending, const platform::InstanceHandOver& this_start) {
  if (pending.empty()) return platform::InstanceClaim{};
  // The profile the first window's engine will use, worked out as the
  // window itself will. A profile that cannot be worked out fails that
  // window's making, with its own error, a moment later.
  const PendingWindow& first = pending.front();
  auto config = window::WebViewHost::make_config(platform, first.web_view, app.settings().identifier);
  if (!config) return platform::InstanceClaim{};
  // Automation runs share one engine context that keeps nothing in the
  // profile, and drivers start a copy per session: each runs.
  if (config->automation) return platform::InstanceClaim{};

  WeakAppHandle weak(app);
  auto bring_forward = [weak, label = first.label](const platform::InstanceHandOver& later) {
    const auto alive = weak.lock();
    if (!alive) return false;
    window::Window* shown = alive->window(label);
    if (!shown) {
      for (const auto& other : alive->window_labels()) {
        if ((shown = alive->window(other))) break;
      }
    }
    // Without a window, before the first or after the last, the later
    // start waits to run itself rather than end with nothing shown.
    if (!shown || shown->native().is_destroyed()) return false;
    std::cerr << "A later start of ERP Tirvon+ handed over to this one, whose window comes to the front" << std::endl;
    shown->native().present(later.activation_token);
    return true;
  };
  return platform.claim_instance(loop, config->user_data_folder, this_start, std::move(bring_forward));
}

}  // namespace tirvon::app
