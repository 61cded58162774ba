// The progress window on GTK: a dialog transient for the owning window but
// not modal, so the pages stay usable while the work runs. Its widgets
// live on the main thread; the handle only reaches them there. The dialog
// owns its state and may outlive the handle (a failed window waits for the
// user's Close), or go first (destroyed with its owner).

#include <memory>

#include "platform/gtk/gtk_backend.hpp"

namespace tirvon::platform::gtk {

namespace {

// Often enough that a moving bar reads as moving, seldom enough to cost
// nothing.
constexpr guint pulse_interval_ms = 100;

gboolean pulse_bar(gpointer bar) {
  gtk_progress_bar_pulse(GTK_PROGRESS_BAR(bar));
  return G_SOURCE_CONTINUE;
}

struct ProgressDialog {
  GtkWidget* dialog = nullptr;
  GtkWidget* detail = nullptr;
  GtkWidget* bar = nullptr;
  GtkWidget* cancel_button = nullptr;
  GtkWidget* close_button = nullptr;
  ProgressStage stage = ProgressStage::Working;
  ProgressCancel on_cancel;
  guint pulse_source = 0;
  bool* handle_alive = nullptr;  // cleared when the dialog goes first

  void pulse(bool moving) {
    if (moving && pulse_source == 0) {
      pulse_source = g_timeout_add(pulse_interval_ms, pulse_bar, bar);
    } else if (!moving && pulse_source != 0) {
      g_source_remove(pulse_source);
      pulse_source = 0;
    }
  }

  void cancel() {
    if (stage != ProgressStage::Working || !on_cancel) return;
    auto heard = std::move(on_cancel);
    on_cancel = nullptr;
    // Until the work has stopped and the window is closed, say so.
    gtk_widget_set_sensitive(cancel_button, FALSE);
    gtk_label_set_text(GTK_LABEL(detail), "Cancelling\u2026");
    heard();
  }
};

void on_response(GtkDialog*, gint response, gpointer data) {
  auto* state = static_cast<ProgressDialog*>(data);
  switch (state->stage) {
    case ProgressStage::Working:
      // Cancel, Escape and the close button all call the work off.
      if (response == GTK_RESPONSE_CANCEL || response == GTK_RESPONSE_DELETE_EVENT) state->cancel();
      break;
    case ProgressStage::Finishing: break;  // nothing left to stop; the process ends soon
    case ProgressStage::Failed:
      if (response == GTK_RESPONSE_CLOSE || response == GTK_RESPONSE_DELETE_EVENT) gtk_widget_destroy(state->dialog);
      break;
  }
}

// The dialog's own handler would destroy it on the close button or Escape;
// whether it goes depends on the stage, which on_response decides.
gboolean on_delete(GtkWidget*, GdkEvent*, gpointer) { return TRUE; }

void on_destroyed(GtkWidget*, gpointer data) {
  auto* state = static_cast<ProgressDialog*>(data);
  state->pulse(false);
  if (state->handle_alive) *state->handle_alive = false;
  state->dialog = nullptr;
}

void free_state(gpointer data, GClosure*) { delete static_cast<ProgressDialog*>(data); }

class GtkProgressWindow final : public ProgressWindow {
 public:
  explicit GtkProgressWindow(ProgressDialog* state) : state_(state) { state_->handle_alive = &alive_; }

  ~GtkProgressWindow() override {
    if (!alive_) return;
    state_->handle_alive = nullptr;
    // A failed window is the user's to close; any other goes with its handle.
    if (state_->stage != ProgressStage::Failed) gtk_widget_destroy(state_->dialog);
  }

  void update(std::optional<double> fraction, const std::string& detail) override {
    if (!alive_ || state_->stage != ProgressStage::Working) return;
    // A cancelled window keeps saying so until it is closed.
    if (!state_->on_cancel) return;
    state_->pulse(!fraction);
    if (fraction) gtk_progress_bar_set_fraction(GTK_PROGRESS_BAR(state_->bar), *fraction);
    gtk_label_set_text(GTK_LABEL(state_->detail), detail.c_str());
  }

  void set_stage(ProgressStage stage, const std::string& text) override {
    if (!alive_) return;
    state_->stage = stage;
    gtk_label_set_text(GTK_LABEL(state_->detail), text.c_str());
    gtk_widget_set_visible(state_->cancel_button, stage == ProgressStage::Working);
    gtk_widget_set_visible(state_->close_button, stage == ProgressStage::Failed);
    gtk_widget_set_visible(state_->bar, stage != ProgressStage::Failed);
    state_->pulse(stage == ProgressStage::Finishing);
    gtk_window_set_deletable(GTK_WINDOW(state_->dialog), stage != ProgressStage::Finishing);
    if (stage == ProgressStage::Failed) gtk_widget_grab_focus(state_->close_button);
  }

  void close() override {
    if (!alive_) return;
    state_->handle_alive = nullptr;
    alive_ = false;
    gtk_widget_destroy(state_->dialog);
  }

 private:
  ProgressDialog* state_;  // owned by the dialog
  bool alive_ = true;
};

}  // namespace

std::unique_ptr<ProgressWindow> GtkPlatform::show_progress_impl(NativeWindow* owner, ProgressRequest request,
                                                                ProgressCancel on_cancel) {
  GtkWindow* parent = owner ? static_cast<GtkNativeWindow*>(owner)->gtk_window() : nullptr;
  GtkWidget* dialog = gtk_dialog_new();
  if (!dialog) return nullptr;
  gtk_window_set_title(GTK_WINDOW(dialog), request.title.c_str());
  if (parent) gtk_window_set_transient_for(GTK_WINDOW(dialog), parent);
  gtk_window_set_destroy_with_parent(GTK_WINDOW(dialog), TRUE);
  gtk_window_set_resizable(GTK_WINDOW(dialog), FALSE);
  gtk_window_set_default_size(GTK_WINDOW(dialog), 420, -1);

  auto* state = new ProgressDialog{};
  state->dialog = dialog;
  state->on_cancel = std::move(on_cancel);

  GtkWidget* content = gtk_dialog_get_content_area(GTK_DIALOG(dialog));
  gtk_container_set_border_width(GTK_CONTAINER(content), 12);
  gtk_box_set_spacing(GTK_BOX(content), 8);
  GtkWidget* heading = gtk_label_new(request.heading.c_str());
  gtk_label_set_xalign(GTK_LABEL(heading), 0.0f);
  state->bar = gtk_progress_bar_new();
  state->detail = gtk_label_new("");
  gtk_label_set_xalign(GTK_LABEL(state->detail), 0.0f);
  gtk_label_set_line_wrap(GTK_LABEL(state->detail), TRUE);
  gtk_label_set_selectable(GTK_LABEL(state->detail), TRUE);  // a failure's text can be copied
  gtk_label_set_max_width_chars(GTK_LABEL(state->detail), 60);
  gtk_box_pack_start(GTK_BOX(content), heading, FALSE, FALSE, 0);
  gtk_box_pack_start(GTK_BOX(content), state->bar, FALSE, FALSE, 0);
  gtk_box_pack_start(GTK_BOX(content), state->detail, FALSE, FALSE, 0);
  gtk_widget_show_all(content);

  // Plain labels, as in the question dialog: no mnemonics to read.
  state->cancel_button = gtk_dialog_add_button(GTK_DIALOG(dialog), "Cancel", GTK_RESPONSE_CANCEL);
  state->close_button = gtk_dialog_add_button(GTK_DIALOG(dialog), "Close", GTK_RESPONSE_CLOSE);
  gtk_widget_hide(state->close_button);
  state->pulse(true);

  g_signal_connect(dialog, "delete-event", G_CALLBACK(on_delete), nullptr);
  g_signal_connect(dialog, "response", G_CALLBACK(on_response), state);
  g_signal_connect_data(dialog, "destroy", G_CALLBACK(on_destroyed), state, free_state, GConnectFlags(0));
  gtk_window_present(GTK_WINDOW(dialog));
  return std::make_unique<GtkProgressWindow>(state);
}

}  // namespace tirvon::platform::gtk
