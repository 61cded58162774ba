// Shell open on Windows: the shell's "open" of the URL, shown normally, so
// the default browser, mail or telephony handler takes it; a named program
// is opened the same way with the URL as its parameter.

#include "platform/process.hpp"
#include "platform/win32/win32_backend.hpp"

namespace tirvon::platform::win32 {

namespace {

// The program names pages may give, as the shell knows the programs.
std::optional<std::string> program_file(const std::optional<std::string>& program) {
  if (!program) return std::nullopt;
  // "open" and "start" are this system's own way of opening: the default handler.
  if (*program == "open" || *program == "start") return std::nullopt;
  if (*program == "google chrome") return std::string("chrome");
  return program;
}

}  // namespace

std::expected<void, std::string> Win32Platform::shell_open_impl(const std::string& target,
                                                                const std::optional<std::string>& program) {
  // The installer start is exactly the shell's "open" with SW_SHOW and
  // nothing else: a URL as the file and no parameters, or a program with
  // the URL as its parameter.
  const auto file = program_file(program);
  auto opened = file ? system_process().start_installer(*file, {target}) : system_process().start_installer(target, {});
  if (!opened) return std::unexpected(opened.error().message);
  return {};
}

}  // namespace tirvon::platform::win32
