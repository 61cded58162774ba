// Downloads: a response the engine cannot show asks the user where to save
// it, starting in the user's download folder, and then shows its progress
// and its end in a small window owned by the application window, as the
// rules say. One save question is open at a time per window: downloads
// from the page being asked about join that question and are saved beside
// the file the user chose, or cancelled with it, so a page that starts many
// asks once; downloads of other pages wait their turn. The answer holds for
// the rest of the page's downloads that the user did not start, so a page
// cannot ask again and again: they go beside the chosen file, or nowhere. The engine alone would save it into the download folder
// without a word. The engine writes beside the chosen name and renames
// only a finished transfer; the rules say when a finished one is not the
// file after all, and it is removed here.

#include <glib/gstdio.h>

#include <deque>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "platform/gtk/gtk_page_features.hpp"

namespace tirvon::platform::gtk {
namespace {

constexpr const char* downloads_key = "tirvon-downloads-list";
constexpr const char* questions_key = "tirvon-save-questions";

// One download from the moment the user chose where it goes; freed with
// the download object.
struct Download {
  WebKitDownload* download = nullptr;
  std::shared_ptr<const BrowserFeatures> rules;
  GtkWindow* owner = nullptr;  // weak: cleared when the window goes
  DownloadQuestion question;
  std::string page;  // the view and the document it came from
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

// The save questions of one window; each download held a reference.
struct SaveQuestions {
  WebKitDownload* asked = nullptr;  // the one the open question is about
  std::string page;
  std::vector<WebKitDownload*> joined;  // more from its page
  std::deque<WebKitDownload*> waiting;  // from other pages
  // The page last asked about, and the folder its answer chose (none: refused).
  std::string answered_page;
  std::optional<std::string> answered_folder;
  std::set<std::string> given;  // the paths handed to downloads
};

void free_questions(gpointer data) {
  auto* questions = static_cast<SaveQuestions*>(data);
  if (questions->asked) g_object_unref(questions->asked);
  for (auto* download : questions->joined) g_object_unref(download);
  for (auto* download : questions->waiting) g_object_unref(download);
  delete questions;
}

SaveQuestions& questions_of(GtkWindow* owner) {
  static SaveQuestions ownerless;
  if (!owner) return ownerless;
  auto* questions = static_cast<SaveQuestions*>(g_object_get_data(G_OBJECT(owner), questions_key));
  if (!questions) {
    questions = new SaveQuestions;
    g_object_set_data_full(G_OBJECT(owner), questions_key, questions, free_questions);
  }
  return *questions;
}

void save_to(WebKitDownload* download, const std::string& path, bool overwrite) {
  Download& record = record_of(download);
  record.destination = path;
  webkit_download_set_allow_overwrite(download, overwrite ? TRUE : FALSE);
  g_signal_connect(download, "received-data", G_CALLBACK(on_received), nullptr);
  g_signal_connect(download, "finished", G_CALLBACK(on_finished), nullptr);
  g_signal_connect(download, "failed", G_CALLBACK(on_failed), nullptr);
  show_progress_row(record);
  webkit_download_set_destination(download, record.destination.c_str());
}

// `name` in `folder`, numbered when a file of that name is there already
// or was given to another download that may not have written it yet.
std::string free_path(const std::string& folder, const std::string& name, std::set<std::string>& given) {
  const auto dot = name.rfind('.');
  const std::string stem = dot == std::string::npos || dot == 0 ? name : name.substr(0, dot);
  const std::string type = stem.size() == name.size() ? std::string() : name.substr(stem.size());
  for (int number = 1;; ++number) {
    const std::string candidate = number == 1 ? name : stem + " (" + std::to_string(number) + ")" + type;
    gchar* path = g_build_filename(folder.c_str(), candidate.c_str(), nullptr);
    std::string result = path;
    g_free(path);
    if ((!g_file_test(result.c_str(), G_FILE_TEST_EXISTS) && !given.contains(result)) || number == 1000) {
      given.insert(result);
      return result;
    }
  }
}

void ask(SaveQuestions& questions, WebKitDownload* download);

// The user's answer about the download asked for: the path chosen, or
// none. Then the next page's turn.
void settle(SaveQuestions& questions, const std::optional<std::string>& chosen) {
  WebKitDownload* asked = std::exchange(questions.asked, nullptr);
  std::vector<WebKitDownload*> joined = std::move(questions.joined);
  questions.joined.clear();
  if (chosen) {
    gchar* folder = g_path_get_dirname(chosen->c_str());
    // The chooser has already asked before replacing a file.
    questions.given.insert(*chosen);
    save_to(asked, *chosen, true);
    // The others the page started go beside it, never over a file.
    for (auto* download : joined)
      save_to(download, free_path(folder, record_of(download).question.file_name, questions.given), false);
    questions.answered_folder = folder;
    g_free(folder);
  } else {
    webkit_download_cancel(asked);
    for (auto* download : joined) webkit_download_cancel(download);
    questions.answered_folder.reset();
  }
  questions.answered_page = questions.page;
  g_object_unref(asked);
  for (auto* download : joined) g_object_unref(download);
  if (!questions.waiting.empty()) {
    WebKitDownload* next = questions.waiting.front();
    questions.waiting.pop_front();
    ask(questions, next);
    g_object_unref(next);
  }
}

void on_chosen(GtkDialog* chooser, gint response, gpointer data) {
  std::optional<std::string> chosen;
  if (response == GTK_RESPONSE_ACCEPT) {
    gchar* path = gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(chooser));
    if (path) chosen = path;
    g_free(path);
  }
  gtk_widget_destroy(GTK_WIDGET(chooser));
  settle(*static_cast<SaveQuestions*>(data), chosen);
}

void choose(SaveQuestions& questions, WebKitDownload* download) {
  Download& record = record_of(download);
  const DownloadQuestion& question = record.question;
  GtkWidget* chooser = gtk_file_chooser_dialog_new(question.title.c_str(), record.owner, GTK_FILE_CHOOSER_ACTION_SAVE,
                                                   question.cancel_label.c_str(), GTK_RESPONSE_CANCEL,
                                                   question.save_label.c_str(), GTK_RESPONSE_ACCEPT, nullptr);
  gtk_window_set_modal(GTK_WINDOW(chooser), TRUE);
  gtk_window_set_destroy_with_parent(GTK_WINDOW(chooser), TRUE);
  gtk_dialog_set_default_response(GTK_DIALOG(chooser), GTK_RESPONSE_ACCEPT);
  gtk_file_chooser_set_do_overwrite_confirmation(GTK_FILE_CHOOSER(chooser), TRUE);
  const char* configured = g_get_user_special_dir(G_USER_DIRECTORY_DOWNLOAD);
  const std::string folder = record.rules->download_folder(configured ? configured : "", g_get_home_dir());
  gtk_file_chooser_set_current_folder(GTK_FILE_CHOOSER(chooser), folder.c_str());
  gtk_file_chooser_set_current_name(GTK_FILE_CHOOSER(chooser), question.file_name.c_str());
  // The engine holds the download until a destination is set or it is cancelled.
  g_signal_connect(chooser, "response", G_CALLBACK(on_chosen), &questions);
  gtk_window_present(GTK_WINDOW(chooser));
}

void on_first_answer(GtkDialog* dialog, gint response, gpointer data) {
  auto& questions = *static_cast<SaveQuestions*>(data);
  gtk_widget_destroy(GTK_WIDGET(dialog));
  if (!questions.asked) return;
  if (response == GTK_RESPONSE_ACCEPT) {
    choose(questions, questions.asked);
  } else {
    // This and what joined it go nowhere.
    settle(questions, std::nullopt);
  }
}

void ask(SaveQuestions& questions, WebKitDownload* download) {
  Download& record = record_of(download);
  const DownloadQuestion& question = record.question;
  questions.asked = g_object_ref(download);
  questions.page = record.page;
  if (question.first_question.empty()) {
    choose(questions, download);
    return;
  }
  // No button that goes on is the default: Enter and Escape cancel.
  GtkWidget* dialog =
      gtk_message_dialog_new(record.owner, GtkDialogFlags(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT),
                             GTK_MESSAGE_WARNING, GTK_BUTTONS_NONE, "%s", question.first_question.c_str());
  gtk_window_set_title(GTK_WINDOW(dialog), question.title.c_str());
  gtk_dialog_add_button(GTK_DIALOG(dialog), question.cancel_label.c_str(), GTK_RESPONSE_CANCEL);
  gtk_dialog_add_button(GTK_DIALOG(dialog), question.go_on_label.c_str(), GTK_RESPONSE_ACCEPT);
  gtk_dialog_set_default_response(GTK_DIALOG(dialog), GTK_RESPONSE_CANCEL);
  g_signal_connect(dialog, "response", G_CALLBACK(on_first_answer), &questions);
  gtk_window_present(GTK_WINDOW(dialog));
}

gboolean on_decide_destination(WebKitDownload* download, gchar* suggested, gpointer data) {
  const auto& rules = *static_cast<std::shared_ptr<const BrowserFeatures>*>(data);
  WebKitWebView* view = webkit_download_get_web_view(download);
  PageFeatures* features = view ? PageFeatures::of(view) : nullptr;
  const char* uri = webkit_uri_request_get_uri(webkit_download_get_request(download));
  const bool gesture = features && uri && features->gesture_led_to(uri);
  auto question = rules->download_question(DownloadRequest{suggested ? suggested : "", gesture});
  // Without a question the engine saves it as it would.
  if (!question) return FALSE;
  auto* record = new Download;
  record->download = download;
  record->rules = rules;
  record->question = std::move(*question);
  const char* page = view ? webkit_web_view_get_uri(view) : nullptr;
  record->page = std::to_string(reinterpret_cast<std::uintptr_t>(view)) + " " + (page ? page : "");
  g_object_set_data_full(G_OBJECT(download), "tirvon-download", record, free_download);
  record->owner = owner_of(download);
  if (record->owner) g_object_add_weak_pointer(G_OBJECT(record->owner), reinterpret_cast<gpointer*>(&record->owner));

  SaveQuestions& questions = questions_of(record->owner);
  if (!gesture && !questions.asked && questions.answered_page == record->page) {
    if (questions.answered_folder) {
      save_to(download, free_path(*questions.answered_folder, record->question.file_name, questions.given), false);
    } else {
      webkit_download_cancel(download);
    }
  } else if (!questions.asked) {
    ask(questions, download);
  } else if (questions.page == record->page) {
    questions.joined.push_back(g_object_ref(download));
  } else {
    questions.waiting.push_back(g_object_ref(download));
  }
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
