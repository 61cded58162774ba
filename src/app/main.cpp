// Entry point. Until the window layer exists the program builds its settings
// record and prints it, so a build can be checked for what it compiled in.

#include <cstdio>
#include <iostream>

#include "app/settings.hpp"
#include "app/settings_json.hpp"

int main() {
  auto settings = tirvon::app::build_app_settings();
  if (!settings) {
    std::cerr << "ERP Tirvon+ failed while running: SettingsError { field: \"" << settings.error().field
              << "\", message: \"" << settings.error().message << "\" }\n";
    return 101;
  }
  std::cout << tirvon::app::to_json(*settings).dump(2) << '\n';
  return 0;
}
