// alert, confirm, prompt and the leave-page question as message dialogs
// modal to the page's window. The engine would draw them inside the page,
// where the window manager and the user's habits do not see a dialog; here
// they are the desktop's own, titled with the origin that asks, and the page
// waits for the answer while the main thread keeps running.

#include <string>

#include "platform/gtk/gtk_page_features.hpp"

namespace tirvon::platform::gtk {
namespace {

// The page's origin, so the user can tell which site is asking.
std::string asking_origin(WebKitWebView* view) {
  const char* uri = webkit_web_view_get_uri(view);
  if (!uri) return {};
  WebKitSecurityOrigin* origin = webkit_security_origin_new_for_uri(uri);
  gchar* text = origin ? webkit_security_origin_to_string(origin) : nullptr;
  std::string result = text ? text : uri;
  g_free(text);
  if (origin) webkit_security_origin_unref(origin);
  return result;
}

// One dialog's link to the page's question: the engine keeps the page
// waiting until the reference is closed.
struct PendingDialog {
  WebKitScriptDialog* dialog;
  GtkWidget* entry = nullptr;  // prompt only
};

void on_response(GtkDialog* widget, gint response, gpointer data) {
  auto* pending = static_cast<PendingDialog*>(data);
  const bool accepted = response == GTK_RESPONSE_OK || response == GTK_RESPONSE_ACCEPT;
  switch (webkit_script_dialog_get_dialog_type(pending->dialog)) {
    case WEBKIT_SCRIPT_DIALOG_CONFIRM:
    case WEBKIT_SCRIPT_DIALOG_BEFORE_UNLOAD_CONFIRM:
      webkit_script_dialog_confirm_set_confirmed(pending->dialog, accepted);
      break;
    case WEBKIT_SCRIPT_DIALOG_PROMPT:
      // A prompt that was not accepted gives the page null.
      if (accepted)
        webkit_script_dialog_prompt_set_text(pending->dialog, gtk_entry_get_text(GTK_ENTRY(pending->entry)));
      break;
    case WEBKIT_SCRIPT_DIALOG_ALERT: break;
  }
  gtk_widget_destroy(GTK_WIDGET(widget));
}

// Closing answers the page: with the answer given, or as declined when the
// dialog went without one (its window closed, the view went away).
void on_destroyed(GtkWidget*, gpointer data) {
  auto* pending = static_cast<PendingDialog*>(data);
  webkit_script_dialog_close(pending->dialog);
  webkit_script_dialog_unref(pending->dialog);
  delete pending;
}

GtkWidget* message_dialog(GtkWindow* window, GtkMessageType type, GtkButtonsType buttons, const char* text) {
  return gtk_message_dialog_new(window, GtkDialogFlags(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT), type,
                                buttons, "%s", text);
}

}  // namespace

void show_script_dialog(GtkWindow* window, WebKitWebView* view, WebKitScriptDialog* script_dialog) {
  const char* message = webkit_script_dialog_get_message(script_dialog);
  if (!message) message = "";
  auto* pending = new PendingDialog{webkit_script_dialog_ref(script_dialog)};
  GtkWidget* dialog = nullptr;
  switch (webkit_script_dialog_get_dialog_type(script_dialog)) {
    case WEBKIT_SCRIPT_DIALOG_ALERT:
      dialog = message_dialog(window, GTK_MESSAGE_INFO, GTK_BUTTONS_OK, message);
      gtk_dialog_set_default_response(GTK_DIALOG(dialog), GTK_RESPONSE_OK);
      break;
    case WEBKIT_SCRIPT_DIALOG_CONFIRM:
      dialog = message_dialog(window, GTK_MESSAGE_QUESTION, GTK_BUTTONS_OK_CANCEL, message);
      gtk_dialog_set_default_response(GTK_DIALOG(dialog), GTK_RESPONSE_OK);
      break;
    case WEBKIT_SCRIPT_DIALOG_PROMPT: {
      dialog = message_dialog(window, GTK_MESSAGE_QUESTION, GTK_BUTTONS_OK_CANCEL, message);
      gtk_dialog_set_default_response(GTK_DIALOG(dialog), GTK_RESPONSE_OK);
      pending->entry = gtk_entry_new();
      const char* initial = webkit_script_dialog_prompt_get_default_text(script_dialog);
      gtk_entry_set_text(GTK_ENTRY(pending->entry), initial ? initial : "");
      // Enter in the field answers as OK does.
      gtk_entry_set_activates_default(GTK_ENTRY(pending->entry), TRUE);
      GtkWidget* area = gtk_message_dialog_get_message_area(GTK_MESSAGE_DIALOG(dialog));
      gtk_box_pack_end(GTK_BOX(area), pending->entry, FALSE, FALSE, 0);
      gtk_widget_show(pending->entry);
      break;
    }
    case WEBKIT_SCRIPT_DIALOG_BEFORE_UNLOAD_CONFIRM:
      // The page's own text is not shown: pages used it to keep users in.
      dialog = message_dialog(window, GTK_MESSAGE_QUESTION, GTK_BUTTONS_NONE, "Leave this page?");
      gtk_message_dialog_format_secondary_text(GTK_MESSAGE_DIALOG(dialog), "Changes you made may not be saved.");
      gtk_dialog_add_button(GTK_DIALOG(dialog), "_Stay", GTK_RESPONSE_CANCEL);
      gtk_dialog_add_button(GTK_DIALOG(dialog), "_Leave", GTK_RESPONSE_ACCEPT);
      gtk_dialog_set_default_response(GTK_DIALOG(dialog), GTK_RESPONSE_CANCEL);
      break;
  }
  gtk_window_set_title(GTK_WINDOW(dialog), asking_origin(view).c_str());
  g_signal_connect(dialog, "response", G_CALLBACK(on_response), pending);
  g_signal_connect(dialog, "destroy", G_CALLBACK(on_destroyed), pending);
  gtk_window_present(GTK_WINDOW(dialog));
}

}  // namespace tirvon::platform::gtk
