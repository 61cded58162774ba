// Downloads: a response the engine cannot show asks the user where to save
// it, starting in the user's download folder, and then shows its progress
// and its end in a small window owned by the application window, as the
// rules say. The engine alone would save it into the download folder
// without a word. The engine writes beside the chosen name and renames
// only a finished transfer; the rules say when a finished one is not the
// file after all, and it is removed here.

#include <glib/gstdio.h>

#include <memory>
#include <string>
#include <utility>

#include "platform/gtk/gtk_page_features.hpp"

namespace tirvon::platform::gtk {
namespace {

constexpr const char* downloads_key = "tirvon-downloads-list";

// One download from the moment the user chose where it goes; freed with
// the download object.
struct Download {
  WebKitDownload* download = nullptr;
  std::shared_ptr<const BrowserFeatures> rules;
  GtkWindow* owner = nullptr;  // weak: cleared when the window goes
  std::string destination;
  bool cancelled_here = false;
  bool failed = false;
  GtkWidget* progress = nullptr;  // weak, as are the two below
  GtkWidget* status = nullptr;
  GtkWidget* cancel = nullptr;
};

void watch(GtkWidget*& slot, GtkWidget* widget) {
  slot = widget;
  g_object_add_weak_pointer(G_OBJECT(widget), reinterpret_cast<gpointer*>(&slot));
}

void free_download(gpointer data) {
  auto* record = static_cast<Download*>(data);
  for (GtkWidget** slot : {&record->progress, &record->status, &record->cancel}) {
    if (*slot) g_object_remove_weak_pointer(G_OBJECT(*slot), reinterpret_cast<gpointer*>(slot));
  }
  if (record->owner) g_object_remove_weak_pointer(G_OBJECT(record->owner), reinterpret_cast<gpointer*>(&record->owner));
  delete record;
}

Download& record_of(WebKitDownload* download) {
  return *static_cast<Download*>(g_object_get_data(G_OBJECT(download), "tirvon-download"));
}

// The window that owns the questions and the list: the application window
// the page belongs to, or the page's own top-level window.
GtkWindow* owner_of(WebKitDownload* download) {
  WebKitWebView* view = webkit_download_get_web_view(download);
  if (!view) return nullptr;
  if (PageFeatures* features = PageFeatures::of(view)) return features->owner();
  GtkWidget* top = gtk_widget_get_toplevel(GTK_WIDGET(view));
  return GTK_IS_WINDOW(top) ? GTK_WINDOW(top) : nullptr;
}

std::string download_folder() {
  const char* folder = g_get_user_special_dir(G_USER_DIRECTORY_DOWNLOAD);
  return folder ? folder : g_get_home_dir();
}

// The owner's list of downloads, in a small window made on first use.
GtkWidget* downloads_list(const DownloadTexts& texts, GtkWindow* owner) {
  if (owner) {
    if (auto* list = static_cast<GtkWidget*>(g_object_get_data(G_OBJECT(owner), downloads_key))) {
      gtk_window_present(GTK_WINDOW(gtk_widget_get_toplevel(list)));
      return list;
    }
  }
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(window), texts.list_title.c_str());
  gtk_window_set_type_hint(GTK_WINDOW(window), GDK_WINDOW_TYPE_HINT_DIALOG);
  gtk_window_set_default_size(GTK_WINDOW(window), 460, -1);
  gtk_window_set_transient_for(GTK_WINDOW(window), owner);
  gtk_window_set_destroy_with_parent(GTK_WINDOW(window), TRUE);
  // Closing it only hides it; the downloads go on and it comes back with the next.
  g_signal_connect(window, "delete-event", G_CALLBACK(gtk_widget_hide_on_delete), nullptr);
  GtkWidget* list = gtk_box_new(GTK_ORIENTATION_VERTICAL, 12);
  g_object_set(list, "margin", 12, nullptr);
  gtk_container_add(GTK_CONTAINER(window), list);
  if (owner) {
    g_object_set_data(G_OBJECT(owner), downloads_key, list);
    // The owner forgets the list when the list's window goes first.
    g_signal_connect_object(window, "destroy", G_CALLBACK(+[](GtkWidget*, gpointer owner) {
                              g_object_set_data(G_OBJECT(owner), downloads_key, nullptr);
                            }),
                            owner, GConnectFlags(0));
  }
  gtk_widget_show_all(window);
  return list;
}

void show_end(Download& record, const DownloadEnd& end) {
  record.failed = end.failed;
  if (end.remove_file && !record.destination.empty()) g_remove(record.destination.c_str());
  if (!end.failed && record.progress) gtk_progress_bar_set_fraction(GTK_PROGRESS_BAR(record.progress), 1.0);
  if (record.status) gtk_label_set_text(GTK_LABEL(record.status), end.status.c_str());
  if (record.cancel) gtk_widget_hide(record.cancel);
}

void on_cancel_clicked(GtkButton*, gpointer download) {
  record_of(WEBKIT_DOWNLOAD(download)).cancelled_here = true;
  webkit_download_cancel(WEBKIT_DOWNLOAD(download));
}

void show_progress_row(Download& record) {
  const DownloadTexts texts = record.rules->download_texts();
  GtkWidget* list = downloads_list(texts, record.owner);
  GtkWidget* row = gtk_grid_new();
  gtk_grid_set_row_spacing(GTK_GRID(row), 4);
  gtk_grid_set_column_spacing(GTK_GRID(row), 8);
  gchar* name = g_path_get_basename(record.destination.c_str());
  GtkWidget* title = gtk_label_new(name);
  g_free(name);
  gtk_label_set_xalign(GTK_LABEL(title), 0);
  gtk_label_set_ellipsize(GTK_LABEL(title), PANGO_ELLIPSIZE_MIDDLE);
  gtk_widget_set_hexpand(title, TRUE);
  watch(record.progress, gtk_progress_bar_new());
  watch(record.status, gtk_label_new(texts.starting.c_str()));
  gtk_label_set_xalign(GTK_LABEL(record.status), 0);
  gtk_label_set_line_wrap(GTK_LABEL(record.status), TRUE);
  gtk_label_set_selectable(GTK_LABEL(record.status), TRUE);
  watch(record.cancel, gtk_button_new_with_mnemonic(texts.cancel_label.c_str()));
  g_signal_connect_object(record.cancel, "clicked", G_CALLBACK(on_cancel_clicked), record.download, GConnectFlags(0));
  gtk_grid_attach(GTK_GRID(row), title, 0, 0, 1, 1);
  gtk_grid_attach(GTK_GRID(row), record.cancel, 1, 0, 1, 2);
  gtk_grid_attach(GTK_GRID(row), record.progress, 0, 1, 1, 1);
  gtk_grid_attach(GTK_GRID(row), record.status, 0, 2, 2, 1);
  gtk_box_pack_start(GTK_BOX(list), row, FALSE, FALSE, 0);
  gtk_widget_show_all(row);
}

void on_received(WebKitDownload* download, guint64, gpointer) {
  Download& record = record_of(download);
  if (record.progress) {
    gtk_progress_bar_set_fraction(GTK_PROGRESS_BAR(record.progress), webkit_download_get_estimated_progress(download));
  }
  const guint64 total = webkit_download_get_response(download)
                            ? webkit_uri_response_get_content_length(webkit_download_get_response(download))
                            : 0;
  const std::string text = record.rules->download_progress(webkit_download_get_received_data_length(download), total);
  if (record.status) gtk_label_set_text(GTK_LABEL(record.status), text.c_str());
}

void on_finished(WebKitDownload* download, gpointer) {
  Download& record = record_of(download);
  // A failed download ends here too, after its failure was told.
  if (record.failed) return;
  WebKitURIResponse* response = webkit_download_get_response(download);
  const guint64 announced = response ? webkit_uri_response_get_content_length(response) : 0;
  show_end(record, record.rules->download_finished(webkit_download_get_received_data_length(download), announced,
                                                   record.destination));
}

void on_failed(WebKitDownload* download, GError* error, gpointer) {
  Download& record = record_of(download);
  DownloadFailure why = DownloadFailure::Network;
  if (g_error_matches(error, WEBKIT_DOWNLOAD_ERROR, WEBKIT_DOWNLOAD_ERROR_CANCELLED_BY_USER)) {
    why = DownloadFailure::CancelledByUser;
  } else if (g_error_matches(error, WEBKIT_DOWNLOAD_ERROR, WEBKIT_DOWNLOAD_ERROR_DESTINATION)) {
    why = DownloadFailure::Destination;
  }
  DownloadEnd end = record.rules->download_failed(why, record.cancelled_here, error->message);
  // A failed download ends in "finished" too, after this.
  end.failed = true;
  show_end(record, end);
}

void on_chosen(GtkDialog* chooser, gint response, gpointer data) {
  auto* download = static_cast<WebKitDownload*>(data);
  if (response == GTK_RESPONSE_ACCEPT) {
    gchar* path = gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(chooser));
    Download& record = record_of(download);
    record.destination = path ? path : "";
    g_free(path);
    // The chooser has already asked before replacing a file.
    webkit_download_set_allow_overwrite(download, TRUE);
    g_signal_connect(download, "received-data", G_CALLBACK(on_received), nullptr);
    g_signal_connect(download, "finished", G_CALLBACK(on_finished), nullptr);
    g_signal_connect(download, "failed", G_CALLBACK(on_failed), nullptr);
    show_progress_row(record);
    webkit_download_set_destination(download, record.destination.c_str());
  } else {
    webkit_download_cancel(download);
  }
  gtk_widget_destroy(GTK_WIDGET(chooser));
  g_object_unref(download);
}

gboolean on_decide_destination(WebKitDownload* download, gchar* suggested, gpointer data) {
  const auto& rules = *static_cast<std::shared_ptr<const BrowserFeatures>*>(data);
  const auto question = rules->download_question(suggested ? suggested : "");
  // Without a question the engine saves it as it would.
  if (!question) return FALSE;
  auto* record = new Download;
  record->download = download;
  record->rules = rules;
  g_object_set_data_full(G_OBJECT(download), "tirvon-download", record, free_download);
  record->owner = owner_of(download);
  if (record->owner) g_object_add_weak_pointer(G_OBJECT(record->owner), reinterpret_cast<gpointer*>(&record->owner));

  GtkWidget* chooser = gtk_file_chooser_dialog_new(question->title.c_str(), record->owner, GTK_FILE_CHOOSER_ACTION_SAVE,
                                                   question->cancel_label.c_str(), GTK_RESPONSE_CANCEL,
                                                   question->save_label.c_str(), GTK_RESPONSE_ACCEPT, nullptr);
  gtk_window_set_modal(GTK_WINDOW(chooser), TRUE);
  gtk_window_set_destroy_with_parent(GTK_WINDOW(chooser), TRUE);
  gtk_dialog_set_default_response(GTK_DIALOG(chooser), GTK_RESPONSE_ACCEPT);
  gtk_file_chooser_set_do_overwrite_confirmation(GTK_FILE_CHOOSER(chooser), TRUE);
  gtk_file_chooser_set_current_folder(GTK_FILE_CHOOSER(chooser), download_folder().c_str());
  gtk_file_chooser_set_current_name(GTK_FILE_CHOOSER(chooser), question->file_name.c_str());
  // The engine holds the download until a destination is set or it is cancelled.
  g_signal_connect(chooser, "response", G_CALLBACK(on_chosen), g_object_ref(download));
  gtk_window_present(GTK_WINDOW(chooser));
  return TRUE;
}

void on_download_started(WebKitWebContext*, WebKitDownload* download, gpointer rules) {
  g_signal_connect(download, "decide-destination", G_CALLBACK(on_decide_destination), rules);
}

}  // namespace

void offer_downloads(WebKitWebContext* context, std::shared_ptr<const BrowserFeatures> rules) {
  if (!rules) return;
  // Kept with the context, as long as it lives.
  auto* kept = new std::shared_ptr<const BrowserFeatures>(std::move(rules));
  g_object_set_data_full(G_OBJECT(context), "tirvon-download-rules", kept,
                         [](gpointer data) { delete static_cast<std::shared_ptr<const BrowserFeatures>*>(data); });
  g_signal_connect(context, "download-started", G_CALLBACK(on_download_started), kept);
}

}  // namespace tirvon::platform::gtk
