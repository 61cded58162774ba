#pragma once
// What the end-to-end suites share: the demo ERP server on loopback, and a
// scratch profile folder per test.

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include "child_process.hpp"

namespace tirvon::e2e {

// Starts the demo ERP server and sets `login_url` to its login page; null
// (with a test failure) when it does not come up.
[[nodiscard]] std::unique_ptr<ChildProcess> start_demo_server(std::string& login_url);

// An empty folder named after the running test, for the application's
// XDG_DATA_HOME; the test removes it when done.
[[nodiscard]] std::filesystem::path fresh_data_home(std::string_view prefix);

}  // namespace tirvon::e2e
