#include "platform/gtk/gtk_backend.hpp"

namespace tirvon::platform::gtk {

namespace {

// What an idle source holds: the loop, and whether it is still there.
struct Token {
  GtkEventLoop* loop;
  core::Liveness::Watch watch;
};

}  // namespace

GtkEventLoop::~GtkEventLoop() {
  // No post may reach wake_impl() once this part of the object is gone;
  // an idle source still pending finds the loop gone with `liveness_`.
  close_queue();
}

void GtkEventLoop::wake_impl() {
  // The queue calls this at most once until the main thread takes the
  // work, so one idle source is outstanding at a time. g_idle_add is safe
  // from any thread and wakes the main context.
  g_idle_add_full(G_PRIORITY_DEFAULT, &GtkEventLoop::on_wake, new Token{this, liveness_.watch()},
                  [](gpointer token) { delete static_cast<Token*>(token); });
}

gboolean GtkEventLoop::on_wake(gpointer token) {
  // Both on the main thread: the loop cannot go while its tasks run.
  if (const auto* held = static_cast<Token*>(token); held->watch.alive()) held->loop->run_posted_tasks();
  return G_SOURCE_REMOVE;
}

void GtkEventLoop::run_impl() { gtk_main(); }

void GtkEventLoop::stop_impl() {
  // gtk_main returns once the current dispatch is over.
  if (gtk_main_level() > 0) gtk_main_quit();
}

}  // namespace tirvon::platform::gtk
