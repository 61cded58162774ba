#pragma once
// Test-only, Windows: the dialog-driver program (tests/win32/dialog_driver.cpp)
// beside this test program, for tests that read a dialog themselves.

#include <string>

namespace tirvon::testing {

// Runs the driver with `arguments` (e.g. L"--title \"T\" --leave") and
// waits for it; returns what it printed. `error` is set when it could not
// start or ended with another status than 0 (1: no such dialog appeared).
[[nodiscard]] std::string run_dialog_driver(const std::wstring& arguments, std::string& error);

}  // namespace tirvon::testing
