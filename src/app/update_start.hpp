#pragma once
// Where start-up hands over to the self-update: the start operation of the
// update prompt flow (update/prompt.hpp) with the application's services
// behind it: the question dialog, the progress window, events to every
// window, and the update installation.

#include "app/application.hpp"
#include "net/transport.hpp"
#include "platform/process.hpp"

namespace tirvon::app {

// Starts one check_and_prompt flow as a background task on `app.tasks()`
// and registers a native listener for the check-request event that starts
// a further flow for every such event that arrives while no flow runs, for
// the lifetime of the application. Returns at once.
void start_update_prompt_flow(const AppHandle& app);

// The HTTP transports of the flow: the system's, named after the product
// and its version ("ERP Tirvon+/1.0.3"), so that a proxy which refuses a
// nameless client lets the check and the download through.
[[nodiscard]] net::TransportFactory update_transports(const AppSettings& settings);

// The same with the operating-system services given: the process the
// installation writes, starts and ends through, and the HTTP transport of
// the check and the download. Both must outlive every flow.
void start_update_prompt_flow_with(const AppHandle& app, platform::Process& process,
                                   const net::TransportFactory& transports);

}  // namespace tirvon::app
