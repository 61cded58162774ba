#include <cstdlib>
#include <future>
#include <memory>
#include <iostream>
#include <string_view>

#include "platform/gtk/gtk_backend.hpp"
#include "platform/posix/private_folder.hpp"
#include "platform/posix/single_instance_posix.hpp"
#include "platform/profile_folder.hpp"
#include "platform/xdg_data_home.hpp"

namespace tirvon::platform {

std::unique_ptr<Platform> create_platform() { return std::make_unique<gtk::GtkPlatform>(); }

namespace gtk {

GtkPlatform::~GtkPlatform() {
  for (auto& [folder, context] : contexts_) g_object_unref(context);
  if (automation_context_) g_object_unref(automation_context_);
}

// A failed attempt leaves initialised_ false, so a later call tries again; after a success further
// loops skip the initialisation.
std::expected<std::unique_ptr<EventLoop>, PlatformError> GtkPlatform::create_event_loop_impl() {
  if (!initialised_) {
    if (!gtk_init_check(nullptr, nullptr)) {
      return std::unexpected(PlatformError{PlatformErrorKind::EventLoopCreation,
                                           "GTK could not be initialised: no display could be opened"});
    }
    initialised_ = true;
  }
  return std::make_unique<GtkEventLoop>();
}

std::expected<std::unique_ptr<NativeWindow>, PlatformError> GtkPlatform::create_window_impl(
    EventLoop& loop, const NativeWindowConfig& config, NativeWindowHandler& handler) {
  // GTK widgets must not be created before GTK is initialised, so an event loop has to be created
  // first.
  if (!initialised_) {
    return std::unexpected(PlatformError{PlatformErrorKind::WindowCreation, "GTK is not initialised"});
  }
  return std::make_unique<GtkNativeWindow>(loop, handler, config);
}

WebKitWebContext* GtkPlatform::context_for(const WebViewConfig& config) {
  if (config.automation) {
    if (!automation_context_) {
      automation_context_ = webkit_web_context_new();
      webkit_web_context_set_automation_allowed(automation_context_, TRUE);
      offer_downloads(automation_context_, config.browser);
    }
    return automation_context_;
  }
  if (auto found = contexts_.find(config.user_data_folder); found != contexts_.end()) return found->second;
  // The engine makes its folders and files with the process's umask, which
  // commonly lets every local user read them: the sessions and site data
  // stay the user's own only if the profile folder itself is closed to
  // others. The umask stays as it is, since it also shapes the downloads the
  // user saves and the files of the programs the application opens.
  if (auto made = make_private_folder(config.user_data_folder); !made) {
    std::cerr << "The profile folder is not private: " << made.error() << "\n";
  }
  const std::string data = config.user_data_folder.string();
  const std::string cache = (config.user_data_folder / "cache").string();
  WebKitWebsiteDataManager* data_manager = webkit_website_data_manager_new(
      "base-data-directory", data.c_str(), "base-cache-directory", cache.c_str(), nullptr);
  // The engine keeps cookies in memory unless told where to store them; in
  // the profile folder they outlive the run, as the rest of the profile
  // does, so a login that the ERP server lets last survives a restart.
  const std::string cookies = (config.user_data_folder / "cookies.sqlite").string();
  webkit_cookie_manager_set_persistent_storage(webkit_website_data_manager_get_cookie_manager(data_manager),
                                               cookies.c_str(), WEBKIT_COOKIE_PERSISTENT_STORAGE_SQLITE);
  WebKitWebContext* context = webkit_web_context_new_with_website_data_manager(data_manager);
  g_object_unref(data_manager);
  offer_downloads(context, config.browser);
  remember_site_permissions(context, config.user_data_folder);
  contexts_.emplace(config.user_data_folder, context);
  return context;
}

WebKitWebContext* GtkPlatform::context_serving(const WebViewConfig& config) {
  WebKitWebContext* context = context_for(config);
  if (config.local_origin_label.empty()) return context;
  // A context serves a scheme once; every web view of the context shares
  // the registration, and the request names the view it came from.
  const std::string scheme = config.local_origin_label;
  auto* registered = static_cast<GHashTable*>(g_object_get_data(G_OBJECT(context), "tirvon-schemes"));
  if (!registered) {
    registered = g_hash_table_new_full(g_str_hash, g_str_equal, g_free, nullptr);
    g_object_set_data_full(G_OBJECT(context), "tirvon-schemes", registered,
                           reinterpret_cast<GDestroyNotify>(g_hash_table_unref));
  }
  if (!g_hash_table_contains(registered, scheme.c_str())) {
    webkit_web_context_register_uri_scheme(context, scheme.c_str(), &GtkWebView::on_scheme_request, nullptr, nullptr);
    WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
    webkit_security_manager_register_uri_scheme_as_secure(security, scheme.c_str());
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme.c_str());
    g_hash_table_add(registered, g_strdup(scheme.c_str()));
  }
  return context;
}

std::expected<std::unique_ptr<WebView>, PlatformError> GtkPlatform::create_web_view_impl(NativeWindow& window,
                                                                                         const WebViewConfig& config,
                                                                                         WebViewHandler& handler) {
  if (config.local_origin_label.empty()) {
    return std::unexpected(PlatformError{PlatformErrorKind::WebViewCreation, "the local origin has no label"});
  }
  if (channel_token().empty()) {
    return std::unexpected(
        PlatformError{PlatformErrorKind::WebViewCreation, "the system's random source gave no name for the channel"});
  }
  // WebKitGTK would run on without keeping anything in a folder it cannot
  // use; the automation context keeps nothing there anyway.
  if (!config.automation) {
    if (auto problem = profile_folder_problem(config.user_data_folder)) return std::unexpected(*std::move(problem));
  }
  WebKitWebContext* context = context_serving(config);
  return std::make_unique<GtkWebView>(static_cast<GtkNativeWindow&>(window), context, config, handler);
}

std::expected<std::filesystem::path, PlatformError> GtkPlatform::local_app_data_folder_impl() const {
  auto folder = xdg_data_home(std::getenv("XDG_DATA_HOME"), std::getenv("HOME"));
  if (!folder) {
    return std::unexpected(
        PlatformError{PlatformErrorKind::Unsupported, "neither XDG_DATA_HOME nor HOME names an absolute folder"});
  }
  return *folder;
}

std::string GtkPlatform::channel_target_impl() const { return channel_expression(); }

// Either sign is enough for Dark: the preference flag or the theme's name. "Adwaita-Dark" is
// lowered to "adwaita-dark" and matches the suffix "-dark"; a name such as "Darkly" does not
// match.
Theme desktop_theme() {
  GtkSettings* settings = gtk_settings_get_default();
  if (!settings) return Theme::Light;
  gboolean prefer_dark = FALSE;
  gchar* theme_name = nullptr;
  // g_object_get hands over a copy of the string, which has to be freed here.
  g_object_get(settings, "gtk-application-prefer-dark-theme", &prefer_dark, "gtk-theme-name", &theme_name, nullptr);
  // Dark variants are named so by convention ("Adwaita-dark", "Theme:dark").
  std::string name = theme_name ? theme_name : "";
  g_free(theme_name);
  for (auto& c : name) c = static_cast<char>(g_ascii_tolower(c));
  const bool dark_name = name.ends_with("-dark") || name.ends_with(":dark") || name.ends_with("_dark");
  return (prefer_dark || dark_name) ? Theme::Dark : Theme::Light;
}

std::expected<InstanceClaim, PlatformError> GtkPlatform::claim_instance_impl(EventLoop& loop,
                                                                             const std::filesystem::path& profile,
                                                                             const InstanceHandOver& this_start,
                                                                             InstanceHandOverHandler on_hand_over) {
  // Each copy of the engine keeps its own network process and storage for
  // a profile, so two copies over one profile fight over it: one copy runs.
  // A later start finds it through the profile folder itself, with or
  // without a session bus.
  // The main thread decides, with its windows; one that does not get to it
  // soon (it is ending, its loop gone or its exit decided) declines.
  auto hand_to_main = [poster = loop.poster(), on_hand_over = std::move(on_hand_over)](const InstanceHandOver& later) {
    auto answer = std::make_shared<std::promise<bool>>();
    auto taken = answer->get_future();
    if (!poster.post([on_hand_over, later, answer] { answer->set_value(on_hand_over(later)); })) return false;
    if (taken.wait_for(std::chrono::seconds(3)) != std::future_status::ready) return false;
    try {
      return taken.get();
    } catch (const std::future_error&) {
      return false;  // the loop went with the task unrun
    }
  };
  auto claim = claim_profile_folder(profile, this_start, std::move(hand_to_main), std::chrono::seconds(10));
  if (claim) return std::move(*claim);
  // Without a lock to hold this start runs as starts did before there was
  // one; what stops it is a copy that holds the profile and stays silent.
  if (claim.error().cannot_guard) {
    std::cerr << "Later starts cannot find this one: " << claim.error().message << "\n";
    return InstanceClaim{};
  }
  return std::unexpected(PlatformError{PlatformErrorKind::Instance, claim.error().message});
}

}  // namespace gtk
}  // namespace tirvon::platform
