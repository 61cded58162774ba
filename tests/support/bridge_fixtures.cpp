/*
 * Supplies the scripts and the module answers that tests plug into the page bridge, with the
 * posting part either built in or put off by a page timer.
 */
#include "support/bridge_fixtures.hpp"

namespace tirvon::test_support {

std::vector<std::string> bridge_scripts(const bridge::PageScriptValues& values, std::optional<int> hold_back_ms) {
  if (!hold_back_ms) return bridge::initialization_scripts(values);
  return {bridge::post_message_script(), bridge::metadata_script(values), bridge::main_script(values, false),
          "setTimeout(() => {\nwindow.__ipcShownAt = performance.now();\n" + bridge::message_posting_script(values) +
              "}, " + std::to_string(*hold_back_ms) + ");\n"};
}

void answer_test_module(const bridge::ModuleCall& call, const bridge::Responder& respond) {
  if (call.module != "Echo") {
    respond(std::unexpected(bridge::Json(bridge::module_not_enabled(call.module))));
    return;
  }
  const auto message = call.payload.find("message");
  // A call without the member gets a default Json as a normal answer, not an error.
  respond(message == call.payload.end() ? bridge::Json() : *message);
}

}  // namespace tirvon::test_support
