#pragma once
// What a desktop browser gives the pages it shows, for every engine view of
// this backend that sits in a top-level window: script dialogs, pop-up
// windows, the browser keys with a find bar, printing, site permissions,
// sign-in questions and certificate errors.
// The engine's own defaults fall short here (its script dialogs are drawn
// inside the page, its new-window requests go nowhere, it has no keys), so
// each application window and each pop-up carries one of these. What each
// does and says is the BrowserFeatures' rules; these files only hear the
// engine and show the answer.

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/browser_features.hpp"

namespace tirvon::platform::gtk {

struct PageOptions {
  bool zoom_control = false;
  // Reload, find, print, back and forward on the keys a browser has them.
  bool browser_keys = true;
  // None leaves every feature to the engine.
  std::shared_ptr<const BrowserFeatures> rules;
};

class PageFeatures {
 public:
  // Puts `view` (floating or not) into `window` under a find bar. `owner`
  // is the application window the view serves: `window` itself for an
  // application window, the opener's owner for a pop-up; questions about
  // the whole application (downloads, permissions) are shown over it.
  PageFeatures(GtkWindow* window, WebKitWebView* view, GtkWindow* owner, PageOptions options);
  // Disconnects from the window and takes the view out of it.
  ~PageFeatures();
  PageFeatures(const PageFeatures&) = delete;
  PageFeatures& operator=(const PageFeatures&) = delete;

  // The features of a view, or null for a view without them.
  [[nodiscard]] static PageFeatures* of(WebKitWebView* view);

  [[nodiscard]] WebKitWebView* view() const { return view_ ? WEBKIT_WEB_VIEW(view_) : nullptr; }
  [[nodiscard]] GtkWindow* window() const { return window_ ? GTK_WINDOW(window_) : nullptr; }
  [[nodiscard]] GtkWindow* owner() const { return owner_ ? GTK_WINDOW(owner_) : window(); }
  [[nodiscard]] const PageOptions& options() const { return options_; }
  [[nodiscard]] const BrowserFeatures& rules() const { return *options_.rules; }

  // Who asks for the dialog or window the engine reports now, by the word
  // of the asking document (gtk_frame_notices.cpp); Unknown without one.
  [[nodiscard]] DialogAsker dialog_asker() const;

  // Whether the user's click or key press led to the navigation of `uri`
  // this view's pages asked for last; false when none is known.
  [[nodiscard]] bool gesture_led_to(const std::string& uri);

  // Whether the document on show is the answer to a form the page sent
  // (a POST): loading it again sends the form again.
  [[nodiscard]] bool answered_form() const { return answered_form_; }

  // The browser keys' actions.
  void show_find_bar();
  void hide_find_bar();
  void print();
  void toggle_full_screen();
  // In gtk_page_loads.cpp: the loading state over a page not drawn yet.
  void show_loading(const LoadingView& shown);
  void hide_loading();

 private:
  // In gtk_frame_notices.cpp.
  void hear_frames();
  void stop_hearing_frames();
  static void on_frame_notice(WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer hearing);
  static gboolean on_key(GtkWidget*, GdkEventKey* event, gpointer self);
  static gboolean on_reserved_key(GtkWidget*, GdkEventKey* event, gpointer self);
  static gboolean on_script_dialog(WebKitWebView*, WebKitScriptDialog* dialog, gpointer self);
  static gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                                   gpointer self);
  static void on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer self);
  // Reloads as `action` says once the user agreed to send the form again.
  void reload_asking(BrowserAction action);
  static GtkWidget* on_create(WebKitWebView*, WebKitNavigationAction* action, gpointer self);
  static void on_zoom(GObject* view, GParamSpec*, gpointer self);
  // In gtk_page_loads.cpp: links the desktop opens.
  static gboolean on_desktop_link(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                                  gpointer self);
  // In gtk_site_permissions.cpp.
  static gboolean on_permission(WebKitWebView*, WebKitPermissionRequest* request, gpointer self);
  static gboolean on_notification(WebKitWebView*, WebKitNotification* notification, gpointer self);
  // In gtk_load_problems.cpp.
  static gboolean on_authenticate(WebKitWebView*, WebKitAuthenticationRequest* request, gpointer self);
  static gboolean on_tls_error(WebKitWebView* view, gchar* failing_uri, GTlsCertificate*, GTlsCertificateFlags errors,
                               gpointer self);
  static void on_find_changed(GtkSearchEntry*, gpointer self);
  static void on_find_next(GtkWidget*, gpointer self);
  static void on_find_previous(GtkWidget*, gpointer self);
  static void on_find_stop(GtkWidget*, gpointer self);
  static void on_found(WebKitFindController*, guint matches, gpointer self);
  static void on_not_found(WebKitFindController*, gpointer self);
  [[nodiscard]] bool act(BrowserAction action);
  // Builds the find bar over the page; false once the page's widgets are gone.
  [[nodiscard]] bool make_find_bar();

  // Keeps `slot` pointing at `widget` until GLib disposes of it.
  static void watch(GtkWidget*& slot, GtkWidget* widget);
  static void unwatch(GtkWidget*& slot);

  // Each cleared by GLib when its widget goes.
  GtkWidget* window_ = nullptr;
  GtkWidget* view_ = nullptr;
  GtkWidget* owner_ = nullptr;
  GtkWidget* overlay_ = nullptr;
  GtkWidget* find_bar_ = nullptr;
  GtkWidget* find_entry_ = nullptr;
  GtkWidget* find_count_ = nullptr;
  GtkWidget* loading_ = nullptr;
  PageOptions options_;
  // The word of the document whose dialog or window call is under way.
  struct FrameWord {
    bool top = false;
    std::string origin;
  };
  // The words of the documents of one user content manager, heard once for
  // every view that shares it: an application window's and its pop-ups'.
  struct FrameHearing;
  [[nodiscard]] const std::optional<FrameWord>& asking() const;
  std::shared_ptr<FrameHearing> hearing_;
  // The last navigations asked for, newest last, with whether a gesture led to each.
  std::vector<std::pair<std::string, bool>> navigations_;
  // The addresses of the forms sent since the last document came, and
  // whether the one on show answered one.
  std::vector<std::string> sent_forms_;
  bool answered_form_ = false;
};

// Shows a script dialog of `view` modal to `window` as `rules` say and
// answers the page when the user has; false leaves it to the engine. See
// gtk_script_dialogs.cpp.
[[nodiscard]] bool show_script_dialog(const BrowserFeatures& rules, GtkWindow* window, WebKitWebView* view,
                                      WebKitScriptDialog* dialog, const DialogAsker& asker);

// Opens a pop-up window for `request`, a new-window request of `opener`'s
// page: the new view, tied to the opener, for the engine to load and show,
// or null when the window loads the request on its own, untied; see
// gtk_popup_window.cpp.
[[nodiscard]] GtkWidget* open_popup_window(WebKitWebView* opener, WebKitURIRequest* request, GtkWindow* owner,
                                           const PageOptions& options);
// A document-start script that runs `source` only in the documents of an
// application window's view, never in a pop-up's, which shares the
// application window's scripts (gtk_popup_window.cpp).
[[nodiscard]] std::string in_application_windows_only(const std::string& source);
// Gives the settings of an application window's view what those scripts
// look for.
void mark_application_window(WebKitSettings* settings);
// How many pop-ups of `owner`'s pages are open now.
[[nodiscard]] std::size_t open_popups(GtkWindow* owner);

// Keeps the answers of `context`'s sites to notification questions in the
// `profile` folder and gives them to the engine; see gtk_site_permissions.cpp.
// The page's origin, as the engine serialises it; empty without a document.
[[nodiscard]] std::string origin_of(WebKitWebView* view);
void remember_site_permissions(WebKitWebContext* context, const std::filesystem::path& profile);

// Hands a page's notification to the desktop's notification service
// without waiting for it; see gtk_notification.cpp.
void notify_desktop(const std::string& app_name, const std::string& title, const std::string& body);

// Lets every view of `context` save what it cannot show, asking the user
// where as `rules` say; see gtk_downloads.cpp.
void offer_downloads(WebKitWebContext* context, std::shared_ptr<const BrowserFeatures> rules);

}  // namespace tirvon::platform::gtk
