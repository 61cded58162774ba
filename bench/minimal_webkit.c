/* The peer of the page benchmarks: the smallest WebKitGTK program that uses
 * the engine the way the application does. One maximised window with one web
 * view, a persistent profile folder (data, cache and cookie store), a custom
 * scheme ("tirvon", marked secure and CORS-enabled) that serves one page
 * from a file, document-start scripts in every frame and a script-message
 * handler. Nothing else: no page bridge, no window model, no settings.
 *
 *   minimal-webkit --url URL --profile DIR [--page FILE] [--script FILE]... [--update-check URL]
 *
 * Texts a page posts to the handler "ipc" that begin with "bench:" are
 * printed, without that prefix, on a line of their own on standard output. A text "rt:N" is answered at once by evaluating
 * "window.__rawReply(N)", the bare round trip of the script-message channel.
 * The first script defines window.ipc.postMessage on top of the handler, as
 * the application's channel script gives pages the same name.
 *
 * With --update-check URL it also makes the request the application's
 * update check makes at every start, the way the application makes it: on a
 * thread of its own once the window and its first navigation are under way,
 * through libcurl loaded for the request alone (and unloaded after it, the
 * heap trimmed), with the same options and headers. A benchmark then
 * compares the application with a program that does the same work.
 */
#include <curl/curl.h>
#include <dlfcn.h>
#include <gtk/gtk.h>
#include <limits.h>
#include <malloc.h>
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

/* The application's check: GET with "Accept: application/json" and its
 * User-Agent, no redirects followed, no content decoding, no connect limit. */
static size_t ignore_bytes(char* data, size_t size, size_t count, void* unused) {
  (void)data, (void)unused;
  return size * count;
}

static gpointer update_check(gpointer url) {
  void* library = dlopen("libcurl.so.4", RTLD_NOW | RTLD_LOCAL);
  if (!library) {
    fprintf(stderr, "minimal-webkit: cannot load libcurl.so.4: %s\n", dlerror());
    return NULL;
  }
  /* Bound as POSIX advises, through the pointer's own storage. */
  CURLcode (*global_init)(long);
  void (*global_cleanup)(void);
  CURL* (*easy_init)(void);
  CURLcode (*easy_setopt)(CURL*, CURLoption, ...);
  CURLcode (*easy_perform)(CURL*);
  CURLcode (*easy_getinfo)(CURL*, CURLINFO, ...);
  void (*easy_cleanup)(CURL*);
  struct curl_slist* (*slist_append)(struct curl_slist*, const char*);
  void (*slist_free_all)(struct curl_slist*);
  *(void**)&global_init = dlsym(library, "curl_global_init");
  *(void**)&global_cleanup = dlsym(library, "curl_global_cleanup");
  *(void**)&easy_init = dlsym(library, "curl_easy_init");
  *(void**)&easy_setopt = dlsym(library, "curl_easy_setopt");
  *(void**)&easy_perform = dlsym(library, "curl_easy_perform");
  *(void**)&easy_getinfo = dlsym(library, "curl_easy_getinfo");
  *(void**)&easy_cleanup = dlsym(library, "curl_easy_cleanup");
  *(void**)&slist_append = dlsym(library, "curl_slist_append");
  *(void**)&slist_free_all = dlsym(library, "curl_slist_free_all");
  if (!global_init || !global_cleanup || !easy_init || !easy_setopt || !easy_perform || !easy_getinfo ||
      !easy_cleanup || !slist_append || !slist_free_all || global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK) {
    fprintf(stderr, "minimal-webkit: cannot set libcurl up\n");
    dlclose(library);
    return NULL;
  }
  CURL* handle = easy_init();
  struct curl_slist* headers = slist_append(NULL, "Accept: application/json");
  headers = slist_append(headers, "User-Agent: tirvon-desktop/updater");
  easy_setopt(handle, CURLOPT_URL, (const char*)url);
  easy_setopt(handle, CURLOPT_PROTOCOLS_STR, "http,https");
  easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);
  easy_setopt(handle, CURLOPT_FOLLOWLOCATION, 0L);
  easy_setopt(handle, CURLOPT_HTTP_CONTENT_DECODING, 0L);
  easy_setopt(handle, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
  easy_setopt(handle, CURLOPT_IGNORE_CONTENT_LENGTH, 1L);
  easy_setopt(handle, CURLOPT_BUFFERSIZE, 256L * 1024);
  easy_setopt(handle, CURLOPT_CONNECTTIMEOUT_MS, (long)INT_MAX);
  easy_setopt(handle, CURLOPT_HTTPHEADER, headers);
  easy_setopt(handle, CURLOPT_WRITEFUNCTION, ignore_bytes);
  const CURLcode code = easy_perform(handle);
  long status = 0;
  easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &status);
  if (code != CURLE_OK) fprintf(stderr, "minimal-webkit: the update check failed (curl code %d)\n", (int)code);
  easy_setopt(handle, CURLOPT_HTTPHEADER, NULL);
  slist_free_all(headers);
  easy_cleanup(handle);
  global_cleanup();
  dlclose(library);
  malloc_trim(0);
  return NULL;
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
  const char* update_url = NULL;
  GPtrArray* scripts = g_ptr_array_new_with_free_func(g_free);
  for (int i = 1; i + 1 < argc; i += 2) {
    if (strcmp(argv[i], "--url") == 0) url = argv[i + 1];
    else if (strcmp(argv[i], "--profile") == 0) profile = argv[i + 1];
    else if (strcmp(argv[i], "--page") == 0) page = argv[i + 1];
    else if (strcmp(argv[i], "--update-check") == 0) update_url = argv[i + 1];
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
    fprintf(stderr,
            "usage: minimal-webkit --url URL --profile DIR [--page FILE] [--script FILE]... [--update-check URL]\n");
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
  if (update_url) g_thread_unref(g_thread_new("update-check", update_check, (gpointer)update_url));
  gtk_main();

  g_free(cache);
  g_free(cookies);
  g_ptr_array_free(scripts, TRUE);
  if (page_bytes) g_bytes_unref(page_bytes);
  return 0;
}
