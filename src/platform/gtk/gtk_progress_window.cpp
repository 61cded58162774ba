// The progress window on GTK: a dialog transient for the owning window but
// not modal, so the pages stay usable while the work runs. It draws what
// its ProgressModel shows. Its widgets live on the main thread; the handle
// only reaches them there. The dialog owns the model and may outlive the
// handle (a failed window waits for the user's Close), or go first
// (destroyed with its owner).

#include <memory>
#include <string>

#include "core/liveness.hpp"
#include "platform/gtk/gtk_backend.hpp"
#include "platform/progress_model.hpp"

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
  explicit ProgressDialog(ProgressCancel on_cancel) : model(std::move(on_cancel)) {}

  ProgressModel model;
  // The handle's way to tell that the dialog, and this with it, has gone.
  core::Liveness liveness;
  GtkWidget* dialog = nullptr;
  GtkWidget* bar = nullptr;
  guint pulse_source = 0;  // while the bar moves
  GtkWidget* detail = nullptr;
  GtkWidget* cancel_button = nullptr;
  GtkWidget* close_button = nullptr;

  void pulse(bool moving) {
    if (moving && pulse_source == 0) {
      pulse_source = g_timeout_add(pulse_interval_ms, pulse_bar, bar);
    } else if (!moving && pulse_source != 0) {
      g_source_remove(pulse_source);
      pulse_source = 0;
    }
  }

  // Shows the model's screen; a closed one takes the dialog away.
  void draw() {
    if (!dialog) return;
    const ProgressScreen& shown = model.screen();
    if (!shown.open) {
      gtk_widget_destroy(dialog);
      return;
    }
    pulse(shown.bar == ProgressBar::Moving);
    if (shown.bar == ProgressBar::Fraction) gtk_progress_bar_set_fraction(GTK_PROGRESS_BAR(bar), shown.fraction);
    gtk_widget_set_visible(bar, shown.bar != ProgressBar::Hidden);
    gtk_label_set_text(GTK_LABEL(detail), shown.text.c_str());
    const bool cancel = shown.button == ProgressButton::Cancel || shown.button == ProgressButton::CancelDisabled;
    gtk_widget_set_visible(cancel_button, cancel);
    gtk_widget_set_sensitive(cancel_button, shown.button == ProgressButton::Cancel);
    const bool had_close = gtk_widget_get_visible(close_button);
    gtk_widget_set_visible(close_button, shown.button == ProgressButton::Close);
    gtk_window_set_deletable(GTK_WINDOW(dialog), shown.closable);
    if (!had_close && shown.button == ProgressButton::Close) gtk_widget_grab_focus(close_button);
  }
};

// The button, Escape and the window's close button alike: the model says
// what they mean in the stage the window is in.
void on_response(GtkDialog*, gint, gpointer data) {
  auto* state = static_cast<ProgressDialog*>(data);
  ProgressCancel call_off = state->model.dismiss();
  state->draw();
  if (call_off) call_off();
}

// The dialog's own handler would destroy it on the close button or Escape;
// whether it goes depends on the stage, which on_response decides.
gboolean on_delete(GtkWidget*, GdkEvent*, gpointer) { return TRUE; }

void on_destroyed(GtkWidget*, gpointer data) {
  auto* state = static_cast<ProgressDialog*>(data);
  state->pulse(false);
  state->model.gone();
  state->dialog = nullptr;
}

void free_state(gpointer data, GClosure*) { delete static_cast<ProgressDialog*>(data); }

class GtkProgressWindow final : public ProgressWindow {
 public:
  explicit GtkProgressWindow(ProgressDialog* state) : state_(state), watch_(state->liveness.watch()) {}

  ~GtkProgressWindow() override {
    if (ProgressDialog* state = reached(); state && state->model.release()) state->draw();
  }

  void update(std::optional<double> fraction, const std::string& detail) override {
    if (ProgressDialog* state = reached(); state && state->model.update(fraction, detail)) state->draw();
  }

  void set_stage(ProgressStage stage, const std::string& text) override {
    if (ProgressDialog* state = reached(); state && state->model.set_stage(stage, text)) state->draw();
  }

  void close() override {
    if (ProgressDialog* state = reached(); state && state->model.close()) state->draw();
  }

 private:
  // The state goes with the dialog; the handle then reaches nothing. Both
  // live on the main thread, where the handle is called.
  [[nodiscard]] ProgressDialog* reached() const { return watch_.alive() ? state_ : nullptr; }

  ProgressDialog* state_;  // owned by the dialog
  core::Liveness::Watch watch_;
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

  auto* state = new ProgressDialog(std::move(on_cancel));
  state->dialog = dialog;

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
  state->cancel_button =
      gtk_dialog_add_button(GTK_DIALOG(dialog), progress_text::cancel_button().c_str(), GTK_RESPONSE_CANCEL);
  state->close_button =
      gtk_dialog_add_button(GTK_DIALOG(dialog), progress_text::close_button().c_str(), GTK_RESPONSE_CLOSE);
  gtk_widget_hide(state->close_button);
  state->draw();

  g_signal_connect(dialog, "delete-event", G_CALLBACK(on_delete), nullptr);
  g_signal_connect(dialog, "response", G_CALLBACK(on_response), state);
  g_signal_connect_data(dialog, "destroy", G_CALLBACK(on_destroyed), state, free_state, GConnectFlags(0));
  gtk_window_present(GTK_WINDOW(dialog));
  return std::make_unique<GtkProgressWindow>(state);
}

}  // namespace tirvon::platform::gtk
