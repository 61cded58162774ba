// Test-only GTK module: plays the user at the dialogs and progress windows
// of the GTK program it is loaded into (GTK_MODULES=<path of this library>),
// so tests can see and answer them without anything test-specific in the
// product.
//
// Environment:
//   TIRVON_DIALOG_PROBE_LOG     file that gets one JSON line per dialog
//                               shown: {"title", "owner" (the transient
//                               parent's title, or null), "modal", "kind"
//                               ("message", "file-chooser", "print" or
//                               "other"), "text", "type" ("info",
//                               "warning", "error", "question", "other"),
//                               a message dialog's "secondary" text and its
//                               "expanders" ([{"label", "expanded",
//                               "texts"}]),
//                               "buttons" ([{"response", "label"}])}; a
//                               file chooser adds "name" (the name it
//                               suggests) and "folder" (where it opened);
//                               each adds "default" (the response Enter
//                               gives, or null).
//                               A progress window (a dialog holding a
//                               progress bar) gets a line each time what
//                               it shows changes, looked at every 50 ms:
//                               {"kind": "progress", "title", "owner",
//                               "labels" (the texts in order), "fraction",
//                               "bar" (whether the bar shows), "buttons"}.
//   TIRVON_DIALOG_PROBE_WINDOWS_LOG
//                               file that gets a JSON line each time what an
//                               owned window that is no dialog (the
//                               downloads window) shows changes, looked at
//                               every 50 ms while it is mapped: {"title",
//                               "owner", "labels" (the texts of its visible
//                               labels, buttons' included, depth first)}.
//                               These windows are not answered.
//   TIRVON_DIALOG_PROBE_ANSWERS comma-separated answers for the dialogs in
//                               the order they appear: "response:N" clicks
//                               the button with response id N (GTK's Yes is
//                               -8, No -9), "type:TEXT" writes TEXT into
//                               the dialog's text field and presses Enter
//                               there, "fields:A|B|..." writes A, B, ...
//                               into the dialog's text fields from the top
//                               down and
//                               clicks its accepting button,
//                               "file:PATH" picks PATH in a file
//                               chooser and clicks its accepting button,
//                               "escape" presses the Escape key,
//                               "close" is the window manager's close
//                               request, "leave" leaves it open. Dialogs
//                               beyond the list are left open.
// Answers are given through GTK's own event handling (a button click, a
// key event, a delete event), half a second after the dialog is mapped, or
// after "@MS" milliseconds written at the end of the answer.

#include <charconv>
#include <gtk/gtk.h>

#include <algorithm>
#include <cstdio>
#include <utility>
#include <string>
#include <vector>

namespace {

// A number as JSON writes it whatever the program's locale: under a
// Portuguese one the C library would write a decimal comma.
std::string json_number(double value) {
  char text[32];
  const auto written = std::to_chars(text, text + sizeof text, value);
  return std::string(text, written.ptr);
}

void log_line(const std::string& line);

std::vector<std::string> answers;
std::size_t next_answer = 0;

std::string json_string(const char* text) {
  if (!text) return "null";
  std::string out = "\"";
  for (const unsigned char* c = reinterpret_cast<const unsigned char*>(text); *c; ++c) {
    switch (*c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      default:
        if (*c < 0x20) {
          char escaped[8];
          std::snprintf(escaped, sizeof escaped, "\\u%04x", *c);
          out += escaped;
        } else {
          out += static_cast<char>(*c);
        }
    }
  }
  return out + "\"";
}

const char* type_name(GtkMessageType type) {
  switch (type) {
    case GTK_MESSAGE_INFO: return "info";
    case GTK_MESSAGE_WARNING: return "warning";
    case GTK_MESSAGE_ERROR: return "error";
    case GTK_MESSAGE_QUESTION: return "question";
    default: return "other";
  }
}

const char* kind_of(GtkWidget* dialog) {
  if (GTK_IS_MESSAGE_DIALOG(dialog)) return "message";
  if (GTK_IS_FILE_CHOOSER(dialog)) return "file-chooser";
  if (g_str_has_prefix(G_OBJECT_TYPE_NAME(dialog), "GtkPrint")) return "print";
  return "other";
}

// The buttons a user can see, as JSON objects joined by commas.
std::string visible_buttons(GtkDialog* dialog) {
  std::string buttons;
  // The action area is where a user finds the buttons; GTK keeps it reachable.
  G_GNUC_BEGIN_IGNORE_DEPRECATIONS
  GtkWidget* area = gtk_dialog_get_action_area(dialog);
  G_GNUC_END_IGNORE_DEPRECATIONS
  if (GtkWidget* header = gtk_dialog_get_header_bar(dialog)) area = header;
  GList* children = gtk_container_get_children(GTK_CONTAINER(area));
  for (GList* item = children; item; item = item->next) {
    GtkWidget* child = GTK_WIDGET(item->data);
    if (!GTK_IS_BUTTON(child) || !gtk_widget_get_visible(child)) continue;
    if (!buttons.empty()) buttons += ",";
    buttons += "{\"response\":" + std::to_string(gtk_dialog_get_response_for_widget(dialog, child)) +
               ",\"label\":" + json_string(gtk_button_get_label(GTK_BUTTON(child))) + "}";
  }
  g_list_free(children);
  return buttons;
}

// The progress bar among a dialog's content, or null.
GtkWidget* progress_bar_of(GtkDialog* dialog) {
  GList* children = gtk_container_get_children(GTK_CONTAINER(gtk_dialog_get_content_area(dialog)));
  GtkWidget* bar = nullptr;
  for (GList* item = children; item && !bar; item = item->next) {
    if (GTK_IS_PROGRESS_BAR(item->data)) bar = GTK_WIDGET(item->data);
  }
  g_list_free(children);
  return bar;
}

std::string describe_progress(GtkDialog* dialog, GtkWidget* bar) {
  GtkWindow* window = GTK_WINDOW(dialog);
  GtkWindow* owner = gtk_window_get_transient_for(window);
  std::string labels;
  GList* children = gtk_container_get_children(GTK_CONTAINER(gtk_dialog_get_content_area(dialog)));
  for (GList* item = children; item; item = item->next) {
    if (!GTK_IS_LABEL(item->data)) continue;
    if (!labels.empty()) labels += ",";
    labels += json_string(gtk_label_get_text(GTK_LABEL(item->data)));
  }
  g_list_free(children);
  return "{\"kind\":\"progress\",\"title\":" + json_string(gtk_window_get_title(window)) +
         ",\"owner\":" + (owner ? json_string(gtk_window_get_title(owner)) : std::string("null")) + ",\"labels\":[" +
         labels + "],\"fraction\":" + json_number(gtk_progress_bar_get_fraction(GTK_PROGRESS_BAR(bar))) +
         ",\"bar\":" + (gtk_widget_get_visible(bar) ? "true" : "false") + ",\"buttons\":[" + visible_buttons(dialog) +
         "]}";
}

// Follows one progress window until it goes, logging what it shows
// whenever that changes.
struct Watch {
  GtkWidget* dialog;
  std::string last;
};

gboolean watch_progress(gpointer data) {
  auto* watch = static_cast<Watch*>(data);
  if (!gtk_widget_get_mapped(watch->dialog)) {
    g_object_unref(watch->dialog);
    delete watch;
    return G_SOURCE_REMOVE;
  }
  GtkWidget* bar = progress_bar_of(GTK_DIALOG(watch->dialog));
  if (!bar) return G_SOURCE_CONTINUE;
  std::string line = describe_progress(GTK_DIALOG(watch->dialog), bar);
  if (line != watch->last) {
    log_line(line);
    watch->last = std::move(line);
  }
  return G_SOURCE_CONTINUE;
}

// The texts of the labels inside `widget` (of the visible ones only, with
// `visible_only`), depth first, as JSON strings joined by commas.
void label_texts(GtkWidget* widget, std::string& texts, bool visible_only = false) {
  if (visible_only && !gtk_widget_get_visible(widget)) return;
  if (GTK_IS_LABEL(widget)) {
    if (!texts.empty()) texts += ",";
    texts += json_string(gtk_label_get_text(GTK_LABEL(widget)));
    return;
  }
  if (!GTK_IS_CONTAINER(widget)) return;
  GList* children = gtk_container_get_children(GTK_CONTAINER(widget));
  for (GList* item = children; item; item = item->next) label_texts(GTK_WIDGET(item->data), texts, visible_only);
  g_list_free(children);
}

// The expanders inside `widget`, depth first, as JSON objects joined by
// commas: {"label", "expanded", "texts" (the labels inside, in order)}.
std::string expanders_in(GtkWidget* widget) {
  std::string found;
  if (GTK_IS_EXPANDER(widget)) {
    std::string texts;
    if (GtkWidget* child = gtk_bin_get_child(GTK_BIN(widget))) label_texts(child, texts);
    return "{\"label\":" + json_string(gtk_expander_get_label(GTK_EXPANDER(widget))) +
           ",\"expanded\":" + (gtk_expander_get_expanded(GTK_EXPANDER(widget)) ? "true" : "false") + ",\"texts\":[" +
           texts + "]}";
  }
  if (!GTK_IS_CONTAINER(widget)) return found;
  GList* children = gtk_container_get_children(GTK_CONTAINER(widget));
  for (GList* item = children; item; item = item->next) {
    const std::string inner = expanders_in(GTK_WIDGET(item->data));
    if (inner.empty()) continue;
    if (!found.empty()) found += ",";
    found += inner;
  }
  g_list_free(children);
  return found;
}

std::string describe(GtkDialog* dialog) {
  GtkWindow* window = GTK_WINDOW(dialog);
  GtkWindow* owner = gtk_window_get_transient_for(window);
  gchar* text = nullptr;
  GtkMessageType type = GTK_MESSAGE_OTHER;
  if (GTK_IS_MESSAGE_DIALOG(dialog)) g_object_get(dialog, "text", &text, "message-type", &type, nullptr);
  std::string extra;
  if (GTK_IS_MESSAGE_DIALOG(dialog)) {
    gchar* secondary = nullptr;
    g_object_get(dialog, "secondary-text", &secondary, nullptr);
    extra = ",\"secondary\":" + json_string(secondary) + ",\"expanders\":[" +
            expanders_in(gtk_message_dialog_get_message_area(GTK_MESSAGE_DIALOG(dialog))) + "]";
    g_free(secondary);
  }
  if (GTK_IS_FILE_CHOOSER(dialog)) {
    gchar* name = gtk_file_chooser_get_current_name(GTK_FILE_CHOOSER(dialog));
    gchar* folder = gtk_file_chooser_get_current_folder(GTK_FILE_CHOOSER(dialog));
    extra = ",\"name\":" + json_string(name) + ",\"folder\":" + json_string(folder);
    g_free(name);
    g_free(folder);
  }
  // The response Enter gives, if any.
  GtkWidget* preset = gtk_window_get_default_widget(window);
  const gint response = preset ? gtk_dialog_get_response_for_widget(dialog, preset) : GTK_RESPONSE_NONE;
  extra += ",\"default\":" + (response == GTK_RESPONSE_NONE ? std::string("null") : std::to_string(response));
  std::string line = "{\"title\":" + json_string(gtk_window_get_title(window)) +
                     ",\"owner\":" + (owner ? json_string(gtk_window_get_title(owner)) : std::string("null")) +
                     ",\"modal\":" + (gtk_window_get_modal(window) ? "true" : "false") + ",\"kind\":\"" +
                     kind_of(GTK_WIDGET(dialog)) + "\",\"text\":" + json_string(text ? text : "") + ",\"type\":\"" +
                     type_name(type) + "\",\"buttons\":[" + visible_buttons(dialog) + "]" + extra + "}";
  g_free(text);
  return line;
}

void log_line_to(const char* variable, const std::string& line) {
  const char* path = g_getenv(variable);
  if (!path) return;
  if (FILE* file = std::fopen(path, "a")) {
    std::fprintf(file, "%s\n", line.c_str());
    std::fclose(file);
  }
}

void log_line(const std::string& line) { log_line_to("TIRVON_DIALOG_PROBE_LOG", line); }

// What an owned window that is no dialog shows, logged whenever it changes
// while the window is mapped.
gboolean watch_window(gpointer data) {
  auto* watch = static_cast<Watch*>(data);
  if (!gtk_widget_get_mapped(watch->dialog)) {
    g_object_set_data(G_OBJECT(watch->dialog), "tirvon-probe-watched", nullptr);
    g_object_unref(watch->dialog);
    delete watch;
    return G_SOURCE_REMOVE;
  }
  GtkWindow* window = GTK_WINDOW(watch->dialog);
  GtkWindow* owner = gtk_window_get_transient_for(window);
  std::string labels;
  label_texts(watch->dialog, labels, true);
  std::string line = "{\"title\":" + json_string(gtk_window_get_title(window)) +
                     ",\"owner\":" + (owner ? json_string(gtk_window_get_title(owner)) : std::string("null")) +
                     ",\"labels\":[" + labels + "]}";
  if (line != watch->last) {
    log_line_to("TIRVON_DIALOG_PROBE_WINDOWS_LOG", line);
    watch->last = std::move(line);
  }
  return G_SOURCE_CONTINUE;
}

// The text fields inside `widget`, depth first.
void find_entries(GtkWidget* widget, std::vector<GtkWidget*>& entries) {
  if (GTK_IS_ENTRY(widget)) {
    entries.push_back(widget);
    return;
  }
  if (!GTK_IS_CONTAINER(widget)) return;
  GList* children = gtk_container_get_children(GTK_CONTAINER(widget));
  for (GList* item = children; item; item = item->next) find_entries(GTK_WIDGET(item->data), entries);
  g_list_free(children);
}

GtkWidget* find_entry(GtkWidget* widget) {
  std::vector<GtkWidget*> entries;
  find_entries(widget, entries);
  return entries.empty() ? nullptr : entries.front();
}

// The button that accepts a dialog, by the responses GTK numbers as accepting.
GtkWidget* accepting_button(GtkDialog* dialog) {
  for (const int response : {GTK_RESPONSE_ACCEPT, GTK_RESPONSE_OK, GTK_RESPONSE_YES, GTK_RESPONSE_APPLY}) {
    if (GtkWidget* button = gtk_dialog_get_widget_for_response(dialog, response)) return button;
  }
  return nullptr;
}

void send_event(GtkWidget* widget, GdkEvent* event) {
  event->any.window = GDK_WINDOW(g_object_ref(gtk_widget_get_window(widget)));
  event->any.send_event = TRUE;
  gtk_main_do_event(event);
  gdk_event_free(event);
}

// The next answer, without its delay.
std::string take_answer() {
  const std::string what = next_answer < answers.size() ? answers[next_answer++] : "leave";
  return what.substr(0, what.find('@'));
}

// How long to wait before giving the next answer.
guint next_delay_ms() {
  if (next_answer >= answers.size()) return 500;
  const auto at = answers[next_answer].find('@');
  return at == std::string::npos ? 500 : static_cast<guint>(std::stoul(answers[next_answer].substr(at + 1)));
}

gboolean answer(gpointer data) {
  auto* dialog = static_cast<GtkWidget*>(data);
  // A file chooser knows its folder only once it has opened it.
  if (GTK_IS_FILE_CHOOSER(dialog)) log_line(describe(GTK_DIALOG(dialog)));
  const std::string what = take_answer();
  if (what.rfind("response:", 0) == 0) {
    const int response = std::stoi(what.substr(9));
    if (GtkWidget* button = gtk_dialog_get_widget_for_response(GTK_DIALOG(dialog), response)) {
      gtk_button_clicked(GTK_BUTTON(button));
    }
  } else if (what.rfind("type:", 0) == 0) {
    if (GtkWidget* entry = find_entry(dialog)) {
      gtk_entry_set_text(GTK_ENTRY(entry), what.substr(5).c_str());
      gtk_widget_activate(entry);
    }
  } else if (what.rfind("fields:", 0) == 0) {
    std::vector<GtkWidget*> entries;
    find_entries(dialog, entries);
    // In the order a user reads them: top to bottom, then left to right.
    const auto place = [dialog](GtkWidget* entry) {
      int x = 0;
      int y = 0;
      gtk_widget_translate_coordinates(entry, dialog, 0, 0, &x, &y);
      return std::pair{y, x};
    };
    std::stable_sort(entries.begin(), entries.end(), [&](GtkWidget* a, GtkWidget* b) { return place(a) < place(b); });
    gchar** values = g_strsplit(what.substr(7).c_str(), "|", -1);
    for (std::size_t i = 0; values[i] && i < entries.size(); ++i) gtk_entry_set_text(GTK_ENTRY(entries[i]), values[i]);
    g_strfreev(values);
    if (GtkWidget* button = accepting_button(GTK_DIALOG(dialog))) gtk_button_clicked(GTK_BUTTON(button));
  } else if (what.rfind("file:", 0) == 0) {
    const std::string path = what.substr(5);
    gchar* folder = g_path_get_dirname(path.c_str());
    gchar* name = g_path_get_basename(path.c_str());
    gtk_file_chooser_set_current_folder(GTK_FILE_CHOOSER(dialog), folder);
    gtk_file_chooser_set_current_name(GTK_FILE_CHOOSER(dialog), name);
    g_free(folder);
    g_free(name);
    if (GtkWidget* button = accepting_button(GTK_DIALOG(dialog))) gtk_button_clicked(GTK_BUTTON(button));
  } else if (what == "escape") {
    GdkEvent* key = gdk_event_new(GDK_KEY_PRESS);
    key->key.keyval = GDK_KEY_Escape;
    // Key bindings are matched by the hardware key code, as for a real key.
    GdkKeymapKey* keys = nullptr;
    gint key_count = 0;
    if (gdk_keymap_get_entries_for_keyval(gdk_keymap_get_for_display(gtk_widget_get_display(dialog)), GDK_KEY_Escape,
                                          &keys, &key_count) &&
        key_count > 0) {
      key->key.hardware_keycode = static_cast<guint16>(keys[0].keycode);
      key->key.group = static_cast<guint8>(keys[0].group);
    }
    g_free(keys);
    GdkSeat* seat = gdk_display_get_default_seat(gtk_widget_get_display(dialog));
    gdk_event_set_device(key, gdk_seat_get_keyboard(seat));
    send_event(dialog, key);
  } else if (what == "close") {
    send_event(dialog, gdk_event_new(GDK_DELETE));
  }
  g_object_unref(dialog);
  return G_SOURCE_REMOVE;
}

gboolean on_map(GSignalInvocationHint*, guint, const GValue* values, gpointer) {
  GObject* object = G_OBJECT(g_value_get_object(&values[0]));
  if (GTK_IS_WINDOW(object) && !GTK_IS_DIALOG(object) && gtk_window_get_transient_for(GTK_WINDOW(object)) &&
      g_getenv("TIRVON_DIALOG_PROBE_WINDOWS_LOG") && !g_object_get_data(object, "tirvon-probe-watched")) {
    g_object_set_data(object, "tirvon-probe-watched", GINT_TO_POINTER(1));
    g_timeout_add(50, watch_window, new Watch{GTK_WIDGET(g_object_ref(object)), {}});
    return TRUE;
  }
  if (!GTK_IS_DIALOG(object)) return TRUE;
  if (progress_bar_of(GTK_DIALOG(object))) {
    g_timeout_add(50, watch_progress, new Watch{GTK_WIDGET(g_object_ref(object)), {}});
  } else if (!GTK_IS_FILE_CHOOSER(object)) {
    log_line(describe(GTK_DIALOG(object)));
  }
  // Delays are read in the order the dialogs appear, with their answers.
  g_timeout_add(next_delay_ms(), answer, g_object_ref(object));
  return TRUE;
}

}  // namespace

extern "C" G_MODULE_EXPORT void gtk_module_init(gint*, gchar***) {
  if (const char* list = g_getenv("TIRVON_DIALOG_PROBE_ANSWERS")) {
    gchar** parts = g_strsplit(list, ",", -1);
    for (gchar** part = parts; *part; ++part) {
      if (**part) answers.emplace_back(*part);
    }
    g_strfreev(parts);
  }
  g_type_class_ref(GTK_TYPE_WIDGET);
  g_signal_add_emission_hook(g_signal_lookup("map", GTK_TYPE_WIDGET), 0, on_map, nullptr, nullptr);
}
