// How the main frame's loads go, as the host hears it: a server that
// cannot be reached (refused, not found, no answer, no network), a 5xx
// answer with nothing in it, and the arrival of each document; the
// network's return once a load has failed; a first page slow to draw,
// which shows that it is loading in place of a white window; and links
// whose scheme the desktop opens rather than the engine.

#include <cstdio>
#include <string>

#include "platform/gtk/gtk_backend.hpp"

namespace tirvon::platform::gtk {
namespace {

// Turns the engine's load events, errors and timers into the few things the host is told, with
// flags on the web view carrying state from one callback to the next. A load ends in
// on_load_failed or passes through load_changed, where an answer of 500 or above is held back
// until its body has been read. Both ways first take down the loading view that the timer may have
// put up. A problem the host takes on starts the network watch, whose return of the network is
// passed on in turn. Links for the desktop are settled apart from this, in the policy handler at
// the end.
LoadProblem problem_of(const GError* error) {
  if (!error) return LoadProblem::Other;
  if (error->domain == G_RESOLVER_ERROR) {
    // An internal resolver error says nothing about the name; the resolver's other errors, a
    // temporary failure among them, count as a name not found.
    return error->code == G_RESOLVER_ERROR_INTERNAL ? LoadProblem::Other : LoadProblem::NameNotFound;
  }
  // Errors of other domains, such as the engine's own for a cancelled load, end here as Other,
  // which on_load_failed leaves to the engine.
  if (error->domain != G_IO_ERROR) return LoadProblem::Other;
  switch (error->code) {
    case G_IO_ERROR_CONNECTION_REFUSED: return LoadProblem::Refused;
    case G_IO_ERROR_HOST_NOT_FOUND: return LoadProblem::NameNotFound;
    case G_IO_ERROR_TIMED_OUT: return LoadProblem::TimedOut;
    case G_IO_ERROR_NETWORK_UNREACHABLE:
    case G_IO_ERROR_HOST_UNREACHABLE: return LoadProblem::NoNetwork;
    default: return LoadProblem::Other;
  }
}

std::string uri_of(WebKitWebView* view) {
  const char* uri = webkit_web_view_get_uri(view);
  return uri ? uri : "";
}

}  // namespace

void GtkWebView::watch_loads() {
  g_signal_connect(view_, "load-failed", G_CALLBACK(&GtkWebView::on_load_failed), this);
  body_check_ = g_cancellable_new();
}

// Takes back what holds a raw pointer to this object: the timer, the network handler and a body
// read still under way.
void GtkWebView::unwatch_loads() {
  if (loading_timer_) g_source_remove(loading_timer_);
  loading_timer_ = 0;
  if (watching_network_) g_signal_handlers_disconnect_by_data(g_network_monitor_get_default(), this);
  if (body_check_) {
    // Cancelling makes the pending read finish with an error, and on_main_resource_data then
    // returns before it touches this object.
    g_cancellable_cancel(body_check_);
    g_object_unref(body_check_);
    body_check_ = nullptr;
  }
}

void GtkWebView::first_navigation_started() {
  first_navigation_started_ = true;
  if (!features_) return;
  const auto shown = features_->rules().loading_view();
  if (!shown) return;
  loading_timer_ = g_timeout_add(
      shown->after_ms,
      [](gpointer self) -> gboolean {
        auto& web = *static_cast<GtkWebView*>(self);
        // Returning G_SOURCE_REMOVE ends the source, so its id is cleared first; otherwise
        // end_loading_state would remove a source that no longer exists.
        web.loading_timer_ = 0;
        if (web.first_document_committed_ || !web.features_) return G_SOURCE_REMOVE;
        if (const auto view = web.features_->rules().loading_view()) {
          std::fprintf(stderr, "The first page has not drawn after %u ms; showing that it is loading\n",
                       static_cast<unsigned>(view->after_ms));
          std::fflush(stderr);
          web.features_->show_loading(*view);
        }
        return G_SOURCE_REMOVE;
      },
      this);
}

// Serves both moments: before the delay has run out it stops the timer, afterwards it removes the
// view already shown.
void GtkWebView::end_loading_state() {
  if (loading_timer_) g_source_remove(loading_timer_);
  loading_timer_ = 0;
  if (features_) features_->hide_loading();
}

void GtkWebView::listen_for_network() {
  // Only once a load has failed: the monitor costs a look at the system's
  // network set-up, which a start that reaches its server never needs.
  if (watching_network_) return;
  watching_network_ = true;
  GNetworkMonitor* monitor = g_network_monitor_get_default();
  // The starting value that on_network_changed compares with, read before the signal is connected.
  network_available_ = g_network_monitor_get_network_available(monitor);
  g_signal_connect(monitor, "network-changed", G_CALLBACK(&GtkWebView::on_network_changed), this);
}

void GtkWebView::load_changed(WebKitLoadEvent event) {
  if (!view_) return;
  WebKitWebView* view = WEBKIT_WEB_VIEW(view_);
  switch (event) {
    case WEBKIT_LOAD_STARTED:
      load_failed_ = false;
      server_failed_ = false;
      break;
    case WEBKIT_LOAD_COMMITTED: {
      end_loading_state();
      WebKitWebResource* resource = webkit_web_view_get_main_resource(view);
      WebKitURIResponse* response = resource ? webkit_web_resource_get_response(resource) : nullptr;
      // A failed server's answer is the server's page only if it has a body.
      server_failed_ = response && webkit_uri_response_get_status_code(response) >= 500;
      if (!server_failed_) deliver_page_arrived(uri_of(view));
      break;
    }
    case WEBKIT_LOAD_FINISHED:
      // A load that broke off also reaches this event, and on_load_failed has dealt with it by
      // then. Clearing server_failed_ lets one answer start one read.
      if (server_failed_ && !load_failed_) {
        server_failed_ = false;
        if (WebKitWebResource* resource = webkit_web_view_get_main_resource(view)) {
          webkit_web_resource_get_data(resource, body_check_, &GtkWebView::on_main_resource_data, this);
        }
      }
      break;
    default: break;
  }
}

void GtkWebView::on_main_resource_data(GObject* resource, GAsyncResult* result, gpointer self) {
  gsize length = 0;
  GError* error = nullptr;
  guchar* data = webkit_web_resource_get_data_finish(WEBKIT_WEB_RESOURCE(resource), result, &length, &error);
  // The engine hands an empty body over as one zero byte.
  const bool empty = length == 0 || (length == 1 && data && data[0] == 0);
  g_free(data);
  if (error) {
    // Cancelled: the view and this object are gone.
    g_error_free(error);
    return;
  }

  auto& web = *static_cast<GtkWebView*>(self);
  if (!web.view_) return;
  const char* uri = webkit_web_resource_get_uri(WEBKIT_WEB_RESOURCE(resource));
  const std::string url = uri ? uri : "";
  // A body with content, or a problem the host does not take on, falls through to the arrival that
  // load_changed held back.
  if (empty && web.deliver_load_problem(LoadProblem::ServerFailed, url)) {
    web.listen_for_network();
    return;
  }
  web.deliver_page_arrived(url);
}

// TRUE tells the engine that the failure is handled, so its own error page stays away; FALSE
// leaves that page to it.
gboolean GtkWebView::on_load_failed(WebKitWebView*, WebKitLoadEvent, gchar* failing_uri, GError* error, gpointer self) {
  auto& web = *static_cast<GtkWebView*>(self);
  web.load_failed_ = true;
  web.end_loading_state();
  const LoadProblem problem = problem_of(error);
  if (problem == LoadProblem::Other) return FALSE;
  if (!web.deliver_load_problem(problem, failing_uri ? failing_uri : "")) return FALSE;
  web.listen_for_network();
  return TRUE;
}

void GtkWebView::on_network_changed(GNetworkMonitor*, gboolean available, gpointer self) {
  auto& web = *static_cast<GtkWebView*>(self);
  // The signal also comes for changes while the network stays up. Unavailable to available counts
  // as a return; available to available does not.
  const bool came_back = available && !web.network_available_;
  web.network_available_ = available;
  if (came_back) web.deliver_network_back();
}

void PageFeatures::show_loading(const LoadingView& shown) {
  if (!overlay_) return;
  // A cover that still exists is shown again as it is, with the text it was built with.
  if (loading_) {
    gtk_widget_show(loading_);
    return;
  }
  // The window's own background over the whole page, a spinner and the text in its middle.
  GtkWidget* cover = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
  gtk_style_context_add_class(gtk_widget_get_style_context(cover), "background");
  GtkWidget* middle = gtk_box_new(GTK_ORIENTATION_VERTICAL, 16);
  gtk_widget_set_halign(middle, GTK_ALIGN_CENTER);
  gtk_widget_set_valign(middle, GTK_ALIGN_CENTER);
  GtkWidget* spinner = gtk_spinner_new();
  gtk_widget_set_size_request(spinner, 40, 40);
  gtk_spinner_start(GTK_SPINNER(spinner));
  GtkWidget* label = gtk_label_new(nullptr);
  // Escaped, so that an ampersand or angle bracket in the text shows as itself instead of breaking
  // the markup.
  gchar* markup = g_markup_printf_escaped("<span size=\"x-large\">%s</span>", shown.text.c_str());
  gtk_label_set_markup(GTK_LABEL(label), markup);
  g_free(markup);
  gtk_box_pack_start(GTK_BOX(middle), spinner, FALSE, FALSE, 0);
  gtk_box_pack_start(GTK_BOX(middle), label, FALSE, FALSE, 0);
  // The middle box is given the whole cover to expand in, and its centre alignment then keeps it
  // at its own size in the middle.
  gtk_box_pack_start(GTK_BOX(cover), middle, TRUE, TRUE, 0);
  watch(loading_, cover);
  gtk_overlay_add_overlay(GTK_OVERLAY(overlay_), cover);
  gtk_widget_show_all(cover);
}

void PageFeatures::hide_loading() {
  if (loading_) gtk_widget_destroy(loading_);
}

gboolean PageFeatures::on_desktop_link(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                                       gpointer self) {
  // Response decisions are left to the engine; they are not navigation decisions, and the cast
  // below would not fit them.
  if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && type != WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
    return FALSE;
  }
  auto& features = *static_cast<PageFeatures*>(self);
  WebKitNavigationAction* action =
      webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
  const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  if (!uri) return FALSE;
  switch (features.rules().link_target(uri, webkit_navigation_action_is_user_gesture(action))) {
    case LinkTarget::Engine: return FALSE;
    case LinkTarget::Nowhere:
      std::fprintf(stderr, "A page opened %s without the user's click; it was not handed to the desktop\n", uri);
      break;
    case LinkTarget::Desktop: {
      GError* error = nullptr;
      if (!g_app_info_launch_default_for_uri(uri, nullptr, &error)) {
        std::fprintf(stderr, "No program of the desktop opened %s: %s\n", uri, error ? error->message : "");
        g_clear_error(&error);
      }
      break;
    }
  }
  std::fflush(stderr);
  // Reached for Nowhere and Desktop alike, even when no program opened the link: the engine drops
  // the navigation and the current page stays.
  webkit_policy_decision_ignore(decision);
  return TRUE;
}

}  // namespace tirvon::platform::gtk
