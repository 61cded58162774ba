#pragma once
// Where start-up hands over to the self-update: the start operation of the
// update prompt flow. Until that flow exists this does nothing.

#include "app/application.hpp"

namespace tirvon::app {

// Must return at once; the check and everything after it run as background
// tasks on `app.tasks()`.
void start_update_prompt_flow(const AppHandle& app);

}  // namespace tirvon::app
