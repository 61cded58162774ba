/*
 * Launches the demo server as a child process and builds its login address from the port it
 * prints, and prepares an empty folder for a test's data.
 */
#include "demo_server.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>

namespace tirvon::e2e {

std::unique_ptr<ChildProcess> start_demo_server(std::string& login_url) {
  auto server = ChildProcess::start({TIRVON_PYTHON, TIRVON_DEMO_SERVER});
  if (!server) {
    ADD_FAILURE() << "cannot start the demo server";
    return nullptr;
  }
  // Its first line is the port it listens on.
  const auto port = server->wait_for_line([](const std::string&) { return true; }, std::chrono::seconds(30));
  // Returning here destroys `server`, which kills the process.
  if (!port) {
    ADD_FAILURE() << "the demo server did not start: " << server->error_text();
    return nullptr;
  }
  login_url = "http://127.0.0.1:" + *port + "/login";
  return server;
}

// Needs a running test, whose name ends the folder's; the process number keeps parallel runs
// apart.
std::filesystem::path fresh_data_home(std::string_view prefix) {
  const auto folder =
      std::filesystem::temp_directory_path() / (std::string(prefix) + std::to_string(getpid()) + "-" +
                                                testing::UnitTest::GetInstance()->current_test_info()->name());
  std::filesystem::remove_all(folder);
  std::filesystem::create_directories(folder);
  return folder;
}

}  // namespace tirvon::e2e
