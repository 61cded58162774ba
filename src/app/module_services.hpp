#pragma once
// The built-in modules joined to the application: what their commands need
// from it (the package's identity, the task runner, the windows on the main
// thread, the page events, random ids, the desktop's shell-open, dialog and
// notification services) and the dispatcher over them.

#include "app/application.hpp"
#include "app/page_bridge.hpp"
#include "bridge/modules/module_context.hpp"

namespace tirvon::app {

// Main thread, once the event loop is attached (the backend is read there).
[[nodiscard]] bridge::ModuleContext module_context(const AppHandle& app);

// The dispatcher of the six built-in modules over `app`, made now. Main
// thread, once the event loop is attached, as for module_context.
[[nodiscard]] ModuleDispatcher built_in_modules(const AppHandle& app);

}  // namespace tirvon::app
