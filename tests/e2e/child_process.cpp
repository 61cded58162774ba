/*
 * Starting a program forks and executes it with its standard output and error on two pipes, and
 * gives each pipe a reader thread. The readers gather output into lines and errors into plain text
 * under one mutex, and signal a condition variable that the waiting calls sleep on. Lines are
 * numbered from zero as they arrive, so a caller can take the count before an action and wait from
 * there. The exit status is collected once and kept, which also tells the destructor whether there
 * is still a process to kill.
 */
#include "child_process.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>

extern char** environ;

namespace tirvon::e2e {

std::unique_ptr<ChildProcess> ChildProcess::start(const std::vector<std::string>& arguments,
                                                  const std::map<std::string, std::string>& environment) {
  // Everything the child needs is built before fork: after it, only exec.
  std::map<std::string, std::string> merged;
  for (char** entry = environ; *entry; ++entry) {
    const std::string text = *entry;
    // Splits at the first equals sign, so "A=b=c" gives the name A and the value "b=c".
    const auto equals = text.find('=');
    if (equals != std::string::npos) merged[text.substr(0, equals)] = text.substr(equals + 1);
  }
  for (const auto& [name, value] : environment) merged[name] = value;
  std::vector<std::string> env_texts;
  for (const auto& [name, value] : merged) env_texts.push_back(name + "=" + value);
  std::vector<char*> envp;
  // These pointers lead into env_texts, which must not grow or move from here until exec.
  for (auto& text : env_texts) envp.push_back(text.data());
  envp.push_back(nullptr);
  std::vector<std::string> argv_texts = arguments;
  std::vector<char*> argv;
  for (auto& text : argv_texts) argv.push_back(text.data());
  argv.push_back(nullptr);

  int out[2];
  int err[2];
  // Close-on-exec keeps the pipe ends out of other programs started meanwhile, which would
  // otherwise delay the end of the stream.
  if (pipe2(out, O_CLOEXEC) != 0) return nullptr;
  if (pipe2(err, O_CLOEXEC) != 0) return nullptr;
  const pid_t pid = fork();
  if (pid < 0) return nullptr;
  if (pid == 0) {
    // The copies made by dup2 lose the close-on-exec flag, so they survive exec while the
    // originals close.
    dup2(out[1], STDOUT_FILENO);
    dup2(err[1], STDERR_FILENO);
    const int null_input = open("/dev/null", O_RDONLY);
    if (null_input >= 0) dup2(null_input, STDIN_FILENO);
    execve(argv[0], argv.data(), envp.data());
    // Reached when exec fails. The caller still gets an object, and the failure shows as exit
    // status 127.
    _exit(127);
  }
  // While the parent held a write end, its reader would never see the end of the stream.
  close(out[1]);
  close(err[1]);
  std::unique_ptr<ChildProcess> child(new ChildProcess());
  child->pid_ = pid;
  child->output_reader_ = std::thread([raw = child.get(), fd = out[0]] { raw->read(fd, true); });
  child->error_reader_ = std::thread([raw = child.get(), fd = err[0]] { raw->read(fd, false); });
  return child;
}

ChildProcess::~ChildProcess() {
  // Once status_ is set the process has been reaped and its number may belong to another, so it
  // must not be signalled.
  if (!status_ && pid_ > 0) {
    kill(pid_, SIGKILL);
    int status = 0;
    waitpid(pid_, &status, 0);
  }
  stop_ = true;
  if (output_reader_.joinable()) output_reader_.join();
  if (error_reader_.joinable()) error_reader_.join();
}

void ChildProcess::read(int fd, bool is_output) {
  // Polls so that it can give up: the program's own children (the web
  // engine's processes) may hold the pipe open after the program has ended.
  char buffer[4096];
  while (!stop_) {
    pollfd ready{fd, POLLIN, 0};
    // A timeout or an interrupted poll leads back to the stop_ check, so joining a silent reader
    // takes about 100 ms at most.
    if (poll(&ready, 1, 100) <= 0) continue;
    const ssize_t got = ::read(fd, buffer, sizeof buffer);
    if (got <= 0) break;
    std::lock_guard lock(mutex_);
    if (!is_output) {
      errors_.append(buffer, static_cast<std::size_t>(got));
      continue;
    }
    partial_.append(buffer, static_cast<std::size_t>(got));
    // A chunk can end mid-line: "ready\nwin" stores "ready" and keeps "win" until "dow\n"
    // completes "window".
    for (auto newline = partial_.find('\n'); newline != std::string::npos; newline = partial_.find('\n')) {
      lines_.push_back(partial_.substr(0, newline));
      partial_.erase(0, newline + 1);
    }
    changed_.notify_all();
  }
  close(fd);
  std::lock_guard lock(mutex_);
  --open_streams_;
  changed_.notify_all();
}

std::optional<std::string> ChildProcess::wait_for_line(const std::function<bool(const std::string&)>& matches,
                                                       std::chrono::milliseconds timeout, std::size_t from) {
  // The predicate runs with the mutex held, so it must not call this object's locking methods.
  // Lines already stored are tested at once, and `seen` keeps its place between wake-ups.
  std::unique_lock lock(mutex_);
  std::size_t seen = from;
  std::optional<std::string> found;
  changed_.wait_for(lock, timeout, [&] {
    for (; seen < lines_.size(); ++seen) {
      if (matches(lines_[seen])) {
        found = lines_[seen];
        return true;
      }
    }
    return false;
  });
  return found;
}

std::optional<std::string> ChildProcess::wait_for_line(const std::string& exact, std::chrono::milliseconds timeout,
                                                       std::size_t from) {
  return wait_for_line([&](const std::string& line) { return line == exact; }, timeout, from);
}

std::size_t ChildProcess::line_count() const {
  std::lock_guard lock(mutex_);
  return lines_.size();
}

std::vector<std::string> ChildProcess::output_lines() const {
  std::lock_guard lock(mutex_);
  return lines_;
}

std::string ChildProcess::error_text() const {
  std::lock_guard lock(mutex_);
  return errors_;
}

std::string ChildProcess::transcript() const {
  std::lock_guard lock(mutex_);
  std::string text = "application's output:\n";
  for (const auto& line : lines_) text += "  " + line + "\n";
  return text + "application's standard error:\n" + errors_ + "\n";
}

std::optional<int> ChildProcess::wait_for_exit(std::chrono::milliseconds timeout) {
  if (status_) return status_;
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    int status = 0;
    const pid_t done = waitpid(pid_, &status, WNOHANG);
    if (done == pid_) {
      // For example, a program killed by SIGKILL (9) gives 137.
      status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      // Let the readers take the last output before anyone looks at it.
      std::unique_lock lock(mutex_);
      // The wait is bounded because a surviving grandchild can keep a pipe open.
      changed_.wait_for(lock, std::chrono::seconds(3), [this] { return open_streams_ == 0; });
      return status_;
    }
    if (std::chrono::steady_clock::now() >= deadline) return std::nullopt;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

}  // namespace tirvon::e2e
