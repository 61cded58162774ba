// The wiring of a view's browser features, the browser keys and the find
// bar. Keys reach the page first, as in a browser: the handler runs after
// the window's own handling, which the engine ends for a key the page took
// and repeats for one it left alone. The rules also see each key before
// the page (back and forward).

#include "platform/gtk/gtk_page_features.hpp"

#include <algorithm>
#include <memory>
#include <string>
#include <utility>

namespace tirvon::platform::gtk {
namespace {

constexpr const char* features_key = "tirvon-page-features";
constexpr auto find_options = WebKitFindOptions(WEBKIT_FIND_OPTIONS_CASE_INSENSITIVE | WEBKIT_FIND_OPTIONS_WRAP_AROUND);

// Without rules of the window layer, the engine's own (none).
const std::shared_ptr<const BrowserFeatures>& engine_defaults() {
  static const auto defaults = std::make_shared<const BrowserFeatures>();
  return defaults;
}

KeyPress key_press(const GdkEventKey& event) {
  const guint modifiers = event.state & gtk_accelerator_get_default_mod_mask();
  KeyPress press;
  press.control = (modifiers & GDK_CONTROL_MASK) != 0;
  press.shift = (modifiers & GDK_SHIFT_MASK) != 0;
  press.alt = (modifiers & GDK_MOD1_MASK) != 0;
  press.other_modifier = (modifiers & ~(GDK_CONTROL_MASK | GDK_SHIFT_MASK | GDK_MOD1_MASK)) != 0;
  switch (gdk_keyval_to_lower(event.keyval)) {
    case GDK_KEY_F3: press.key = BrowserKey::F3; break;
    case GDK_KEY_F5: press.key = BrowserKey::F5; break;
    case GDK_KEY_F11: press.key = BrowserKey::F11; break;
    case GDK_KEY_Left:
    case GDK_KEY_KP_Left: press.key = BrowserKey::Left; break;
    case GDK_KEY_Right:
    case GDK_KEY_KP_Right: press.key = BrowserKey::Right; break;
    case GDK_KEY_f: press.key = BrowserKey::LetterF; break;
    case GDK_KEY_p: press.key = BrowserKey::LetterP; break;
    case GDK_KEY_r: press.key = BrowserKey::LetterR; break;
    default: break;
  }
  return press;
}

// The find bar: a search field with its match count and a close button,
// over the page's top right corner.
GtkWidget* find_bar(const FindBarTexts& texts, GtkWidget*& entry, GtkWidget*& count, GtkWidget*& close) {
  GtkWidget* bar = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 6);
  gtk_style_context_add_class(gtk_widget_get_style_context(bar), "background");
  gtk_style_context_add_class(gtk_widget_get_style_context(bar), "frame");
  gtk_widget_set_halign(bar, GTK_ALIGN_END);
  gtk_widget_set_valign(bar, GTK_ALIGN_START);
  gtk_widget_set_margin_end(bar, 16);
  gtk_widget_set_margin_top(bar, 8);
  entry = gtk_search_entry_new();
  gtk_entry_set_width_chars(GTK_ENTRY(entry), 24);
  gtk_entry_set_placeholder_text(GTK_ENTRY(entry), texts.placeholder.c_str());
  count = gtk_label_new("");
  close = gtk_button_new_from_icon_name("window-close-symbolic", GTK_ICON_SIZE_MENU);
  gtk_button_set_relief(GTK_BUTTON(close), GTK_RELIEF_NONE);
  gtk_widget_set_tooltip_text(close, texts.close_tooltip.c_str());
  gtk_box_pack_start(GTK_BOX(bar), entry, FALSE, FALSE, 0);
  gtk_box_pack_start(GTK_BOX(bar), count, FALSE, FALSE, 0);
  gtk_box_pack_start(GTK_BOX(bar), close, FALSE, FALSE, 0);
  // Made to be shown at once; once closed, a show_all of the window must
  // not bring it back.
  gtk_widget_show_all(bar);
  gtk_widget_set_no_show_all(bar, TRUE);
  return bar;
}

}  // namespace

PageFeatures::PageFeatures(GtkWindow* window, WebKitWebView* view, GtkWindow* owner, PageOptions options)
    : options_(std::move(options)) {
  if (!options_.rules) options_.rules = engine_defaults();
  watch(window_, GTK_WIDGET(window));
  watch(view_, GTK_WIDGET(view));
  if (owner && owner != window) watch(owner_, GTK_WIDGET(owner));

  watch(overlay_, gtk_overlay_new());
  gtk_container_add(GTK_CONTAINER(overlay_), view_);
  gtk_widget_show(overlay_);
  gtk_widget_show(view_);
  // The window's only child: the page fills the client area and follows every resize.
  gtk_container_add(GTK_CONTAINER(window_), overlay_);

  g_object_set_data(G_OBJECT(view_), features_key, this);
  // What the engine hears that the rules answer.
  const std::pair<const char*, GCallback> engine_events[] = {
      {"script-dialog", G_CALLBACK(&PageFeatures::on_script_dialog)},
      {"create", G_CALLBACK(&PageFeatures::on_create)},
      {"decide-policy", G_CALLBACK(&PageFeatures::on_decide_policy)},
      {"load-changed", G_CALLBACK(&PageFeatures::on_load_changed)},
      {"permission-request", G_CALLBACK(&PageFeatures::on_permission)},
      {"show-notification", G_CALLBACK(&PageFeatures::on_notification)},
      {"authenticate", G_CALLBACK(&PageFeatures::on_authenticate)},
      {"load-failed-with-tls-errors", G_CALLBACK(&PageFeatures::on_tls_error)},
      // After the navigations are heard above.
      {"decide-policy", G_CALLBACK(&PageFeatures::on_desktop_link)},
  };
  for (const auto& [signal, handler] : engine_events) g_signal_connect(view_, signal, handler, this);
  if (!options_.zoom_control) g_signal_connect(view_, "notify::zoom-level", G_CALLBACK(&PageFeatures::on_zoom), this);
  if (options_.browser_keys) {
    g_signal_connect(window_, "key-press-event", G_CALLBACK(&PageFeatures::on_reserved_key), this);
    g_signal_connect_after(window_, "key-press-event", G_CALLBACK(&PageFeatures::on_key), this);
  }

  WebKitFindController* finder = webkit_web_view_get_find_controller(view);
  g_signal_connect(finder, "found-text", G_CALLBACK(&PageFeatures::on_found), this);
  g_signal_connect(finder, "failed-to-find-text", G_CALLBACK(&PageFeatures::on_not_found), this);
  hear_frames();
}

PageFeatures::~PageFeatures() {
  stop_hearing_frames();
  if (window_) g_signal_handlers_disconnect_by_data(window_, this);
  if (view_) {
    g_signal_handlers_disconnect_by_data(view_, this);
    g_signal_handlers_disconnect_by_data(webkit_web_view_get_find_controller(WEBKIT_WEB_VIEW(view_)), this);
    g_object_set_data(G_OBJECT(view_), features_key, nullptr);
  }
  if (find_entry_) g_signal_handlers_disconnect_by_data(find_entry_, this);
  GtkWidget* overlay = overlay_;
  for (GtkWidget** slot : {&window_, &view_, &owner_, &overlay_, &find_bar_, &find_entry_, &find_count_, &loading_})
    unwatch(*slot);
  // The view goes with the overlay unless its window already took both.
  if (overlay) gtk_widget_destroy(overlay);
}

void PageFeatures::watch(GtkWidget*& slot, GtkWidget* widget) {
  slot = widget;
  g_object_add_weak_pointer(G_OBJECT(widget), reinterpret_cast<gpointer*>(&slot));
}

void PageFeatures::unwatch(GtkWidget*& slot) {
  if (slot) g_object_remove_weak_pointer(G_OBJECT(slot), reinterpret_cast<gpointer*>(&slot));
  slot = nullptr;
}

PageFeatures* PageFeatures::of(WebKitWebView* view) {
  return static_cast<PageFeatures*>(g_object_get_data(G_OBJECT(view), features_key));
}

gboolean PageFeatures::on_script_dialog(WebKitWebView* view, WebKitScriptDialog* dialog, gpointer self) {
  auto& features = *static_cast<PageFeatures*>(self);
  if (!features.window_) return FALSE;
  return show_script_dialog(features.rules(), features.window(), view, dialog, features.dialog_asker()) ? TRUE : FALSE;
}

gboolean PageFeatures::on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                                        gpointer self) {
  // Only heard: a download that follows names no gesture itself.
  if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && type != WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION)
    return FALSE;
  auto& features = *static_cast<PageFeatures*>(self);
  WebKitNavigationAction* action =
      webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
  const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  constexpr std::size_t kept = 16;
  if (features.navigations_.size() == kept) features.navigations_.erase(features.navigations_.begin());
  features.navigations_.emplace_back(uri ? uri : "", webkit_navigation_action_is_user_gesture(action) != FALSE);
  // A form sent by POST: the document that comes for its address answers it.
  const char* method = webkit_uri_request_get_http_method(webkit_navigation_action_get_request(action));
  if (uri && g_strcmp0(method, "POST") == 0 && features.sent_forms_.size() < kept)
    features.sent_forms_.emplace_back(uri);
  return FALSE;
}

void PageFeatures::on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer self) {
  if (event != WEBKIT_LOAD_COMMITTED) return;
  auto& features = *static_cast<PageFeatures*>(self);
  // A form answered by a redirect shows a document of another address, which a reload only fetches.
  const char* uri = webkit_web_view_get_uri(view);
  features.answered_form_ =
      uri && std::find(features.sent_forms_.begin(), features.sent_forms_.end(), uri) != features.sent_forms_.end();
  features.sent_forms_.clear();
}

void PageFeatures::reload_asking(BrowserAction action) {
  const auto question = rules().resend_form_question();
  if (!answered_form_ || !question || !window_) {
    if (action == BrowserAction::Reload) webkit_web_view_reload(view());
    else webkit_web_view_reload_bypass_cache(view());
    return;
  }
  GtkWidget* dialog =
      gtk_message_dialog_new(window(), GtkDialogFlags(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT),
                             GTK_MESSAGE_WARNING, GTK_BUTTONS_NONE, "%s", question->message.c_str());
  if (!question->secondary.empty())
    gtk_message_dialog_format_secondary_text(GTK_MESSAGE_DIALOG(dialog), "%s", question->secondary.c_str());
  gtk_window_set_title(GTK_WINDOW(dialog), question->title.c_str());
  for (const auto& button : question->buttons)
    gtk_dialog_add_button(GTK_DIALOG(dialog), button.label.c_str(),
                          button.accepts() ? GTK_RESPONSE_YES : GTK_RESPONSE_NO);
  if (question->default_button < question->buttons.size())
    gtk_dialog_set_default_response(
        GTK_DIALOG(dialog), question->buttons[question->default_button].accepts() ? GTK_RESPONSE_YES : GTK_RESPONSE_NO);
  // The view, weakly: the answer may come after it went.
  GWeakRef* page = g_new0(GWeakRef, 1);
  g_weak_ref_init(page, view_);
  g_object_set_data(G_OBJECT(dialog), "tirvon-bypass-cache", GINT_TO_POINTER(action != BrowserAction::Reload));
  g_signal_connect_data(
      dialog, "response", G_CALLBACK(+[](GtkDialog* dialog, gint response, gpointer data) {
        auto* page = static_cast<GWeakRef*>(data);
        const bool bypass = GPOINTER_TO_INT(g_object_get_data(G_OBJECT(dialog), "tirvon-bypass-cache")) != 0;
        if (response == GTK_RESPONSE_YES) {
          if (GObject* view = G_OBJECT(g_weak_ref_get(page))) {
            if (bypass) webkit_web_view_reload_bypass_cache(WEBKIT_WEB_VIEW(view));
            else webkit_web_view_reload(WEBKIT_WEB_VIEW(view));
            g_object_unref(view);
          }
        }
        gtk_widget_destroy(GTK_WIDGET(dialog));
      }),
      page,
      +[](gpointer data, GClosure*) {
        g_weak_ref_clear(static_cast<GWeakRef*>(data));
        g_free(data);
      },
      GConnectFlags(0));
  gtk_window_present(GTK_WINDOW(dialog));
}

bool PageFeatures::gesture_led_to(const std::string& uri) {
  for (auto it = navigations_.rbegin(); it != navigations_.rend(); ++it) {
    if (it->first != uri) continue;
    const bool gesture = it->second;
    navigations_.erase(std::next(it).base());
    return gesture;
  }
  return false;
}

GtkWidget* PageFeatures::on_create(WebKitWebView* view, WebKitNavigationAction* action, gpointer self) {
  auto& features = *static_cast<PageFeatures*>(self);
  WebKitURIRequest* request = webkit_navigation_action_get_request(action);
  const char* uri = webkit_uri_request_get_uri(request);
  PopupRequest asked;
  asked.url = uri ? uri : "";
  asked.top_origin = origin_of(view);
  // A request without the asking document's word (a link, a form) comes
  // from a document the engine does not name: it is taken for the top-level
  // one, which opens nothing of another site without a gesture either.
  asked.opener_origin = features.asking() ? features.asking()->origin : asked.top_origin;
  asked.user_gesture = webkit_navigation_action_is_user_gesture(action) != FALSE;
  asked.open_now = open_popups(features.owner());
  if (!features.rules().open_popup(asked)) return nullptr;
  return open_popup_window(view, request, features.owner(), features.options_);
}

void PageFeatures::on_zoom(GObject* view, GParamSpec*, gpointer) {
  // Zooming is switched off: whatever changed the level, it goes back.
  if (webkit_web_view_get_zoom_level(WEBKIT_WEB_VIEW(view)) != 1.0) {
    webkit_web_view_set_zoom_level(WEBKIT_WEB_VIEW(view), 1.0);
  }
}

gboolean PageFeatures::on_key(GtkWidget*, GdkEventKey* event, gpointer self) {
  auto& features = *static_cast<PageFeatures*>(self);
  const bool find_bar_open = features.find_bar_ && gtk_widget_get_visible(features.find_bar_);
  return features.act(features.rules().key_after_page(key_press(*event), find_bar_open)) ? TRUE : FALSE;
}

gboolean PageFeatures::on_reserved_key(GtkWidget*, GdkEventKey* event, gpointer self) {
  auto& features = *static_cast<PageFeatures*>(self);
  return features.act(features.rules().key_before_page(key_press(*event))) ? TRUE : FALSE;
}

bool PageFeatures::act(BrowserAction action) {
  if (action == BrowserAction::None || !view_) return false;
  WebKitWebView* page = view();
  switch (action) {
    case BrowserAction::None: return false;
    case BrowserAction::Reload:
    case BrowserAction::ReloadBypassingCache: reload_asking(action); break;
    case BrowserAction::ShowFindBar: show_find_bar(); break;
    case BrowserAction::FindNext: on_find_next(nullptr, this); break;
    case BrowserAction::FindPrevious: on_find_previous(nullptr, this); break;
    case BrowserAction::Print: print(); break;
    case BrowserAction::Back: webkit_web_view_go_back(page); break;
    case BrowserAction::Forward: webkit_web_view_go_forward(page); break;
    case BrowserAction::ToggleFullScreen: toggle_full_screen(); break;
  }
  return true;
}

// Made when first asked for: most runs never search, and the bar's
// widgets, with the icons and style they look up, would otherwise be built
// on the way to the first page.
bool PageFeatures::make_find_bar() {
  if (!overlay_) return false;
  GtkWidget* entry = nullptr;
  GtkWidget* count = nullptr;
  GtkWidget* close = nullptr;
  watch(find_bar_, find_bar(rules().find_bar(), entry, count, close));
  watch(find_entry_, entry);
  watch(find_count_, count);
  gtk_overlay_add_overlay(GTK_OVERLAY(overlay_), find_bar_);
  g_signal_connect(entry, "search-changed", G_CALLBACK(&PageFeatures::on_find_changed), this);
  // Enter and the field's own keys move through the matches; Escape and the button close the bar.
  for (const char* signal : {"activate", "next-match"}) {
    g_signal_connect(entry, signal, G_CALLBACK(&PageFeatures::on_find_next), this);
  }
  g_signal_connect(entry, "previous-match", G_CALLBACK(&PageFeatures::on_find_previous), this);
  g_signal_connect(entry, "stop-search", G_CALLBACK(&PageFeatures::on_find_stop), this);
  g_signal_connect(close, "clicked", G_CALLBACK(&PageFeatures::on_find_stop), this);
  return true;
}

void PageFeatures::show_find_bar() {
  if (!find_bar_ && !make_find_bar()) return;
  if (!find_entry_) return;
  gtk_widget_show(find_bar_);
  gtk_widget_grab_focus(find_entry_);
  // Asked again, the bar searches anew for what it holds.
  gtk_editable_select_region(GTK_EDITABLE(find_entry_), 0, -1);
}

void PageFeatures::hide_find_bar() {
  if (find_bar_) gtk_widget_hide(find_bar_);
  if (!view_) return;
  webkit_find_controller_search_finish(webkit_web_view_get_find_controller(view()));
  gtk_widget_grab_focus(view_);
}

void PageFeatures::toggle_full_screen() {
  if (!window_) return;
  GdkWindow* shown = gtk_widget_get_window(window_);
  if (shown && (gdk_window_get_state(shown) & GDK_WINDOW_STATE_FULLSCREEN)) {
    gtk_window_unfullscreen(window());
  } else {
    gtk_window_fullscreen(window());
  }
}

void PageFeatures::print() {
  if (!view_ || !window_) return;
  // The dialog runs a loop of its own until answered; started from the
  // main loop, not from inside the key's delivery, which the engine makes
  // while handling a message of its own.
  WebKitPrintOperation* operation = webkit_print_operation_new(view());
  g_object_set_data_full(G_OBJECT(operation), "tirvon-parent", g_object_ref(window_), g_object_unref);
  g_idle_add(
      [](gpointer data) -> gboolean {
        auto* operation = static_cast<WebKitPrintOperation*>(data);
        auto* parent = static_cast<GtkWidget*>(g_object_get_data(G_OBJECT(operation), "tirvon-parent"));
        if (gtk_widget_get_realized(parent)) webkit_print_operation_run_dialog(operation, GTK_WINDOW(parent));
        g_object_unref(operation);
        return G_SOURCE_REMOVE;
      },
      operation);
}

void PageFeatures::on_find_changed(GtkSearchEntry* entry, gpointer self) {
  auto& features = *static_cast<PageFeatures*>(self);
  if (!features.view_) return;
  WebKitFindController* finder = webkit_web_view_get_find_controller(features.view());
  const char* text = gtk_entry_get_text(GTK_ENTRY(entry));
  if (!text || !*text) {
    webkit_find_controller_search_finish(finder);
    if (features.find_count_) gtk_label_set_text(GTK_LABEL(features.find_count_), "");
    return;
  }
  webkit_find_controller_search(finder, text, find_options, G_MAXUINT);
}

void PageFeatures::on_find_next(GtkWidget*, gpointer self) {
  auto& features = *static_cast<PageFeatures*>(self);
  if (!features.view_ || !features.find_entry_) return;
  WebKitFindController* finder = webkit_web_view_get_find_controller(features.view());
  // Enter before the field's own delay has passed still searches for what it holds.
  const char* text = gtk_entry_get_text(GTK_ENTRY(features.find_entry_));
  const char* searched = webkit_find_controller_get_search_text(finder);
  if (!searched || g_strcmp0(searched, text) != 0) {
    on_find_changed(GTK_SEARCH_ENTRY(features.find_entry_), self);
  } else {
    webkit_find_controller_search_next(finder);
  }
}

void PageFeatures::on_find_previous(GtkWidget*, gpointer self) {
  auto& features = *static_cast<PageFeatures*>(self);
  if (features.view_) webkit_find_controller_search_previous(webkit_web_view_get_find_controller(features.view()));
}

void PageFeatures::on_find_stop(GtkWidget*, gpointer self) { static_cast<PageFeatures*>(self)->hide_find_bar(); }

void PageFeatures::on_found(WebKitFindController*, guint matches, gpointer self) {
  auto& features = *static_cast<PageFeatures*>(self);
  if (!features.find_count_) return;
  const std::string text = features.rules().match_count(matches);
  gtk_label_set_text(GTK_LABEL(features.find_count_), text.c_str());
  if (features.find_entry_) gtk_style_context_remove_class(gtk_widget_get_style_context(features.find_entry_), "error");
}

void PageFeatures::on_not_found(WebKitFindController*, gpointer self) {
  auto& features = *static_cast<PageFeatures*>(self);
  if (features.find_count_) {
    gtk_label_set_text(GTK_LABEL(features.find_count_), features.rules().match_count(std::nullopt).c_str());
  }
  if (features.find_entry_) gtk_style_context_add_class(gtk_widget_get_style_context(features.find_entry_), "error");
}

}  // namespace tirvon::platform::gtk
