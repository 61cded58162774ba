// How a window's WebView2 engine is started: the profile folder checked
// first, so that a folder the engine could not use is named; a failure
// given the cause its code stands for; and, as the run time's reference
// advises, a controller that failed for any reason but other options in
// the shared browser process tried once more from a new environment: after
// a run-time update the old environment's version may be gone.

#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/profile_folder.hpp"
#include "platform/win32/win32_backend.hpp"

namespace tirvon::platform::win32 {
namespace {

constexpr std::uint32_t invalid_state = 0x8007139F;  // HRESULT_FROM_WIN32(ERROR_INVALID_STATE)
constexpr std::uint32_t aborted = 0x80004004;        // E_ABORT: the window or the loop went meanwhile

// The code that WebView2WebView's errors end with: "... (HRESULT 0x80070002)".
std::uint32_t code_in(const std::string& message) {
  const auto at = message.rfind("(HRESULT 0x");
  if (at == std::string::npos) return 0;
  return static_cast<std::uint32_t>(std::strtoul(message.c_str() + at + 11, nullptr, 16));
}

bool controller_failed(const PlatformError& error) {
  return error.message.starts_with("the web engine controller was not created");
}

PlatformError with_cause(PlatformError error, const std::filesystem::path& folder) {
  if (error.engine) return error;
  const auto code = code_in(error.message);
  error.engine = EngineStartFailure{engine_cause_for_code(code), code, folder};
  return error;
}

}  // namespace

std::expected<std::unique_ptr<WebView2WebView>, PlatformError> start_web_view2(Win32NativeWindow& window,
                                                                               const WebViewConfig& config,
                                                                               WebViewHandler& handler) {
  if (auto problem = profile_folder_problem(config.user_data_folder)) return std::unexpected(*std::move(problem));
  auto started = WebView2WebView::create(window, config, handler);
  if (started) return started;
  const auto code = code_in(started.error().message);
  if (controller_failed(started.error()) && code != invalid_state && code != aborted && !window.is_destroyed()) {
    std::fprintf(stderr, "ERP Tirvon+: %s; trying once more from a new environment\n", started.error().message.c_str());
    std::fflush(stderr);
    started = WebView2WebView::create(window, config, handler);
    if (started) return started;
  }
  return std::unexpected(with_cause(std::move(started.error()), config.user_data_folder));
}

}  // namespace tirvon::platform::win32
