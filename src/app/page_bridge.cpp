#include "app/page_bridge.hpp"

#include <memory>

#include "window/window_options.hpp"

namespace tirvon::app {

bridge::BridgeConfig bridge_config(const AppSettings& settings, const RunValues& values,
                                   const window::LocalOriginForms& local_origin) {
  bridge::BridgeConfig config;
  config.message_key = values.message_key;
  if (const auto* external = std::get_if<core::Url>(&settings.origin.content_location)) {
    config.base_url = external->href();
  } else {
    config.base_url = local_origin.root();
  }
  for (const auto& entry : settings.bridge.remote_domain_scopes) {
    config.remote_scopes.push_back({entry.scheme, entry.domain, entry.windows, entry.plugins, entry.enable_api});
  }
  return config;
}

bridge::PageScriptValues page_script_values(const AppHandle& app, std::string_view label) {
  const AppSettings& settings = app.settings();
  bridge::PageScriptValues values;
  values.os_name = std::string(bridge::build_os_name());
  values.local_scheme = app.local_origin_forms().scheme();
  values.message_key = app.run_values().message_key;
  values.window_labels = app.window_labels();
  values.window_labels.emplace_back(label);
  values.current_label = std::string(label);
  values.freeze_prototype = settings.bridge.freeze_prototype;
  values.global_api_object = settings.bridge.global_api_object;
  values.event_script = bridge::event_script(app.events()->globals());
  auto config = bridge_config(settings, app.run_values(), app.local_origin_forms());
  values.base_url = std::move(config.base_url);
  values.remote_scopes = std::move(config.remote_scopes);
  return values;
}

namespace {

// The application as the bridge's host. The bridge is held by the
// application's pages: it refers back weakly.
class BridgeHost final : public bridge::BridgeHost {
 public:
  BridgeHost(const AppHandle& app, ModuleDispatcher dispatch) : app_(app), dispatch_(std::move(dispatch)) {}

  void eval(std::string_view label, std::string script) override {
    if (auto app = app_.lock()) app->eval_script(label, std::move(script));
  }

  // Without a dispatcher, no module is enabled.
  void dispatch_module(bridge::ModuleCall call, bridge::Responder respond) override {
    if (!dispatch_) {
      bridge::BridgeHost::dispatch_module(std::move(call), std::move(respond));
      return;
    }
    if (auto app = app_.lock()) dispatch_(*app, std::move(call), std::move(respond));
  }

  // Every top-level document sends the page-load notice at its start,
  // before any call of its own: the page listeners of the window's
  // previous document are gone from here on.
  void page_loaded(std::string_view label, std::string_view) override {
    if (auto app = app_.lock()) app->events()->document_started(label);
  }

 private:
  WeakAppHandle app_;
  ModuleDispatcher dispatch_;
};

// The bridge as the application's pages. The application holds it: it
// refers back weakly.
class BridgePages final : public Pages {
 public:
  BridgePages(const AppHandle& app, std::shared_ptr<bridge::Bridge> bridge) : app_(app), bridge_(std::move(bridge)) {}

  std::vector<std::string> initialization_scripts(std::string_view label) override {
    const auto app = app_.lock();
    if (!app) return {};
    return bridge::initialization_scripts(page_script_values(*app, label));
  }

  // Judged by the document that sent the message: while a navigation
  // replaces it, the window already names the next document, and the one
  // still running must not borrow that document's standing.
  void page_message(std::string_view label, std::string_view text, std::string_view sender_url) override {
    bridge_->receive(label, sender_url, text);
  }

 private:
  WeakAppHandle app_;
  std::shared_ptr<bridge::Bridge> bridge_;
};

}  // namespace

std::shared_ptr<Pages> page_bridge(const AppHandle& app, ModuleDispatcher dispatch) {
  auto bridge =
      std::make_shared<bridge::Bridge>(bridge_config(app.settings(), app.run_values(), app.local_origin_forms()),
                                       std::make_shared<BridgeHost>(app, std::move(dispatch)));
  return std::make_shared<BridgePages>(app, std::move(bridge));
}

}  // namespace tirvon::app
