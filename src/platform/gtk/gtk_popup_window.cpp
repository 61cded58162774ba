// A page's new window (window.open, a link with a target the bridge leaves
// to the engine) in a top-level window of its own, sharing the opener's
// profile and so its login session. It carries none of the application's
// page scripts: it is the engine's pop-up, not a window of the
// application, and no registry knows it. It closes when its page calls
// window.close() or the user closes it; the application's end does not
// wait for it.
//
// The pop-up is not tied to its opener. This engine makes a view created
// as related to another run that other's page scripts and post to its
// channel, which would hand every page a pop-up loads the bridge and let
// it speak as the application's window. So the page's window.open gets
// null back, and the new window loads the request on its own.

#include <memory>
#include <string>

#include "platform/gtk/gtk_page_features.hpp"

namespace tirvon::platform::gtk {
namespace {

constexpr const char* count_key = "tirvon-open-popups";

void count_popup(GtkWindow* owner, int change) {
  if (!owner) return;
  const auto now = GPOINTER_TO_UINT(g_object_get_data(G_OBJECT(owner), count_key));
  g_object_set_data(G_OBJECT(owner), count_key, GUINT_TO_POINTER(change > 0 ? now + 1 : (now > 0 ? now - 1 : 0)));
}

// Lives as long as its GTK window.
struct PopupWindow {
  std::unique_ptr<PageFeatures> features;
  GtkWindow* owner = nullptr;  // weak: cleared when the owner goes first
};

void on_window_destroyed(GtkWidget*, gpointer data) {
  auto* popup = static_cast<PopupWindow*>(data);
  if (popup->owner) {
    count_popup(popup->owner, -1);
    g_object_remove_weak_pointer(G_OBJECT(popup->owner), reinterpret_cast<gpointer*>(&popup->owner));
  }
  // The features let go of the view before the window's own teardown is done.
  popup->features.reset();
  delete popup;
}

void on_title_changed(GObject* view, GParamSpec*, gpointer window) {
  const PageFeatures* features = PageFeatures::of(WEBKIT_WEB_VIEW(view));
  if (!features) return;
  const char* title = webkit_web_view_get_title(WEBKIT_WEB_VIEW(view));
  const char* uri = webkit_web_view_get_uri(WEBKIT_WEB_VIEW(view));
  const std::string shown = features->rules().popup_title(title ? title : "", uri ? uri : "");
  gtk_window_set_title(GTK_WINDOW(window), shown.c_str());
}

void on_page_close(WebKitWebView*, gpointer window) { gtk_widget_destroy(GTK_WIDGET(window)); }

}  // namespace

std::size_t open_popups(GtkWindow* owner) {
  return owner ? GPOINTER_TO_UINT(g_object_get_data(G_OBJECT(owner), count_key)) : 0;
}

void open_popup_window(WebKitWebView* opener, WebKitURIRequest* request, GtkWindow* owner, const PageOptions& options) {
  WebKitUserContentManager* content = webkit_user_content_manager_new();
  GtkWidget* view = GTK_WIDGET(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", webkit_web_view_get_context(opener),
                                            "user-content-manager", content, "settings",
                                            webkit_web_view_get_settings(opener), nullptr));
  g_object_unref(content);

  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  auto* popup =
      new PopupWindow{std::make_unique<PageFeatures>(GTK_WINDOW(window), WEBKIT_WEB_VIEW(view), owner, options), owner};
  if (owner) {
    g_object_add_weak_pointer(G_OBJECT(owner), reinterpret_cast<gpointer*>(&popup->owner));
    count_popup(owner, +1);
  }
  const PopupSize size = popup->features->rules().popup_size();
  gtk_window_set_default_size(GTK_WINDOW(window), size.width, size.height);
  g_signal_connect(window, "destroy", G_CALLBACK(on_window_destroyed), popup);
  g_signal_connect_object(view, "notify::title", G_CALLBACK(on_title_changed), window, GConnectFlags(0));
  g_signal_connect_object(view, "notify::uri", G_CALLBACK(on_title_changed), window, GConnectFlags(0));
  g_signal_connect_object(view, "close", G_CALLBACK(on_page_close), window, GConnectFlags(0));
  webkit_web_view_load_request(WEBKIT_WEB_VIEW(view), request);
  gtk_widget_show_all(window);
}

}  // namespace tirvon::platform::gtk
