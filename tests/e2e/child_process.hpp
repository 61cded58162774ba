#pragma once
// A program started by a test, with its standard output and error read in
// the background so the test can wait for a line without blocking on it.

#include <sys/types.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace tirvon::e2e {

// Polls `condition` every 50 ms until it holds (true) or `timeout` passes (false).
template <typename Condition>
bool wait_until(Condition condition, std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (!condition()) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return true;
}

class ChildProcess {
 public:
  // `program` is an absolute path; `environment` entries replace or add to
  // this process's environment. Null when the program could not be started.
  static std::unique_ptr<ChildProcess> start(const std::vector<std::string>& arguments,
                                             const std::map<std::string, std::string>& environment = {});
  // Kills the program if it is still running.
  ~ChildProcess();

  [[nodiscard]] pid_t pid() const { return pid_; }

  // Waits until a line of standard output, from line `from` on, satisfies
  // `matches`; returns it.
  [[nodiscard]] std::optional<std::string> wait_for_line(const std::function<bool(const std::string&)>& matches,
                                                         std::chrono::milliseconds timeout, std::size_t from = 0);
  [[nodiscard]] std::optional<std::string> wait_for_line(const std::string& exact, std::chrono::milliseconds timeout,
                                                         std::size_t from = 0);
  [[nodiscard]] std::size_t line_count() const;

  [[nodiscard]] std::vector<std::string> output_lines() const;
  [[nodiscard]] std::string error_text() const;
  // Both, for a failed test to show what the program said.
  [[nodiscard]] std::string transcript() const;

  // The exit status, or nothing if the program is still running after
  // `timeout`. A program ended by a signal reports 128 + the signal.
  [[nodiscard]] std::optional<int> wait_for_exit(std::chrono::milliseconds timeout);

 private:
  ChildProcess() = default;
  void read(int fd, bool is_output);

  pid_t pid_ = -1;
  std::optional<int> status_;
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<std::string> lines_;
  std::string partial_;
  std::string errors_;
  int open_streams_ = 2;
  std::atomic<bool> stop_{false};
  std::thread output_reader_;
  std::thread error_reader_;
};

}  // namespace tirvon::e2e
