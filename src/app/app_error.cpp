/*
 * Builds AppError values from settings and platform errors and renders an AppError as one line of
 * text. The two builders keep the original error in the matching optional, and debug_string()
 * prints that detail when it is there, or else the plain message.
 */
#include "app/app_error.hpp"

#include "platform/debug_quote.hpp"

namespace tirvon::app {

using platform::debug_quote;

AppError settings_error(SettingsError error) {
  // Braced initialisers run left to right, so the message is copied before error is moved from.
  // Moving error first could leave the message empty.
  AppError app_error{AppErrorKind::Settings, error.message, std::move(error), std::nullopt};
  return app_error;
}

AppError platform_error(platform::PlatformError error) {
  return AppError{AppErrorKind::Platform, error.message, std::nullopt, std::move(error)};
}

std::string debug_string(const AppError& error) {
  switch (error.kind) {
    case AppErrorKind::Settings:
      if (error.settings) {
        return "Settings(SettingsError { field: " + debug_quote(error.settings->field) +
               ", message: " + debug_quote(error.settings->message) + " })";
      }
      return "Settings(" + debug_quote(error.message) + ")";
    case AppErrorKind::RandomSource: return "RandomSource(" + debug_quote(error.message) + ")";
    case AppErrorKind::InvalidLabel: return "InvalidLabel(" + debug_quote(error.message) + ")";
    case AppErrorKind::LabelExists: return "LabelExists(" + debug_quote(error.message) + ")";
    case AppErrorKind::Platform:
      if (error.platform) return "Platform(" + platform::debug_string(*error.platform) + ")";
      return "Platform(" + debug_quote(error.message) + ")";
    case AppErrorKind::Setup: return "Setup(" + debug_quote(error.message) + ")";
    case AppErrorKind::Callback: return "Callback(" + debug_quote(error.message) + ")";
  }
  return "Unknown(" + debug_quote(error.message) + ")";
}

}  // namespace tirvon::app
