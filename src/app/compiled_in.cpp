// The build-dependent values of the settings record, alone in this file so
// that a variant of the program (cmake/AppVariant.cmake) can compile it
// again with its own values and link it ahead of the library's copy.

#include "app/compiled_in_values.hpp"
#include "app/settings.hpp"

namespace tirvon::app {

SettingsSource SettingsSource::compiled_in() {
  const std::string update_origin(build_values::update_origin);
  return SettingsSource{
      .version = std::string(build_values::version),
      .window_url = std::string(build_values::erp_origin) + "/login",
      .update_endpoints = {update_origin + "/download/erp/win/version.json",
                           update_origin + "/download/erp/mac/version.json"},
      .shell_open_pattern = R"(^((mailto:\w+)|(tel:\w+)|(https?://\w+)).+)",
      .update_public_key = std::string(build_values::update_public_key),
  };
}

std::string_view engine_bootstrapper_url() { return build_values::webview2_bootstrapper_url; }

}  // namespace tirvon::app
