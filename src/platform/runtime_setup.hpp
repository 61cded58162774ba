#pragma once
// What installing the web engine's run time from the program needs of the
// system, where the engine has a bootstrapper that does it (WebView2's):
// a file held from the download's first byte until the started setup ends
// (platform/win32/held_bootstrapper.hpp), whose signature must be
// Microsoft's; running it silently; whether the run time is there now; and
// starting the program again. The download and the order of the steps are
// the application's (app/runtime_install.hpp).

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>

namespace tirvon::platform {

class EngineRuntimeSetup {
 public:
  virtual ~EngineRuntimeSetup() = default;

  // A new file for the bootstrapper in a fresh folder, held from now on.
  [[nodiscard]] virtual std::expected<void, std::string> begin() = 0;
  [[nodiscard]] virtual std::expected<void, std::string> write(std::span<const std::uint8_t> bytes) = 0;
  // Why the file's signature is not acceptable, or nothing.
  [[nodiscard]] virtual std::optional<std::string> signature_problem() = 0;
  // Runs it for a silent installation and waits: its exit code.
  [[nodiscard]] virtual std::expected<unsigned long, std::string> run_silently() = 0;
  // Lets the file go and removes it with its folder.
  virtual void discard() = 0;
  // Whether the engine would find a run time now.
  [[nodiscard]] virtual bool runtime_present() = 0;
  // Starts this program again with its own arguments, without waiting.
  [[nodiscard]] virtual std::expected<void, std::string> start_program_again() = 0;
};

}  // namespace tirvon::platform
