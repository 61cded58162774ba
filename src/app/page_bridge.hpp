#pragma once
// The page bridge joined to the application: its document-start scripts,
// completed with the run's values for each window, and its receive path,
// which judges a text by the current URL of the sending window's document
// and answers through scripts evaluated on the main thread.

#include <string>

#include "app/application.hpp"
#include "bridge/bridge.hpp"
#include "bridge/page_scripts.hpp"

namespace tirvon::app {

// The bridge's configuration from the settings and the run's values. The
// base URL is an external content location itself; any other form makes the
// local origin's root the base, in the form this engine loads it.
[[nodiscard]] bridge::BridgeConfig bridge_config(const AppSettings& settings, const RunValues& values,
                                                 const window::LocalOriginForms& local_origin);

// The page scripts' values for the window `label` about to be made, with
// the bridge's own judgement of which documents it answers.
[[nodiscard]] bridge::PageScriptValues page_script_values(const AppHandle& app, std::string_view label);

// Where module calls go: the built-in modules' dispatcher, which answers
// each call once through the responder, from any thread.
using ModuleDispatcher = std::function<void(const AppHandle& app, bridge::ModuleCall call, bridge::Responder respond)>;

// The page bridge of `app`, made now from the run's values: its scripts for
// each window and its receive path. Without a dispatcher every module call
// is answered as not enabled.
[[nodiscard]] std::shared_ptr<Pages> page_bridge(const AppHandle& app, ModuleDispatcher dispatch = {});

}  // namespace tirvon::app
