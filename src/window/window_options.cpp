/*
 * Works out where a web view keeps its user data and which scripts run as each document starts,
 * both from plain values.
 */
#include "window/window_options.hpp"

#include "window/channel_script.hpp"

namespace tirvon::window {

std::filesystem::path user_data_folder(const std::filesystem::path& local_app_data, std::string_view identifier) {
  // The identifier must be a relative name: operator/ drops local_app_data when the right side is
  // absolute.
  return local_app_data / std::filesystem::path(std::string(identifier));
}

std::vector<std::string> document_start_scripts(std::string_view channel_target,
                                                const std::vector<std::string>& initialization_scripts) {
  std::vector<std::string> scripts;
  scripts.reserve(initialization_scripts.size() + 1);
  scripts.push_back(channel_script(channel_target));
  scripts.insert(scripts.end(), initialization_scripts.begin(), initialization_scripts.end());
  return scripts;
}

}  // namespace tirvon::window
