// The question dialog on GTK: a modal message dialog, transient for the
// owning window. GTK widgets live on the main thread, so the dialog is
// shown there without blocking it; the answer travels back through the
// dialog's response (or its destruction, when the owner goes first).

#include <memory>

#include "platform/gtk/gtk_backend.hpp"

namespace tirvon::platform::gtk {

namespace {

// Custom response ids are non-negative in GTK, so the labelled buttons keep
// the ids every backend uses for them.
constexpr int accept_response = ask_accept_button;
constexpr int decline_response = ask_decline_button;

struct PendingAnswer {
  AskAnswer on_answer;
  bool answered = false;

  void give(bool accepted) {
    if (answered) return;
    answered = true;
    on_answer(accepted);
  }
};

GtkMessageType message_type(DialogLevel level) {
  switch (level) {
    case DialogLevel::Warning: return GTK_MESSAGE_WARNING;
    case DialogLevel::Error: return GTK_MESSAGE_ERROR;
    case DialogLevel::Info: break;
  }
  return GTK_MESSAGE_INFO;
}

// Plain buttons, not stock labels: the page's texts are shown as given, an
// underscore included, rather than read as mnemonics.
void add_labelled_button(GtkDialog* dialog, const std::string& label, int response) {
  GtkWidget* button = gtk_button_new_with_label(label.c_str());
  gtk_widget_set_can_default(button, TRUE);
  gtk_widget_show(button);
  gtk_dialog_add_action_widget(dialog, button, response);
}

void on_response(GtkDialog* dialog, gint response, gpointer data) {
  auto* pending = static_cast<PendingAnswer*>(data);
  // GTK's own Yes and OK carry negative ids; in the system's numbering they
  // are 6 and 1, and the labelled buttons keep theirs.
  const int button = response == GTK_RESPONSE_YES  ? ask_yes_button
                     : response == GTK_RESPONSE_OK ? ask_ok_button
                                                   : response;
  const bool accepted = ask_button_accepts(button);
  pending->give(accepted);
  gtk_widget_destroy(GTK_WIDGET(dialog));
}

void on_destroyed(GtkWidget*, gpointer data) {
  auto* pending = static_cast<PendingAnswer*>(data);
  pending->give(false);
}

void free_pending(gpointer data, GClosure*) { delete static_cast<PendingAnswer*>(data); }

}  // namespace

void GtkPlatform::ask_impl(NativeWindow* owner, AskRequest request, AskAnswer on_answer) {
  GtkWindow* parent = owner ? static_cast<GtkNativeWindow*>(owner)->gtk_window() : nullptr;
  const GtkButtonsType buttons = request.button_labels ? GTK_BUTTONS_NONE : GTK_BUTTONS_YES_NO;
  GtkWidget* dialog = gtk_message_dialog_new(parent, GtkDialogFlags(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT),
                                             message_type(request.level), buttons, "%s", request.message.c_str());
  if (!dialog) {
    on_answer(false);
    return;
  }
  gtk_window_set_title(GTK_WINDOW(dialog), request.title.c_str());
  if (request.button_labels) {
    // Declining first, as GTK orders its own No and Yes: the accepting
    // button ends up where this desktop expects it, at the end.
    add_labelled_button(GTK_DIALOG(dialog), request.button_labels->second, decline_response);
    add_labelled_button(GTK_DIALOG(dialog), request.button_labels->first, accept_response);
    gtk_dialog_set_default_response(GTK_DIALOG(dialog),
                                    request.decline_by_default ? decline_response : accept_response);
  } else {
    gtk_dialog_set_default_response(GTK_DIALOG(dialog),
                                    request.decline_by_default ? GTK_RESPONSE_NO : GTK_RESPONSE_YES);
  }
  // One record per dialog, freed with the last of its two handlers.
  auto* pending = new PendingAnswer{std::move(on_answer)};
  g_signal_connect_data(dialog, "response", G_CALLBACK(on_response), pending, nullptr, GConnectFlags(0));
  g_signal_connect_data(dialog, "destroy", G_CALLBACK(on_destroyed), pending, free_pending, GConnectFlags(0));
  gtk_window_present(GTK_WINDOW(dialog));
}

}  // namespace tirvon::platform::gtk
