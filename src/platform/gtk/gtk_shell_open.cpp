// Shell open on the Linux desktop: the default handler that the desktop's
// MIME associations give the URL's scheme (GIO), or a named program
// started with the URL as its one argument, never through a shell.

#include <string>

#include "platform/gtk/gtk_backend.hpp"

namespace tirvon::platform::gtk {

namespace {

// The program names pages may give, as the programs are called here.
std::string program_file(const std::string& program) {
  if (program == "google chrome" || program == "chrome") return "google-chrome";
  return program;
}

std::string taken_message(GError* error) {
  std::string message = error && error->message ? error->message : "unknown error";
  if (error) g_error_free(error);
  return message;
}

}  // namespace

std::expected<void, PlatformError> GtkPlatform::shell_open_impl(const std::string& target,
                                                                const std::optional<std::string>& program) {
  GError* error = nullptr;
  if (!program) {
    if (!g_app_info_launch_default_for_uri(target.c_str(), nullptr, &error)) {
      return std::unexpected(PlatformError{PlatformErrorKind::ShellOpen, taken_message(error)});
    }
    return {};
  }
  const std::string file = program_file(*program);
  gchar* argv[] = {const_cast<gchar*>(file.c_str()), const_cast<gchar*>(target.c_str()), nullptr};
  if (!g_spawn_async(nullptr, argv, nullptr, G_SPAWN_SEARCH_PATH, nullptr, nullptr, nullptr, &error)) {
    return std::unexpected(PlatformError{PlatformErrorKind::ShellOpen, taken_message(error)});
  }
  return {};
}

}  // namespace tirvon::platform::gtk
