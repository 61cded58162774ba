#include "bridge/modules/shell_module.hpp"

#include <algorithm>

namespace tirvon::bridge::modules {

namespace {
constexpr std::string_view failed_to_open = "shell error: failed to open: ";
}

std::expected<void, BridgeError> shell_open(platform::Platform& platform, const core::Regex* scope,
                                            const std::string& path, const std::optional<std::string>& with) {
  if (with && std::find(shell_open_programs.begin(), shell_open_programs.end(), *with) == shell_open_programs.end()) {
    return std::unexpected(BridgeError::not_allowed("unknown program name: " + *with));
  }
  if (scope && !scope->search(path)) {
    return std::unexpected(BridgeError::not_allowed(std::string(failed_to_open) +
                                                    "Scoped command argument at position 0 was found, but failed "
                                                    "regex validation " +
                                                    scope->pattern()));
  }
  auto opened = platform.shell_open(path, with);
  if (!opened) {
    return std::unexpected(
        BridgeError::failed(std::string(failed_to_open) + "Scoped shell IO error: " + opened.error().message));
  }
  return {};
}

}  // namespace tirvon::bridge::modules
