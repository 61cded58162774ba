#include <libsoup/soup.h>

#include <charconv>
#include <cstdint>
#include <map>
#include <string_view>

#include "platform/gtk/gtk_backend.hpp"

namespace tirvon::platform::gtk {
namespace {

// The web view objects by engine widget, so that a request to the local
// origin, which names only the engine's view, finds its host. Main thread only.
std::map<WebKitWebView*, GtkWebView*>& live_views() {
  // Built on first use and shared by the constructor, the destructor and the scheme callback.
  static std::map<WebKitWebView*, GtkWebView*> views;
  return views;
}

// Whether the document on show answered a form, as the view's features saw it.
bool answered_form(WebKitWebView* view) {
  const PageFeatures* features = PageFeatures::of(view);
  return features && features->answered_form();
}

}  // namespace

GtkWebView::GtkWebView(GtkNativeWindow& window, WebKitWebContext* context, const WebViewConfig& config,
                       WebViewHandler& handler)
    : WebView(handler, config.local_origin_label, config.local_origin_scheme),
      window_(window),
      content_manager_(webkit_user_content_manager_new()),
      view_(nullptr) {
  // The engine runs a view's scripts in the pop-ups it opens from it too:
  // they, and the relay, stay out of those.
  for (const auto& source : config.document_start_scripts) {
    WebKitUserScript* script =
        webkit_user_script_new(in_application_windows_only(source).c_str(), WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES,
                               WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
    webkit_user_content_manager_add_script(content_manager_, script);
    webkit_user_script_unref(script);
  }
  // The relay, in the channel's own world of every document.
  const std::string relay_source = in_application_windows_only(channel_relay_script());
  WebKitUserScript* relay =
      webkit_user_script_new_for_world(relay_source.c_str(), WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES,
                                       WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, channel_world, nullptr, nullptr);
  webkit_user_content_manager_add_script(content_manager_, relay);
  webkit_user_script_unref(relay);
  // Connected before the name is registered, so no message can slip past.
  // Registered in the channel's world: page scripts have no such handler.
  const std::string signal = std::string("script-message-received::") + channel_name;
  g_signal_connect(content_manager_, signal.c_str(), G_CALLBACK(&GtkWebView::on_script_message), this);
  webkit_user_content_manager_register_script_message_handler_in_world(content_manager_, channel_name, channel_world);

  WebKitSettings* settings = webkit_settings_new();
  webkit_settings_set_enable_developer_extras(settings, config.dev_tools);
  if (config.user_agent) webkit_settings_set_user_agent(settings, config.user_agent->c_str());
  // Pages may open windows from script without a click just before, as
  // on Windows: the ERP opens a report once its data has arrived.
  webkit_settings_set_javascript_can_open_windows_automatically(settings, TRUE);
  mark_application_window(settings);

  view_ = GTK_WIDGET(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, "user-content-manager",
                                  content_manager_, "settings", settings, nullptr));
  g_object_unref(settings);
  g_object_add_weak_pointer(G_OBJECT(view_), reinterpret_cast<gpointer*>(&view_));
  live_views()[WEBKIT_WEB_VIEW(view_)] = this;

  g_signal_connect(view_, "close", G_CALLBACK(&GtkWebView::on_close), this);
  g_signal_connect(view_, "load-changed", G_CALLBACK(&GtkWebView::on_load_changed), this);
  g_signal_connect(view_, "context-menu", G_CALLBACK(&GtkWebView::on_context_menu), this);
  g_signal_connect(view_, "web-process-terminated", G_CALLBACK(&GtkWebView::on_web_process_terminated), this);
  g_signal_connect(view_, "notify::is-web-process-responsive", G_CALLBACK(&GtkWebView::on_responsiveness), this);
  watch_loads();

  features_ = std::make_unique<PageFeatures>(window.gtk_window(), WEBKIT_WEB_VIEW(view_), window.gtk_window(),
                                             PageOptions{.zoom_control = config.zoom_control,
                                                         .browser_keys = config.browser_accelerator_keys,
                                                         .rules = config.browser});
}

GtkWebView::~GtkWebView() {
  // Teardown order: stop reporting, forget the view, disconnect, then let
  // the features destroy the widget unless its window already took it along.
  detach();
  unwatch_loads();
  if (view_) {
    live_views().erase(WEBKIT_WEB_VIEW(view_));
    g_signal_handlers_disconnect_by_data(view_, this);
    g_object_remove_weak_pointer(G_OBJECT(view_), reinterpret_cast<gpointer*>(&view_));
    view_ = nullptr;
  } else {
    for (auto it = live_views().begin(); it != live_views().end();) {
      it = it->second == this ? live_views().erase(it) : std::next(it);
    }
  }
  features_.reset();
  g_signal_handlers_disconnect_by_data(content_manager_, this);
  webkit_user_content_manager_unregister_script_message_handler_in_world(content_manager_, channel_name, channel_world);
  g_object_unref(content_manager_);
}

void GtkWebView::on_script_message(WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer self) {
  // Only the relay posts here, one text: its document's number and the
  // length of the page's text, a line break, the document's URL, a line
  // break, then the page's text, which the relay leaves out when it is
  // longer than the bound reads (gtk_channel.cpp).
  auto* view = static_cast<GtkWebView*>(self);
  JSCValue* value = webkit_javascript_result_get_js_value(result);
  if (!jsc_value_is_string(value)) return;
  GBytes* bytes = jsc_value_to_string_as_bytes(value);
  if (!bytes) return;
  gsize size = 0;
  const auto* data = static_cast<const char*>(g_bytes_get_data(bytes, &size));
  const std::string_view posted(data ? data : "", size);
  const auto head_end = posted.find('\n');
  const auto url_end = head_end == std::string_view::npos ? head_end : posted.find('\n', head_end + 1);
  std::uint64_t document = 0;
  std::size_t length = 0;
  if (url_end != std::string_view::npos) {
    const std::string_view head = posted.substr(0, head_end);
    const auto space = head.find(' ');
    const auto number = head.substr(0, space);
    const auto units = space == std::string_view::npos ? std::string_view() : head.substr(space + 1);
    const bool read = std::from_chars(number.data(), number.data() + number.size(), document).ec == std::errc() &&
                      std::from_chars(units.data(), units.data() + units.size(), length).ec == std::errc();
    const std::string_view url = posted.substr(head_end + 1, url_end - head_end - 1);
    const std::string_view text = posted.substr(url_end + 1);
    // The URL's length in bytes bounds its length in UTF-16 units from above.
    if (read && view->admit_message(document, length, url.size())) {
      view->deliver_message(text, url);
    }
  }
  g_bytes_unref(bytes);
}

void GtkWebView::on_web_process_terminated(WebKitWebView* view, WebKitWebProcessTerminationReason reason,
                                           gpointer self) {
  // An end we asked for (reload of a page that stopped answering) is no failure.
  if (reason == WEBKIT_WEB_PROCESS_TERMINATED_BY_API) return;
  const char* uri = webkit_web_view_get_uri(view);
  static_cast<GtkWebView*>(self)->deliver_engine_failure(
      EngineFailure{EngineFailureKind::PageProcessEnded,
                    reason == WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT ? "exceeded its memory limit" : "crashed",
                    uri ? uri : "", answered_form(view)});
}

void GtkWebView::on_responsiveness(GObject* object, GParamSpec*, gpointer self) {
  // Only the moment it stops answering; coming back asks nothing of anyone.
  WebKitWebView* view = WEBKIT_WEB_VIEW(object);
  if (webkit_web_view_get_is_web_process_responsive(view)) return;
  const char* uri = webkit_web_view_get_uri(view);
  static_cast<GtkWebView*>(self)->deliver_engine_failure(
      EngineFailure{EngineFailureKind::PageUnresponsive, "stopped responding", uri ? uri : "", answered_form(view)});
}

void GtkWebView::on_close(WebKitWebView*, gpointer self) {
  static_cast<GtkWebView*>(self)->deliver_page_close_request();
}

void GtkWebView::on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer self) {
  if (event == WEBKIT_LOAD_COMMITTED) static_cast<GtkWebView*>(self)->first_document_committed_ = true;
  static_cast<GtkWebView*>(self)->load_changed(event);
}

gboolean GtkWebView::on_context_menu(WebKitWebView*, WebKitContextMenu* menu, GdkEvent*, WebKitHitTestResult*,
                                     gpointer) {
  // The engine's default menu, less the way into the developer tools.
  GList* items = g_list_copy(webkit_context_menu_get_items(menu));
  for (GList* item = items; item; item = item->next) {
    auto* entry = static_cast<WebKitContextMenuItem*>(item->data);
    if (webkit_context_menu_item_get_stock_action(entry) == WEBKIT_CONTEXT_MENU_ACTION_INSPECT_ELEMENT) {
      webkit_context_menu_remove(menu, entry);
    }
  }
  g_list_free(items);
  // FALSE lets WebKit go on and show the menu as it now stands.
  return FALSE;
}

// Runs for a request from any view of the context. A request whose view is not in the map is
// finished with an error, since an unfinished one would leave the load waiting.
void GtkWebView::on_scheme_request(WebKitURISchemeRequest* request, gpointer) {
  WebKitWebView* view = webkit_uri_scheme_request_get_web_view(request);
  const auto found = live_views().find(view);
  if (found == live_views().end()) {
    GError* error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "no window serves this request");
    webkit_uri_scheme_request_finish_error(request, error);
    g_error_free(error);
    return;
  }
  found->second->answer(request);
}

void GtkWebView::answer(WebKitURISchemeRequest* request) {
  LocalOriginRequest local;
  local.url = webkit_uri_scheme_request_get_uri(request);
  const char* method = webkit_uri_scheme_request_get_http_method(request);
  local.method = method ? method : "GET";
  if (SoupMessageHeaders* headers = webkit_uri_scheme_request_get_http_headers(request)) {
    SoupMessageHeadersIter iter;
    soup_message_headers_iter_init(&iter, headers);
    const char* name = nullptr;
    const char* value = nullptr;
    while (soup_message_headers_iter_next(&iter, &name, &value)) local.headers.emplace_back(name, value);
  }

  auto response = deliver_local_request(std::move(local));
  if (!response) {
    GError* error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "nothing answers this request");
    webkit_uri_scheme_request_finish_error(request, error);
    g_error_free(error);
    return;
  }
  GBytes* body = g_bytes_new(response->body.data(), response->body.size());
  GInputStream* stream = g_memory_input_stream_new_from_bytes(body);
  WebKitURISchemeResponse* answer = webkit_uri_scheme_response_new(stream, static_cast<gint64>(response->body.size()));
  webkit_uri_scheme_response_set_status(answer, response->status, nullptr);
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  for (const auto& [name, value] : response->headers) {
    if (g_ascii_strcasecmp(name.c_str(), "Content-Type") == 0) {
      webkit_uri_scheme_response_set_content_type(answer, value.c_str());
    }
    soup_message_headers_append(headers, name.c_str(), value.c_str());
  }
  webkit_uri_scheme_response_set_http_headers(answer, headers);  // takes the headers
  webkit_uri_scheme_request_finish_with_response(request, answer);
  g_object_unref(answer);
  g_object_unref(stream);
  g_bytes_unref(body);
}

void GtkWebView::navigate_impl(std::string_view url) {
  if (view_) {
    webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view_), std::string(url).c_str());
    if (!first_navigation_started_) first_navigation_started();
  }
  // Navigate, then show, the order the system this mirrors follows.
  window_.show_if_waiting();
}

void GtkWebView::reload_impl() {
  if (!view_) return;
  WebKitWebView* view = WEBKIT_WEB_VIEW(view_);
  // A process that hangs would take the reload into its queue and hang on.
  if (!webkit_web_view_get_is_web_process_responsive(view)) webkit_web_view_terminate_web_process(view);
  webkit_web_view_reload(view);
}

void GtkWebView::evaluate_script_impl(std::string_view script) {
  if (!view_) return;
  // Before the first document there is nothing a script could reach: no
  // page has run in the engine's initial empty document, so it holds no
  // listener and no callback to answer. Evaluating there anyway (the window
  // events of the first map arrive then) makes the page process set a
  // script context up for that empty document on its way to the first
  // page, which delays the page.
  if (!first_document_committed_) return;
  webkit_web_view_evaluate_javascript(WEBKIT_WEB_VIEW(view_), script.data(), static_cast<gssize>(script.size()),
                                      nullptr, nullptr, nullptr, nullptr, nullptr);
}

void GtkWebView::set_bounds_impl(PhysicalRect) {
  // As the window's only child the view already fills the client area.
}

void GtkWebView::focus_impl() {
  if (view_) gtk_widget_grab_focus(view_);
}

void GtkWebView::set_visible_impl(bool visible) {
  if (view_) gtk_widget_set_visible(view_, visible);
}

void GtkWebView::ask_page_to_close_impl() {
  // A page whose process hangs would keep the question, and the window,
  // for as long as it hangs; without a view there is nothing to ask.
  if (!view_ || !webkit_web_view_get_is_web_process_responsive(WEBKIT_WEB_VIEW(view_))) {
    deliver_page_close_request();
    return;
  }
  // The engine runs the page's leave-page handlers, puts its question to
  // the user through the script-dialog handler when a handler asks, and
  // emits "close" (on_close) when the page may go; staying emits nothing.
  webkit_web_view_try_close(WEBKIT_WEB_VIEW(view_));
}

}  // namespace tirvon::platform::gtk
