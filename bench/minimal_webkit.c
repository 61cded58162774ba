/* The peer of the page benchmarks: the smallest WebKitGTK program that uses
 * the engine the way the application does. One maximised window with one web
 * view, a persistent profile folder (data, cache and cookie store), a custom
 * scheme ("tirvon", marked secure and CORS-enabled) that serves one page
 * from a file, document-start scripts in every frame and a script-message
 * handler. Nothing else: no page bridge, no window model, no settings.
 *
 *   minimal-webkit --url URL --profile DIR [--page FILE] [--script FILE]...
 *
 * Texts a page posts to the handler "ipc" that begin with "bench:" are
 * printed, without that prefix, on a line of their own on standard output. A text "rt:N" is answered at once by evaluating
 * "window.__rawReply(N)", the bare round trip of the script-message channel.
 * The first script defines window.ipc.postMessage on top of the handler, as
 * the application's channel script gives pages the same name.
 */
#include <gtk/gtk.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <webkit2/webkit2.h>

static GBytes* page_bytes;

static void on_scheme_request(WebKitURISchemeRequest* request, gpointer unused) {
  (void)unused;
  if (!page_bytes) {
    GError* error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "no page");
    webkit_uri_scheme_request_finish_error(request, error);
    g_error_free(error);
    return;
  }
  GInputStream* stream = g_memory_input_stream_new_from_bytes(page_bytes);
  webkit_uri_scheme_request_finish(request, stream, (gint64)g_bytes_get_size(page_bytes), "text/html");
  g_object_unref(stream);
}

static void on_message(WebKitUserContentManager* manager, WebKitJavascriptResult* result, gpointer view) {
  (void)manager;
  JSCValue* value = webkit_javascript_result_get_js_value(result);
  if (!jsc_value_is_string(value)) return;
  char* text = jsc_value_to_string(value);
  if (strncmp(text, "rt:", 3) == 0) {
    char script[64];
    snprintf(script, sizeof script, "window.__rawReply(%ld)", strtol(text + 3, NULL, 10));
    webkit_web_view_evaluate_javascript(WEBKIT_WEB_VIEW(view), script, -1, NULL, NULL, NULL, NULL, NULL);
  } else if (strncmp(text, "bench:", 6) == 0) {
    printf("%s\n", text + 6);
    fflush(stdout);
  }
  g_free(text);
}

static gboolean on_close(GtkWidget* window, GdkEvent* event, gpointer unused) {
  (void)window, (void)event, (void)unused;
  gtk_main_quit();
  return FALSE;
}

static void add_script(WebKitUserContentManager* manager, const char* source) {
  WebKitUserScript* script = webkit_user_script_new(source, WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES,
                                                    WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, NULL, NULL);
  webkit_user_content_manager_add_script(manager, script);
  webkit_user_script_unref(script);
}

int main(int argc, char** argv) {
  const char* url = NULL;
  const char* profile = NULL;
  const char* page = NULL;
  GPtrArray* scripts = g_ptr_array_new_with_free_func(g_free);
  for (int i = 1; i + 1 < argc; i += 2) {
    if (strcmp(argv[i], "--url") == 0) url = argv[i + 1];
    else if (strcmp(argv[i], "--profile") == 0) profile = argv[i + 1];
    else if (strcmp(argv[i], "--page") == 0) page = argv[i + 1];
    else if (strcmp(argv[i], "--script") == 0) {
      char* text = NULL;
      if (!g_file_get_contents(argv[i + 1], &text, NULL, NULL)) {
        fprintf(stderr, "minimal-webkit: cannot read %s\n", argv[i + 1]);
        return 2;
      }
      g_ptr_array_add(scripts, text);
    }
  }
  if (!url || !profile) {
    fprintf(stderr, "usage: minimal-webkit --url URL --profile DIR [--page FILE] [--script FILE]...\n");
    return 2;
  }
  if (page) {
    char* text = NULL;
    gsize length = 0;
    if (!g_file_get_contents(page, &text, &length, NULL)) {
      fprintf(stderr, "minimal-webkit: cannot read %s\n", page);
      return 2;
    }
    page_bytes = g_bytes_new_take(text, length);
  }
  gtk_init(&argc, &argv);

  char* cache = g_build_filename(profile, "cache", NULL);
  char* cookies = g_build_filename(profile, "cookies.sqlite", NULL);
  WebKitWebsiteDataManager* data =
      webkit_website_data_manager_new("base-data-directory", profile, "base-cache-directory", cache, NULL);
  webkit_cookie_manager_set_persistent_storage(webkit_website_data_manager_get_cookie_manager(data), cookies,
                                               WEBKIT_COOKIE_PERSISTENT_STORAGE_SQLITE);
  WebKitWebContext* context = webkit_web_context_new_with_website_data_manager(data);
  g_object_unref(data);
  webkit_web_context_register_uri_scheme(context, "tirvon", on_scheme_request, NULL, NULL);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  webkit_security_manager_register_uri_scheme_as_secure(security, "tirvon");
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, "tirvon");

  WebKitUserContentManager* manager = webkit_user_content_manager_new();
  add_script(manager,
             "window.ipc = Object.freeze({ postMessage: (text) => "
             "window.webkit.messageHandlers.ipc.postMessage(String(text)) });");
  for (guint i = 0; i < scripts->len; ++i) add_script(manager, g_ptr_array_index(scripts, i));

  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(window), "minimal-webkit");
  gtk_window_set_default_size(GTK_WINDOW(window), 800, 600);
  GtkWidget* view =
      GTK_WIDGET(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, "user-content-manager", manager, NULL));
  g_signal_connect(manager, "script-message-received::ipc", G_CALLBACK(on_message), view);
  webkit_user_content_manager_register_script_message_handler(manager, "ipc");
  gtk_container_add(GTK_CONTAINER(window), view);
  g_signal_connect(window, "delete-event", G_CALLBACK(on_close), NULL);
  gtk_window_maximize(GTK_WINDOW(window));
  gtk_widget_show_all(window);
  webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), url);
  gtk_main();

  g_free(cache);
  g_free(cookies);
  g_ptr_array_free(scripts, TRUE);
  if (page_bytes) g_bytes_unref(page_bytes);
  return 0;
}
