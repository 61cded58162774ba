// The dialog of a failed start on GTK: a message dialog of its own, with
// the heading as its text, what failed and what to do as its secondary
// text, and the technical details in an expander under them that the user
// opens, selectable so they can be copied. Start-up may have failed before
// GTK was set up, so it is set up here if it can be; without a display
// there is no dialog. The run time WebKitGTK needs comes with the system's
// packages, so nothing is ever offered to be installed here.

#include "platform/gtk/gtk_backend.hpp"

namespace tirvon::platform::gtk {

FatalOutcome GtkPlatform::show_fatal_impl(const FatalDialog& shown, const FatalInstall&) {
  if (!initialised_) {
    if (!gtk_init_check(nullptr, nullptr)) return FatalOutcome::NotShown;
    initialised_ = true;
  }
  GtkWidget* dialog = gtk_message_dialog_new(nullptr, GTK_DIALOG_MODAL, GTK_MESSAGE_ERROR, GTK_BUTTONS_NONE, "%s",
                                             shown.heading.c_str());
  if (!dialog) return FatalOutcome::NotShown;
  gtk_window_set_title(GTK_WINDOW(dialog), shown.title.c_str());
  gtk_message_dialog_format_secondary_text(GTK_MESSAGE_DIALOG(dialog), "%s", shown.text.c_str());
  // Owned by no window, so the window list is where the user finds it.
  gtk_window_set_skip_taskbar_hint(GTK_WINDOW(dialog), FALSE);

  GtkWidget* expander = gtk_expander_new(shown.show_details_label.c_str());
  GtkWidget* details = gtk_label_new(shown.details.c_str());
  gtk_label_set_selectable(GTK_LABEL(details), TRUE);
  gtk_label_set_line_wrap(GTK_LABEL(details), TRUE);
  gtk_label_set_line_wrap_mode(GTK_LABEL(details), PANGO_WRAP_WORD_CHAR);
  gtk_label_set_xalign(GTK_LABEL(details), 0);
  gtk_label_set_max_width_chars(GTK_LABEL(details), 60);
  gtk_container_add(GTK_CONTAINER(expander), details);
  gtk_box_pack_start(GTK_BOX(gtk_message_dialog_get_message_area(GTK_MESSAGE_DIALOG(dialog))), expander, FALSE, FALSE,
                     0);
  gtk_widget_show_all(expander);

  // A plain label: the text is shown as given, never read as a mnemonic.
  GtkWidget* close = gtk_button_new_with_label(shown.close_label.c_str());
  gtk_widget_set_can_default(close, TRUE);
  gtk_widget_show(close);
  gtk_dialog_add_action_widget(GTK_DIALOG(dialog), close, GTK_RESPONSE_CLOSE);
  gtk_dialog_set_default_response(GTK_DIALOG(dialog), GTK_RESPONSE_CLOSE);
  gtk_window_set_position(GTK_WINDOW(dialog), GTK_WIN_POS_CENTER);

  // Its own loop: the application's has already ended. Closing, Escape
  // and the button all end it the same way.
  gtk_dialog_run(GTK_DIALOG(dialog));
  gtk_widget_destroy(dialog);
  while (gtk_events_pending()) gtk_main_iteration();
  return FatalOutcome::Closed;
}

}  // namespace tirvon::platform::gtk
