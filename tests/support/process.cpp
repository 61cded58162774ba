#include "support/process.hpp"

#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace tirvon::test_support {
namespace {

std::string shell_quote(std::string_view arg) {
  std::string quoted = "'";
  for (const char c : arg) {
    if (c == '\'') {
      quoted += "'\\''";
    } else {
      quoted += c;
    }
  }
  return quoted + "'";
}

}  // namespace

CommandResult run_command(const std::vector<std::string>& argv) {
  const ScratchFolder scratch;
  const std::string err_path = scratch.file("stderr");
  std::string command;
  for (const std::string& arg : argv) command += shell_quote(arg) + " ";
  command += "</dev/null 2>" + shell_quote(err_path);

  CommandResult result;
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) throw std::runtime_error("popen failed for " + command);
  char buffer[4096];
  std::size_t n = 0;
  while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) result.out.append(buffer, n);
  const int status = pclose(pipe);
  result.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  result.err = read_file(err_path);
  return result;
}

std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void write_file(const std::string& path, std::string_view content) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(content.data(), static_cast<std::streamsize>(content.size()));
  if (!out) throw std::runtime_error("cannot write " + path);
}

void minisign_sign(const std::string& secret_key, const std::string& file, const std::string& signature,
                   const std::optional<std::string>& trusted_comment, bool legacy) {
  std::vector<std::string> argv = {TIRVON_MINISIGN, "-S"};
  if (legacy) argv.emplace_back("-l");
  argv.insert(argv.end(), {"-s", secret_key, "-m", file, "-x", signature});
  if (trusted_comment) argv.insert(argv.end(), {"-t", *trusted_comment});
  const auto result = run_command(argv);
  if (result.exit_code != 0) throw std::runtime_error("minisign -S failed: " + result.err);
}

}  // namespace tirvon::test_support
