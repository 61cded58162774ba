/*
 * Records the thread that runs static initialisation and compares later callers against it.
 */
#include "platform/main_thread.hpp"

#include <thread>

namespace tirvon::platform {
namespace {

const std::thread::id process_main_thread = std::this_thread::get_id();

}  // namespace

bool is_main_thread() { return std::this_thread::get_id() == process_main_thread; }

}  // namespace tirvon::platform
