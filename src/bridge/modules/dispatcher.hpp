#pragma once
// The module dispatcher: reads a module call into one of the six built-in
// modules' commands, answers what cannot be read with the right refusal,
// and runs each command as its own task, answering through the bridge.

#include <memory>

#include "bridge/bridge.hpp"
#include "bridge/modules/command_reader.hpp"

namespace tirvon::bridge {

// Reads the call's payload (with its "module" member set to `module`) into a
// command, or the text the call is rejected with.
[[nodiscard]] ReadCommand read_module_call(std::string_view module, Json payload);

class ModuleDispatcher {
 public:
  explicit ModuleDispatcher(std::shared_ptr<const ModuleContext> context) : context_(std::move(context)) {}

  // Any thread. A call that cannot be read is rejected at once; the others
  // answer from their task.
  void dispatch(ModuleCall call, Responder respond) const;

 private:
  std::shared_ptr<const ModuleContext> context_;
};

}  // namespace tirvon::bridge
