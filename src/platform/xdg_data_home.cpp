#include "platform/xdg_data_home.hpp"

#include <string_view>

namespace tirvon::platform {

std::optional<std::filesystem::path> xdg_data_home(const char* xdg_data_home, const char* home) {
  // A relative value is invalid by the rules and must be ignored.
  if (xdg_data_home != nullptr && std::string_view(xdg_data_home).starts_with('/')) {
    return std::filesystem::path(xdg_data_home);
  }
  if (home != nullptr && std::string_view(home).starts_with('/')) {
    return std::filesystem::path(home) / ".local" / "share";
  }
  return std::nullopt;
}

}  // namespace tirvon::platform
