#include "platform/gtk/gtk_backend.hpp"

namespace tirvon::platform::gtk {

using Token = std::weak_ptr<GtkEventLoop*>;

GtkEventLoop::~GtkEventLoop() {
  // No post may reach wake_impl() once this part of the object is gone;
  // an idle source still pending finds its token expired.
  close_queue();
  self_.reset();
}

void GtkEventLoop::wake_impl() {
  // The queue calls this at most once until the main thread takes the
  // work, so one idle source is outstanding at a time. g_idle_add is safe
  // from any thread and wakes the main context.
  g_idle_add_full(G_PRIORITY_DEFAULT, &GtkEventLoop::on_wake, new Token(self_),
                  [](gpointer token) { delete static_cast<Token*>(token); });
}

gboolean GtkEventLoop::on_wake(gpointer token) {
  if (const auto self = static_cast<Token*>(token)->lock()) (*self)->run_posted_tasks();
  return G_SOURCE_REMOVE;
}

void GtkEventLoop::run_impl() { gtk_main(); }

void GtkEventLoop::stop_impl() {
  // gtk_main returns once the current dispatch is over.
  if (gtk_main_level() > 0) gtk_main_quit();
}

}  // namespace tirvon::platform::gtk
