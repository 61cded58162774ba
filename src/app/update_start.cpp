#include "app/update_start.hpp"

namespace tirvon::app {

void start_update_prompt_flow(const AppHandle&) {}

}  // namespace tirvon::app
