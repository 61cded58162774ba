// alert, confirm, prompt and the leave-page question as message dialogs
// modal to the page's window, as the rules lay them out. The engine would
// draw them inside the page, where the window manager and the user's habits
// do not see a dialog; here they are the desktop's own, and the page waits
// for the answer while the main thread keeps running.

#include <string>

#include "platform/gtk/gtk_page_features.hpp"

namespace tirvon::platform::gtk {
namespace {

// One dialog's link to the page's question: the engine keeps the page
// waiting until the reference is closed.
struct PendingDialog {
  WebKitScriptDialog* dialog;
  GtkWidget* entry = nullptr;  // prompt only
};

gint response_of(DialogButton::Role role) {
  switch (role) {
    case DialogButton::Role::Ok: return GTK_RESPONSE_OK;
    case DialogButton::Role::Leave: return GTK_RESPONSE_ACCEPT;
    case DialogButton::Role::Cancel:
    case DialogButton::Role::Stay: return GTK_RESPONSE_CANCEL;
  }
  return GTK_RESPONSE_CANCEL;
}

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

}  // namespace

bool show_script_dialog(const BrowserFeatures& rules, GtkWindow* window, WebKitWebView* view,
                        WebKitScriptDialog* script_dialog, const DialogAsker& page_asker) {
  ScriptDialogKind kind = ScriptDialogKind::Alert;
  switch (webkit_script_dialog_get_dialog_type(script_dialog)) {
    case WEBKIT_SCRIPT_DIALOG_ALERT: kind = ScriptDialogKind::Alert; break;
    case WEBKIT_SCRIPT_DIALOG_CONFIRM: kind = ScriptDialogKind::Confirm; break;
    case WEBKIT_SCRIPT_DIALOG_PROMPT: kind = ScriptDialogKind::Prompt; break;
    case WEBKIT_SCRIPT_DIALOG_BEFORE_UNLOAD_CONFIRM: kind = ScriptDialogKind::LeavePage; break;
  }
  const char* message = webkit_script_dialog_get_message(script_dialog);
  const char* initial =
      kind == ScriptDialogKind::Prompt ? webkit_script_dialog_prompt_get_default_text(script_dialog) : nullptr;
  // Who asks, so the user can tell which site it is. The leave-page
  // question is the engine's own, about leaving the top-level page.
  DialogAsker asker = page_asker;
  if (kind == ScriptDialogKind::LeavePage) asker = {DialogAsker::Frame::TopLevel, origin_of(view)};
  const auto shown = rules.script_dialog(kind, asker, message ? message : "", initial ? initial : "");
  if (!shown) return false;

  GtkWidget* dialog =
      gtk_message_dialog_new(window, GtkDialogFlags(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT),
                             shown->icon == ScriptDialogView::Icon::Question ? GTK_MESSAGE_QUESTION : GTK_MESSAGE_INFO,
                             GTK_BUTTONS_NONE, "%s", shown->message.c_str());
  if (!shown->secondary.empty()) {
    gtk_message_dialog_format_secondary_text(GTK_MESSAGE_DIALOG(dialog), "%s", shown->secondary.c_str());
  }
  for (const auto& button : shown->buttons) {
    gtk_dialog_add_button(GTK_DIALOG(dialog), button.label.c_str(), response_of(button.role));
  }
  if (shown->default_button < shown->buttons.size()) {
    gtk_dialog_set_default_response(GTK_DIALOG(dialog), response_of(shown->buttons[shown->default_button].role));
  }
  auto* pending = new PendingDialog{webkit_script_dialog_ref(script_dialog)};
  if (shown->entry) {
    pending->entry = gtk_entry_new();
    gtk_entry_set_text(GTK_ENTRY(pending->entry), shown->entry_text.c_str());
    // Enter in the field answers as the default button does.
    gtk_entry_set_activates_default(GTK_ENTRY(pending->entry), TRUE);
    GtkWidget* area = gtk_message_dialog_get_message_area(GTK_MESSAGE_DIALOG(dialog));
    gtk_box_pack_end(GTK_BOX(area), pending->entry, FALSE, FALSE, 0);
    gtk_widget_show(pending->entry);
  }
  gtk_window_set_title(GTK_WINDOW(dialog), shown->title.c_str());
  g_signal_connect(dialog, "response", G_CALLBACK(on_response), pending);
  g_signal_connect(dialog, "destroy", G_CALLBACK(on_destroyed), pending);
  gtk_window_present(GTK_WINDOW(dialog));
  return true;
}

}  // namespace tirvon::platform::gtk
