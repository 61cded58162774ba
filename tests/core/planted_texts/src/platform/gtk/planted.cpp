// Texts the catalogue check must find: each is written here instead of
// coming from the catalogue.
void planted(GtkWidget* window, GtkWidget* dialog, View& view) {
  gtk_window_set_title(GTK_WINDOW(window), "Hello there");
  gtk_dialog_add_button(GTK_DIALOG(dialog), "_Cancel", GTK_RESPONSE_CANCEL);
  view.title = "Planted title";
  const char quote = '"';
  const std::string filled = fill(text(Key), {{"host", host}});
}
