// What pages may ask for, decided by the rules: a question is owned by the
// page's window, the answer the rules keep is stored in the profile folder
// beside the rest of the profile, and a granted page's notifications go to
// the desktop's notification service.

#include <string>

#include "platform/gtk/gtk_backend.hpp"
#include "platform/site_permissions.hpp"

namespace tirvon::platform::gtk {
namespace {

// The profile's answers, one store per engine context.
constexpr const char* store_key = "tirvon-notification-permissions";

SitePermissionStore* store_of(WebKitWebView* view) {
  return static_cast<SitePermissionStore*>(g_object_get_data(G_OBJECT(webkit_web_view_get_context(view)), store_key));
}

void on_initialize(WebKitWebContext* context, gpointer data) {
  const auto& store = *static_cast<SitePermissionStore*>(data);
  GList* allowed = nullptr;
  GList* denied = nullptr;
  for (const auto& [origin, allow] : store.answers().answers()) {
    WebKitSecurityOrigin* entry = webkit_security_origin_new_for_uri(origin.c_str());
    if (!entry) continue;
    (allow ? allowed : denied) = g_list_prepend(allow ? allowed : denied, entry);
  }
  webkit_web_context_initialize_notification_permissions(context, allowed, denied);
  g_list_free_full(allowed, reinterpret_cast<GDestroyNotify>(webkit_security_origin_unref));
  g_list_free_full(denied, reinterpret_cast<GDestroyNotify>(webkit_security_origin_unref));
}

struct PendingQuestion {
  WebKitPermissionRequest* request;
  GtkWidget* view;  // weak
  std::string origin;
  std::shared_ptr<const BrowserFeatures> rules;
};

void on_answer(GtkDialog* dialog, gint response, gpointer data) {
  auto* pending = static_cast<PendingQuestion*>(data);
  const bool allowed = response == GTK_RESPONSE_YES;
  const PermissionAnswer answer = allowed                       ? PermissionAnswer::Allowed
                                  : response == GTK_RESPONSE_NO ? PermissionAnswer::Denied
                                                                : PermissionAnswer::Closed;
  if (const auto kept = pending->rules->permission_to_keep(answer); kept && pending->view) {
    if (SitePermissionStore* store = store_of(WEBKIT_WEB_VIEW(pending->view))) {
      store->remember(pending->origin, *kept);
    }
  }
  allowed ? webkit_permission_request_allow(pending->request) : webkit_permission_request_deny(pending->request);
  gtk_widget_destroy(GTK_WIDGET(dialog));
}

void on_question_gone(GtkWidget*, gpointer data) {
  auto* pending = static_cast<PendingQuestion*>(data);
  // Unanswered when its window went first: the engine takes a release as a refusal.
  g_object_unref(pending->request);
  if (pending->view) g_object_remove_weak_pointer(G_OBJECT(pending->view), reinterpret_cast<gpointer*>(&pending->view));
  delete pending;
}

void ask(const PageFeatures& features, WebKitWebView* view, WebKitPermissionRequest* request,
         const PermissionQuestion& question, const std::string& origin) {
  GtkWidget* dialog =
      gtk_message_dialog_new(features.window(), GtkDialogFlags(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT),
                             GTK_MESSAGE_QUESTION, GTK_BUTTONS_YES_NO, "%s", question.message.c_str());
  gtk_window_set_title(GTK_WINDOW(dialog), question.title.c_str());
  gtk_dialog_set_default_response(GTK_DIALOG(dialog), question.allow_by_default ? GTK_RESPONSE_YES : GTK_RESPONSE_NO);
  auto* pending = new PendingQuestion{WEBKIT_PERMISSION_REQUEST(g_object_ref(request)), GTK_WIDGET(view), origin,
                                      features.options().rules};
  g_object_add_weak_pointer(G_OBJECT(view), reinterpret_cast<gpointer*>(&pending->view));
  g_signal_connect(dialog, "response", G_CALLBACK(on_answer), pending);
  g_signal_connect(dialog, "destroy", G_CALLBACK(on_question_gone), pending);
  gtk_window_present(GTK_WINDOW(dialog));
}

PermissionKind kind_of(WebKitPermissionRequest* request) {
  if (WEBKIT_IS_NOTIFICATION_PERMISSION_REQUEST(request)) return PermissionKind::Notifications;
  if (WEBKIT_IS_GEOLOCATION_PERMISSION_REQUEST(request)) return PermissionKind::Location;
  if (WEBKIT_IS_USER_MEDIA_PERMISSION_REQUEST(request)) return PermissionKind::Media;
  if (WEBKIT_IS_DEVICE_INFO_PERMISSION_REQUEST(request)) return PermissionKind::DeviceInfo;
  return PermissionKind::Other;
}

}  // namespace

std::string origin_of(WebKitWebView* view) {
  const char* uri = webkit_web_view_get_uri(view);
  if (!uri) return {};
  WebKitSecurityOrigin* origin = webkit_security_origin_new_for_uri(uri);
  if (!origin) return {};
  gchar* text = webkit_security_origin_to_string(origin);
  std::string result = text ? text : "";
  g_free(text);
  webkit_security_origin_unref(origin);
  return result;
}

void remember_site_permissions(WebKitWebContext* context, const std::filesystem::path& profile) {
  auto* store = new SitePermissionStore(profile);
  g_object_set_data_full(G_OBJECT(context), store_key, store,
                         [](gpointer data) { delete static_cast<SitePermissionStore*>(data); });
  g_signal_connect(context, "initialize-notification-permissions", G_CALLBACK(on_initialize), store);
}

gboolean PageFeatures::on_permission(WebKitWebView* view, WebKitPermissionRequest* request, gpointer self) {
  auto& features = *static_cast<PageFeatures*>(self);
  const PermissionKind kind = kind_of(request);
  // Only notification answers are kept.
  const std::string origin = origin_of(view);
  SitePermissionStore* store = kind == PermissionKind::Notifications ? store_of(view) : nullptr;
  const std::optional<bool> remembered = store ? store->answers().answer(origin) : std::nullopt;
  switch (features.rules().permission(kind, remembered)) {
    case PermissionDecision::Engine: return FALSE;
    case PermissionDecision::Allow: webkit_permission_request_allow(request); return TRUE;
    case PermissionDecision::Deny: webkit_permission_request_deny(request); return TRUE;
    case PermissionDecision::Ask:
      ask(features, view, request, features.rules().permission_question(kind, origin), origin);
      return TRUE;
  }
  return FALSE;
}

gboolean PageFeatures::on_notification(WebKitWebView*, WebKitNotification* notification, gpointer self) {
  auto& features = *static_cast<PageFeatures*>(self);
  const char* app = features.owner() ? gtk_window_get_title(features.owner()) : nullptr;
  const char* title = webkit_notification_get_title(notification);
  const char* body = webkit_notification_get_body(notification);
  notify_desktop(app ? app : "", title ? title : "", body ? body : "");
  return TRUE;
}

}  // namespace tirvon::platform::gtk
