// A page's new window (window.open, a link with a target the bridge leaves
// to the engine) in a top-level window of its own, owned by the window of
// its opener and carrying its icon. The engine ties the new window to its
// opener: window.open returns the pop-up's window, the pop-up's
// window.opener is the page that opened it, and either may script the other
// as far as their origins allow (a report written into a blank pop-up, a
// lookup window that hands its choice back to its opener). It closes when
// its page calls window.close() or the user closes it; the application's end
// does not wait for it. No registry knows it.
//
// The engine ties the two only through a view related to the opener's,
// which it loads itself and asks us to show once it should appear. Such a
// view shares the opener's page process and, whatever manager it is given,
// the opener's page scripts and script message handlers: a pop-up's
// documents run the bridge's scripts, and the channel's relay in them posts
// to the application window's handler (tried: a view made with a manager of
// its own runs none of that manager's scripts and reaches none of its
// handlers). What the engine does give each view of its own are its
// settings. So a pop-up's view gets a copy of its opener's settings less one
// interface no report or lookup window needs, the game controllers'; the
// application's scripts and the channel's relay run only where that
// interface is (in_application_windows_only), which the relay sees in the
// channel's own script world, where no page can put it back. A pop-up's
// frames follow its view's settings, so they have no bridge either. Where
// the engine cannot switch the interface off, the pop-up is not tied to its
// opener: window.open gets null and the window loads the request on its own.

#include <cstdio>
#include <memory>
#include <string>

#include "platform/gtk/gtk_page_features.hpp"

namespace tirvon::platform::gtk {
namespace {

constexpr const char* count_key = "tirvon-open-popups";
// The mark's interface as the engine names it among its features, and the
// test that sees it from a document.
constexpr const char* mark_feature = "Gamepads";
constexpr const char* mark_test = "typeof navigator.getGamepads === 'function'";

// The engine's switch of the interface; null when it has none.
WebKitFeature* application_window_mark() {
  static WebKitFeature* const mark = [] {
    WebKitFeature* found = nullptr;
    WebKitFeatureList* features = webkit_settings_get_all_features();
    for (gsize i = 0; i < webkit_feature_list_get_length(features) && !found; ++i) {
      WebKitFeature* feature = webkit_feature_list_get(features, i);
      if (g_strcmp0(webkit_feature_get_identifier(feature), mark_feature) == 0) found = webkit_feature_ref(feature);
    }
    webkit_feature_list_unref(features);
    return found;
  }();
  return mark;
}

void count_popup(GtkWindow* owner, int change) {
  if (!owner) return;
  const auto now = GPOINTER_TO_UINT(g_object_get_data(G_OBJECT(owner), count_key));
  g_object_set_data(G_OBJECT(owner), count_key, GUINT_TO_POINTER(change > 0 ? now + 1 : (now > 0 ? now - 1 : 0)));
}

// A copy of `from` in every setting the engine lets us read and write, its
// features included: the pop-up's pages behave as its opener's.
WebKitSettings* copy_settings(WebKitSettings* from) {
  WebKitSettings* copy = webkit_settings_new();
  guint count = 0;
  GParamSpec** properties = g_object_class_list_properties(G_OBJECT_GET_CLASS(from), &count);
  for (guint i = 0; i < count; ++i) {
    const GParamFlags flags = properties[i]->flags;
    if (!(flags & G_PARAM_READABLE) || !(flags & G_PARAM_WRITABLE) || (flags & G_PARAM_CONSTRUCT_ONLY) ||
        (flags & G_PARAM_DEPRECATED))
      continue;
    GValue value = G_VALUE_INIT;
    g_value_init(&value, properties[i]->value_type);
    g_object_get_property(G_OBJECT(from), properties[i]->name, &value);
    g_object_set_property(G_OBJECT(copy), properties[i]->name, &value);
    g_value_unset(&value);
  }
  g_free(properties);
  WebKitFeatureList* features = webkit_settings_get_all_features();
  for (gsize i = 0; i < webkit_feature_list_get_length(features); ++i) {
    WebKitFeature* feature = webkit_feature_list_get(features, i);
    webkit_settings_set_feature_enabled(copy, feature, webkit_settings_get_feature_enabled(from, feature));
  }
  webkit_feature_list_unref(features);
  return copy;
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

// A pop-up shares its opener's page process: when it ends, the application
// window reloads its page, and the pop-up's document, its opener gone with
// it, cannot come back. A blank window would be left; it closes instead, and
// the page opens its report again if it wants one.
void on_page_process_ended(WebKitWebView* view, WebKitWebProcessTerminationReason, gpointer window) {
  const char* uri = webkit_web_view_get_uri(view);
  std::fprintf(stderr, "The page process of a pop-up at %s ended; its window is closed\n", uri ? uri : "");
  std::fflush(stderr);
  // Once the engine is done telling its views: destroying one of them from
  // inside its word brings the whole process down. The window may be gone
  // by then.
  auto* slot = new gpointer(window);
  g_object_add_weak_pointer(G_OBJECT(window), slot);
  g_idle_add(
      [](gpointer data) -> gboolean {
        auto* held = static_cast<gpointer*>(data);
        if (*held) {
          g_object_remove_weak_pointer(G_OBJECT(*held), held);
          gtk_widget_destroy(GTK_WIDGET(*held));
        }
        delete held;
        return G_SOURCE_REMOVE;
      },
      slot);
}

// The work area of the monitor the owner is on; nothing when unknown.
PopupSize room_beside(GtkWindow* owner) {
  GdkWindow* shown = owner ? gtk_widget_get_window(GTK_WIDGET(owner)) : nullptr;
  if (!shown) return {};
  GdkMonitor* monitor = gdk_display_get_monitor_at_window(gdk_window_get_display(shown), shown);
  if (!monitor) return {};
  GdkRectangle area{};
  gdk_monitor_get_workarea(monitor, &area);
  return {area.width, area.height};
}

// Sizes the window before it shows: what the page asked for, by the rules.
void size_popup(GtkWindow* window, WebKitWebView* view, PopupSize asked) {
  const PageFeatures* features = PageFeatures::of(view);
  if (!features) return;
  const PopupSize size = features->rules().popup_size(asked, room_beside(gtk_window_get_transient_for(window)));
  gtk_window_set_default_size(window, size.width, size.height);
}

void on_ready_to_show(WebKitWebView* view, gpointer window) {
  // Only now does the engine know the size the page named in window.open.
  GdkRectangle geometry{};
  webkit_window_properties_get_geometry(webkit_web_view_get_window_properties(view), &geometry);
  size_popup(GTK_WINDOW(window), view, {geometry.width, geometry.height});
  gtk_widget_show_all(GTK_WIDGET(window));
}

// The window around `view`, owned by `owner` with its icon, not shown yet.
GtkWidget* popup_window(WebKitWebView* view, GtkWindow* owner, const PageOptions& options) {
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  auto* popup = new PopupWindow{std::make_unique<PageFeatures>(GTK_WINDOW(window), view, owner, options), owner};
  if (owner) {
    g_object_add_weak_pointer(G_OBJECT(owner), reinterpret_cast<gpointer*>(&popup->owner));
    count_popup(owner, +1);
    // Above its owner, where the user looks, and kept there: an owned window.
    gtk_window_set_transient_for(GTK_WINDOW(window), owner);
    gtk_window_set_position(GTK_WINDOW(window), GTK_WIN_POS_CENTER_ON_PARENT);
    if (GdkPixbuf* icon = gtk_window_get_icon(owner)) gtk_window_set_icon(GTK_WINDOW(window), icon);
  }
  size_popup(GTK_WINDOW(window), view, {});
  g_signal_connect(window, "destroy", G_CALLBACK(on_window_destroyed), popup);
  g_signal_connect_object(view, "notify::title", G_CALLBACK(on_title_changed), window, GConnectFlags(0));
  g_signal_connect_object(view, "notify::uri", G_CALLBACK(on_title_changed), window, GConnectFlags(0));
  g_signal_connect_object(view, "close", G_CALLBACK(on_page_close), window, GConnectFlags(0));
  g_signal_connect_object(view, "web-process-terminated", G_CALLBACK(on_page_process_ended), window, GConnectFlags(0));
  return window;
}

}  // namespace

std::size_t open_popups(GtkWindow* owner) {
  return owner ? GPOINTER_TO_UINT(g_object_get_data(G_OBJECT(owner), count_key)) : 0;
}

std::string in_application_windows_only(const std::string& source) {
  if (!application_window_mark()) return source;
  // A block, so that the script's statements stay those of one script; the
  // line breaks end a last line comment and keep its lines where they were
  // but one.
  return std::string("if (") + mark_test + ") {\n" + source + "\n}\n";
}

void mark_application_window(WebKitSettings* settings) {
  if (WebKitFeature* mark = application_window_mark()) webkit_settings_set_feature_enabled(settings, mark, TRUE);
}

GtkWidget* open_popup_window(WebKitWebView* opener, WebKitURIRequest* request, GtkWindow* owner,
                             const PageOptions& options) {
  if (!application_window_mark()) {
    // Untied: a view of its own, which loads the request itself.
    WebKitUserContentManager* content = webkit_user_content_manager_new();
    GtkWidget* view = GTK_WIDGET(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", webkit_web_view_get_context(opener),
                                              "user-content-manager", content, "settings",
                                              webkit_web_view_get_settings(opener), nullptr));
    g_object_unref(content);
    GtkWidget* window = popup_window(WEBKIT_WEB_VIEW(view), owner, options);
    webkit_web_view_load_request(WEBKIT_WEB_VIEW(view), request);
    gtk_widget_show_all(window);
    return nullptr;
  }
  WebKitSettings* settings = copy_settings(webkit_web_view_get_settings(opener));
  webkit_settings_set_feature_enabled(settings, application_window_mark(), FALSE);
  // The opener's manager, which the engine uses anyway: the view's own
  // features then hear its documents where they really speak.
  GtkWidget* view =
      GTK_WIDGET(g_object_new(WEBKIT_TYPE_WEB_VIEW, "related-view", opener, "user-content-manager",
                              webkit_web_view_get_user_content_manager(opener), "settings", settings, nullptr));
  g_object_unref(settings);
  GtkWidget* window = popup_window(WEBKIT_WEB_VIEW(view), owner, options);
  // The engine loads the request and says when the window should appear.
  g_signal_connect_object(view, "ready-to-show", G_CALLBACK(on_ready_to_show), window, GConnectFlags(0));
  return view;
}

}  // namespace tirvon::platform::gtk
