/*
 * Implements the native window on a GTK 3 top-level window. Callers work in physical pixels while
 * GTK works in logical units, so sizes and positions are multiplied by the integer scale factor on
 * the way out and divided by it on the way in. GTK's signals arrive in static handlers that get
 * the object as their data and pass events on through dispatch. The first show is put off to an
 * idle callback, and a few flags shared by showing, hiding and maximising track it. The widget may
 * be destroyed before this object, which gone_ records, while an own reference keeps the pointer
 * valid.
 */
#include <cmath>
#include <string>

#include "platform/event_loop.hpp"
#include "platform/gtk/gtk_backend.hpp"

namespace tirvon::platform::gtk {
namespace {

// None has no edge of its own in GDK and shares the bottom right corner's result, so callers
// should pass a real edge.
GdkWindowEdge gdk_edge(ResizeEdge edge) {
  switch (edge) {
    case ResizeEdge::Left: return GDK_WINDOW_EDGE_WEST;
    case ResizeEdge::Right: return GDK_WINDOW_EDGE_EAST;
    case ResizeEdge::Top: return GDK_WINDOW_EDGE_NORTH;
    case ResizeEdge::Bottom: return GDK_WINDOW_EDGE_SOUTH;
    case ResizeEdge::TopLeft: return GDK_WINDOW_EDGE_NORTH_WEST;
    case ResizeEdge::TopRight: return GDK_WINDOW_EDGE_NORTH_EAST;
    case ResizeEdge::BottomLeft: return GDK_WINDOW_EDGE_SOUTH_WEST;
    case ResizeEdge::BottomRight:
    case ResizeEdge::None: break;
  }
  return GDK_WINDOW_EDGE_SOUTH_EAST;
}

// The names are those of CSS cursors, which GDK looks up in the cursor theme. None gives the
// ordinary pointer.
const char* cursor_name(ResizeEdge edge) {
  switch (edge) {
    case ResizeEdge::Left: return "w-resize";
    case ResizeEdge::Right: return "e-resize";
    case ResizeEdge::Top: return "n-resize";
    case ResizeEdge::Bottom: return "s-resize";
    case ResizeEdge::TopLeft: return "nw-resize";
    case ResizeEdge::TopRight: return "ne-resize";
    case ResizeEdge::BottomLeft: return "sw-resize";
    case ResizeEdge::BottomRight: return "se-resize";
    case ResizeEdge::None: break;
  }
  return "default";
}

// Turns GDK's logical geometry into physical pixels. A monitor at (1920, 0) with 1920x1080 logical
// units and scale 2 becomes position (3840, 0) and size 3840x2160. Negative sizes are clamped to 0
// before the cast to unsigned, where they would turn into huge values. The model can be null, and
// then the name is left empty.
Monitor monitor_of(GdkMonitor* monitor) {
  GdkRectangle area{};
  gdk_monitor_get_geometry(monitor, &area);
  const int scale = std::max(1, gdk_monitor_get_scale_factor(monitor));
  const char* model = gdk_monitor_get_model(monitor);
  return Monitor{model ? std::optional<std::string>(model) : std::nullopt,
                 PhysicalRect{{area.x * scale, area.y * scale},
                              {static_cast<std::uint32_t>(std::max(0, area.width) * scale),
                               static_cast<std::uint32_t>(std::max(0, area.height) * scale)}},
                 static_cast<double>(scale)};
}

}  // namespace

// Sets the window up without showing it; showing goes through show_impl or maximize_impl.
GtkNativeWindow::GtkNativeWindow(EventLoop& loop, NativeWindowHandler& handler, const NativeWindowConfig& config)
    : NativeWindow(loop, handler, config.style), widget_(gtk_window_new(GTK_WINDOW_TOPLEVEL)) {
  // Our own reference keeps the object valid until we let go, even after
  // GTK has destroyed the window.
  g_object_ref(widget_);
  GtkWindow* window = gtk_window();
  gtk_window_set_title(window, config.title.c_str());
  gtk_window_set_resizable(window, config.style.resizable);
  gtk_window_set_decorated(window, config.style.decorated);
  gtk_window_set_deletable(window, config.style.closable);
  gtk_window_set_keep_above(window, config.style.always_on_top);
  gtk_window_set_skip_taskbar_hint(window, !config.style.on_taskbar);
  if (config.style.fullscreen) gtk_window_fullscreen(window);
  if (config.style.transparent) {
    // The visual has to be chosen before the window is realized. A screen without an alpha channel
    // has none to offer, and the window then keeps its default one.
    if (GdkVisual* visual = gdk_screen_get_rgba_visual(gtk_widget_get_screen(widget_))) {
      gtk_widget_set_visual(widget_, visual);
    }
    gtk_widget_set_app_paintable(widget_, TRUE);
  }
  // The toolkit's own sizing would otherwise fit the window to its content.
  gtk_window_set_default_size(window, 1, 1);
  // Scale and theme are stored directly here, as the starting state; later changes arrive as
  // events from the signal handlers.
  store_scale_factor(gtk_widget_get_scale_factor(widget_));
  store_system_theme(desktop_theme());

  g_signal_connect(widget_, "delete-event", G_CALLBACK(&GtkNativeWindow::on_delete), this);
  g_signal_connect(widget_, "destroy", G_CALLBACK(&GtkNativeWindow::on_destroy), this);
  g_signal_connect(widget_, "configure-event", G_CALLBACK(&GtkNativeWindow::on_configure), this);
  g_signal_connect(widget_, "focus-in-event", G_CALLBACK(&GtkNativeWindow::on_focus_in), this);
  g_signal_connect(widget_, "focus-out-event", G_CALLBACK(&GtkNativeWindow::on_focus_out), this);
  g_signal_connect(widget_, "notify::scale-factor", G_CALLBACK(&GtkNativeWindow::on_scale_factor), this);
  // The settings object belongs to the screen and outlives this window, so the handler ids are
  // kept for the destructor to disconnect. Both properties are watched because a dark look can
  // come from the preference or from the theme's name.
  if (GtkSettings* settings = gtk_settings_get_default()) {
    for (const char* property : {"notify::gtk-application-prefer-dark-theme", "notify::gtk-theme-name"}) {
      settings_handlers_.push_back(
          g_signal_connect(settings, property, G_CALLBACK(&GtkNativeWindow::on_system_theme), this));
    }
  }
}

GtkNativeWindow::~GtkNativeWindow() {
  // Teardown order: stop reporting, let go of the settings object, then
  // the window itself.
  detach();
  // The idle source holds a bare pointer to this object and would otherwise run on freed memory.
  if (first_show_source_ != 0) g_source_remove(first_show_source_);
  if (GtkSettings* settings = gtk_settings_get_default()) {
    for (const gulong id : settings_handlers_) g_signal_handler_disconnect(settings, id);
  }
  // Disconnected before the destroy below, so that on_destroy does not run on an object already
  // being torn down.
  g_signal_handlers_disconnect_by_data(widget_, this);
  // A window that GTK has already destroyed is not destroyed a second time; only the reference
  // taken in the constructor is left to drop.
  if (!gone_) gtk_widget_destroy(widget_);
  g_object_unref(widget_);
}

int GtkNativeWindow::gtk_scale() const { return std::max(1, gtk_widget_get_scale_factor(widget_)); }

// Rounds to the nearest logical unit, halves away from zero, so an odd size at scale 2 does not
// survive the round trip: 801 gives 400.5, then 401, and reads back as 802.
int GtkNativeWindow::to_gtk(std::int64_t physical) const {
  return static_cast<int>(std::llround(static_cast<double>(physical) / gtk_scale()));
}

// Returning TRUE keeps GTK from destroying the window, which is its default answer to a close
// request.
gboolean GtkNativeWindow::on_delete(GtkWidget*, GdkEvent*, gpointer self) {
  // The window model decides whether and when the window goes.
  static_cast<GtkNativeWindow*>(self)->dispatch(native_event::CloseRequested{});
  return TRUE;
}

// The flag is set before the event goes out, so that whatever the event sets off already finds the
// window marked as gone.
void GtkNativeWindow::on_destroy(GtkWidget*, gpointer self) {
  auto* window = static_cast<GtkNativeWindow*>(self);
  window->gone_ = true;
  window->dispatch(native_event::Destroyed{});
}

// GTK sends one signal for moves and resizes alike; comparing with the last values splits it into
// the events that apply. At scale 2 an event of 800x600 counts as 1600x1200.
gboolean GtkNativeWindow::on_configure(GtkWidget*, GdkEventConfigure* event, gpointer self) {
  auto* window = static_cast<GtkNativeWindow*>(self);
  const int scale = window->gtk_scale();
  const PhysicalSize size{static_cast<std::uint32_t>(std::max(0, event->width) * scale),
                          static_cast<std::uint32_t>(std::max(0, event->height) * scale)};
  int x = 0;
  int y = 0;
  // The position is asked of the window instead of taken from the event, so it agrees with what
  // outer_position_impl reports.
  gtk_window_get_position(window->gtk_window(), &x, &y);
  const PhysicalPosition position{x * scale, y * scale};
  // The first configure reports both position and size, even where they happen to equal the
  // initial values of the fields.
  const bool first = !window->configured_;
  window->configured_ = true;
  if (first || position != window->last_position_) {
    // Stored before dispatching, so a configure that arrives while the event is being handled is
    // compared with the new value. The size below follows the same order.
    window->last_position_ = position;
    window->dispatch(native_event::Moved{position});
  }
  if (first || size != window->last_size_) {
    window->last_size_ = size;
    window->dispatch(native_event::Resized{size});
  }
  // FALSE lets GTK go on with its own handling of the event, which its layout depends on.
  return FALSE;
}

gboolean GtkNativeWindow::on_focus_in(GtkWidget*, GdkEvent*, gpointer self) {
  static_cast<GtkNativeWindow*>(self)->dispatch(native_event::Focused{true});
  return FALSE;
}

gboolean GtkNativeWindow::on_focus_out(GtkWidget*, GdkEvent*, gpointer self) {
  static_cast<GtkNativeWindow*>(self)->dispatch(native_event::Focused{false});
  return FALSE;
}

// A notification that leaves the scale as it was is dropped. No suggested size goes along with the
// event.
void GtkNativeWindow::on_scale_factor(GObject*, GParamSpec*, gpointer self) {
  auto* window = static_cast<GtkNativeWindow*>(self);
  const double scale = window->gtk_scale();
  if (scale != window->scale_factor()) window->dispatch(native_event::ScaleChanged{scale, std::nullopt});
}

// Runs for either of the two watched settings and reads the theme afresh, so the event may repeat
// a theme that has not changed.
void GtkNativeWindow::on_system_theme(GObject*, GParamSpec*, gpointer self) {
  static_cast<GtkNativeWindow*>(self)->dispatch(native_event::ThemeChanged{desktop_theme()});
}

PhysicalSize GtkNativeWindow::inner_size_impl() const {
  int width = 0;
  int height = 0;
  gtk_window_get_size(gtk_window(), &width, &height);
  const int scale = gtk_scale();
  return {static_cast<std::uint32_t>(std::max(0, width) * scale),
          static_cast<std::uint32_t>(std::max(0, height) * scale)};
}

PhysicalPosition GtkNativeWindow::outer_position_impl() const {
  int x = 0;
  int y = 0;
  gtk_window_get_position(gtk_window(), &x, &y);
  return {x * gtk_scale(), y * gtk_scale()};
}

// Gives the monitor's area in physical pixels, or nothing if GDK finds no monitor.
std::optional<PhysicalRect> GtkNativeWindow::current_monitor_impl() const {
  GdkDisplay* display = gtk_widget_get_display(widget_);
  GdkMonitor* monitor = nullptr;
  if (GdkWindow* gdk_window = gtk_widget_get_window(widget_)) {
    monitor = gdk_display_get_monitor_at_window(display, gdk_window);
  } else {
    // Before it is realized the window has no GdkWindow to look up, so its position decides. That
    // position comes back scaled, and to_gtk undoes this exactly: 150 at scale 2 becomes 300 and
    // then 150 again.
    const auto position = outer_position_impl();
    monitor = gdk_display_get_monitor_at_point(display, to_gtk(position.x), to_gtk(position.y));
  }
  if (!monitor) return std::nullopt;
  return monitor_of(monitor).area;
}

bool GtkNativeWindow::is_maximized_impl() const { return gtk_window_is_maximized(gtk_window()); }

bool GtkNativeWindow::is_fullscreen_impl() const {
  // The window manager's word, whoever asked for it: the setting at start, F11.
  GdkWindow* shown = gtk_widget_get_window(widget_);
  return shown && (gdk_window_get_state(shown) & GDK_WINDOW_STATE_FULLSCREEN) != 0;
}

// Includes the frame the window manager draws. Before the window is realized there is no frame to
// measure, and the inner size stands in.
PhysicalSize GtkNativeWindow::outer_size_impl() const {
  GdkWindow* gdk_window = gtk_widget_get_window(widget_);
  if (!gdk_window) return inner_size_impl();
  GdkRectangle frame{};
  gdk_window_get_frame_extents(gdk_window, &frame);
  const int scale = gtk_scale();
  return {static_cast<std::uint32_t>(std::max(0, frame.width) * scale),
          static_cast<std::uint32_t>(std::max(0, frame.height) * scale)};
}

// The origin of the GDK window in root coordinates, without the window manager's frame. Until the
// window is realized the outer position is used instead.
PhysicalPosition GtkNativeWindow::inner_position_impl() const {
  GdkWindow* gdk_window = gtk_widget_get_window(widget_);
  if (!gdk_window) return outer_position_impl();
  int x = 0;
  int y = 0;
  gdk_window_get_origin(gdk_window, &x, &y);
  return {x * gtk_scale(), y * gtk_scale()};
}

// A window not yet realized has no state to ask and counts as not minimized.
bool GtkNativeWindow::is_minimized_impl() const {
  GdkWindow* gdk_window = gtk_widget_get_window(widget_);
  return gdk_window && (gdk_window_get_state(gdk_window) & GDK_WINDOW_STATE_ICONIFIED) != 0;
}

bool GtkNativeWindow::is_focused_impl() const { return gtk_window_is_active(gtk_window()); }

// A show that still waits for the loop counts as visible already, so a caller that has just asked
// for it gets the answer it expects.
bool GtkNativeWindow::is_visible_impl() const { return show_waiting_ || gtk_widget_get_visible(widget_); }

std::string GtkNativeWindow::title_impl() const {
  const char* title = gtk_window_get_title(gtk_window());
  return title ? title : "";
}

std::vector<Monitor> GtkNativeWindow::available_monitors_impl() const {
  GdkDisplay* display = gtk_widget_get_display(widget_);
  std::vector<Monitor> monitors;
  const int count = gdk_display_get_n_monitors(display);
  for (int i = 0; i < count; ++i) {
    if (GdkMonitor* monitor = gdk_display_get_monitor(display, i)) monitors.push_back(monitor_of(monitor));
  }
  return monitors;
}

// A display need not name a primary monitor; the result is then empty, and no other monitor is put
// in its place.
std::optional<Monitor> GtkNativeWindow::primary_monitor_impl() const {
  GdkMonitor* monitor = gdk_display_get_primary_monitor(gtk_widget_get_display(widget_));
  if (!monitor) return std::nullopt;
  return monitor_of(monitor);
}

// A string_view need not end in a null character, which GTK's C string requires, hence the copy.
void GtkNativeWindow::set_title_impl(std::string_view title) {
  gtk_window_set_title(gtk_window(), std::string(title).c_str());
}

// The image must be tightly packed RGBA with 8 bits per channel: the row length passed is width
// times 4, so 128 bytes for an icon 32 pixels wide.
std::expected<void, PlatformError> GtkNativeWindow::set_icon_impl(const core::RgbaImage& icon) {
  // g_bytes_new copies the pixels, so the caller's image may go once this returns. The pixbuf
  // keeps its own reference to the bytes, which is why ours can be dropped right after.
  GBytes* bytes = g_bytes_new(icon.rgba.data(), icon.rgba.size());
  GdkPixbuf* pixbuf = gdk_pixbuf_new_from_bytes(bytes, GDK_COLORSPACE_RGB, TRUE, 8, static_cast<int>(icon.width),
                                                static_cast<int>(icon.height), static_cast<int>(icon.width) * 4);
  g_bytes_unref(bytes);
  if (!pixbuf) return std::unexpected(PlatformError{PlatformErrorKind::InvalidIcon, "the icon has no usable pixels"});
  gtk_window_set_icon(gtk_window(), pixbuf);
  g_object_unref(pixbuf);
  return {};
}

// Hands GTK both limits at once, as each call replaces the hints of the one before. The mask says
// which fields count: with only a minimum set, the zero maximum in the struct is ignored. With
// neither, a null geometry and an empty mask lift the earlier limits.
void GtkNativeWindow::apply_size_limits_impl() {
  GdkGeometry geometry{};
  int hints = 0;
  if (const auto& min = min_inner_size()) {
    geometry.min_width = to_gtk(min->width);
    geometry.min_height = to_gtk(min->height);
    hints |= GDK_HINT_MIN_SIZE;
  }
  if (const auto& max = max_inner_size()) {
    geometry.max_width = to_gtk(max->width);
    geometry.max_height = to_gtk(max->height);
    hints |= GDK_HINT_MAX_SIZE;
  }
  gtk_window_set_geometry_hints(gtk_window(), nullptr, hints != 0 ? &geometry : nullptr,
                                static_cast<GdkWindowHints>(hints));
}

// GTK accepts only sizes above zero, so a size of 0, or one that rounds down to 0, becomes 1.
void GtkNativeWindow::set_inner_size_impl(PhysicalSize size) {
  gtk_window_resize(gtk_window(), std::max(1, to_gtk(size.width)), std::max(1, to_gtk(size.height)));
}

void GtkNativeWindow::set_outer_position_impl(PhysicalPosition position) {
  gtk_window_move(gtk_window(), to_gtk(position.x), to_gtk(position.y));
}

void GtkNativeWindow::maximize_impl() {
  gtk_window_maximize(gtk_window());
  // As with the system this mirrors, maximising a hidden window shows it.
  if (!shown_before_) {
    // The maximised state is already requested above and takes effect when the window is mapped,
    // so the first show can still wait its turn.
    wait_for_first_show();
    return;
  }
  gtk_widget_show(widget_);
}

void GtkNativeWindow::unmaximize_impl() { gtk_window_unmaximize(gtk_window()); }

void GtkNativeWindow::minimize_impl() { gtk_window_iconify(gtk_window()); }

void GtkNativeWindow::unminimize_impl() { gtk_window_deiconify(gtk_window()); }

// Also withdraws a first show that is still waiting; otherwise the idle callback would bring the
// window back after the hide. As shown_before_ stays unset in that case, the next show is put off
// again.
void GtkNativeWindow::hide_impl() {
  if (first_show_source_ != 0) g_source_remove(first_show_source_);
  first_show_source_ = 0;
  show_waiting_ = false;
  gtk_widget_hide(widget_);
}

// Can be called repeatedly before the first show: a show followed by a maximise shares one idle
// source.
void GtkNativeWindow::wait_for_first_show() {
  show_waiting_ = true;
  // Nothing else runs before the loop's next turn: by then the web view made
  // with the window has navigated, or the window has none.
  if (first_show_source_ == 0) first_show_source_ = g_idle_add_full(G_PRIORITY_HIGH, &on_first_show, this, nullptr);
}

gboolean GtkNativeWindow::on_first_show(gpointer self) {
  auto* window = static_cast<GtkNativeWindow*>(self);
  // Cleared first because this source is the one running: show_if_waiting would otherwise remove
  // it by its id, and G_SOURCE_REMOVE then ends it anyway.
  window->first_show_source_ = 0;
  window->show_if_waiting();
  return G_SOURCE_REMOVE;
}

// Carries out the postponed first show, at most once for each wait. It may run ahead of the idle
// callback, which it then removes.
void GtkNativeWindow::show_if_waiting() {
  if (!show_waiting_) return;
  if (first_show_source_ != 0) g_source_remove(first_show_source_);
  first_show_source_ = 0;
  // The state is settled before GTK is called, so anything that showing sets off sees the wait as
  // over.
  show_waiting_ = false;
  shown_before_ = true;
  // The window may have been destroyed while the show was waiting; the wait still ends, but the
  // dead widget is left alone.
  if (gone_) return;
  gtk_window_set_focus_on_map(gtk_window(), focus_on_first_map_);
  gtk_widget_show(widget_);
  if (present_on_first_show_) gtk_window_present(gtk_window());
}

// In GTK's logical units and relative to the root window, unlike the physical positions elsewhere,
// because the drag calls below take them that way.
std::pair<int, int> GtkNativeWindow::pointer_root_position() const {
  GdkDisplay* display = gtk_widget_get_display(widget_);
  GdkDevice* pointer = gdk_seat_get_pointer(gdk_display_get_default_seat(display));
  int root_x = 0;
  int root_y = 0;
  gdk_device_get_position(pointer, nullptr, &root_x, &root_y);
  return {root_x, root_y};
}

std::expected<void, PlatformError> GtkNativeWindow::start_dragging_impl() {
  // GTK ignores a move it cannot start without saying so.
  if (!gtk_widget_get_realized(widget_)) {
    return std::unexpected(
        PlatformError{PlatformErrorKind::WindowCommand, "cannot start dragging: the window is not realized"});
  }
  // Checked before pointer_root_position, which reads the pointer's place without asking whether
  // there is one.
  if (!gdk_seat_get_pointer(gdk_display_get_default_seat(gtk_widget_get_display(widget_)))) {
    return std::unexpected(
        PlatformError{PlatformErrorKind::WindowCommand, "cannot start dragging: the display has no pointer"});
  }
  const auto [root_x, root_y] = pointer_root_position();
  gtk_window_begin_move_drag(gtk_window(), 1, root_x, root_y, GDK_CURRENT_TIME);
  return {};
}

// The first show only notes whether to activate and leaves the rest to show_if_waiting; later
// shows act at once. Repeated calls before the first show keep the last wish.
void GtkNativeWindow::show_impl(bool activate) {
  if (!shown_before_) {
    focus_on_first_map_ = activate;
    present_on_first_show_ = activate;
    wait_for_first_show();
    return;
  }
  // Has to precede the show, since it is consulted when the window is mapped. Presenting
  // afterwards also raises a window that was visible all along.
  gtk_window_set_focus_on_map(gtk_window(), activate);
  gtk_widget_show(widget_);
  if (activate) gtk_window_present(gtk_window());
}

void GtkNativeWindow::set_closable_impl(bool closable) { gtk_window_set_deletable(gtk_window(), closable); }

// The setting is shared by the whole process, so it changes GTK's look for all its windows. As the
// constructor listens to the same property, a change also comes back through on_system_theme.
void GtkNativeWindow::set_theme_impl(std::optional<Theme> theme) {
  // With no theme GTK already follows the desktop's choice.
  if (!theme) return;
  if (GtkSettings* settings = gtk_settings_get_default()) {
    g_object_set(settings, "gtk-application-prefer-dark-theme", *theme == Theme::Dark, nullptr);
  }
}

void GtkNativeWindow::set_taskbar_visible_impl(bool visible) {
  gtk_window_set_skip_taskbar_hint(gtk_window(), !visible);
}

void GtkNativeWindow::set_capture_protected_impl(bool) {
  // X11 has no way for a window to keep itself out of screen captures.
}

// Needs a realized window, as the cursor belongs to the GdkWindow. If the theme lacks the name the
// cursor is null, and GDK then uses the parent window's. The window holds its own reference, so
// ours is released.
void GtkNativeWindow::set_resize_cursor_impl(ResizeEdge edge) {
  GdkWindow* gdk_window = gtk_widget_get_window(widget_);
  if (!gdk_window) return;
  GdkCursor* cursor = gdk_cursor_new_from_name(gtk_widget_get_display(widget_), cursor_name(edge));
  gdk_window_set_cursor(gdk_window, cursor);
  if (cursor) g_object_unref(cursor);
}

void GtkNativeWindow::begin_resize_drag_impl(ResizeEdge edge) {
  const auto [root_x, root_y] = pointer_root_position();
  gtk_window_begin_resize_drag(gtk_window(), gdk_edge(edge), 1, root_x, root_y, GDK_CURRENT_TIME);
}

// Relative to the window's own origin and in physical pixels; it can be negative or beyond the
// size when the pointer is outside. Empty until the window is realized.
std::optional<PhysicalPosition> GtkNativeWindow::cursor_position_impl() const {
  GdkWindow* gdk_window = gtk_widget_get_window(widget_);
  if (!gdk_window) return std::nullopt;
  GdkDevice* pointer = gdk_seat_get_pointer(gdk_display_get_default_seat(gtk_widget_get_display(widget_)));
  int x = 0;
  int y = 0;
  gdk_window_get_device_position(gdk_window, pointer, &x, &y, nullptr);
  return PhysicalPosition{x * gtk_scale(), y * gtk_scale()};
}

void GtkNativeWindow::destroy_impl() {
  // The destroy signal reports it, synchronously, from inside this call.
  gtk_widget_destroy(widget_);
}

void GtkNativeWindow::present_impl(std::string_view activation_token) {
  // The token of the start that handed over: given to the window, it ends
  // that start's startup notification, and its "_TIME<n>" part is the
  // moment of the user's request, which lets the window manager hand the
  // focus over instead of only marking the window as wanting attention.
  guint32 time = GDK_CURRENT_TIME;
  if (!activation_token.empty()) {
    const std::string token(activation_token);
    // The last "_TIME" counts, since the text before it is free-form. For "abc_TIME12345" the
    // match is at 3, and the digits start at 3 + 5 = 8, giving 12345.
    if (const auto at = token.rfind("_TIME"); at != std::string::npos) {
      const std::string digits = token.substr(at + 5);
      // Only plain digits pass, and at most 10 of them, which is as many as a 32-bit time can
      // have. That also keeps std::stoull from throwing on text that is empty, not a number or too
      // long. Anything else leaves GDK_CURRENT_TIME in place.
      if (!digits.empty() && digits.find_first_not_of("0123456789") == std::string::npos && digits.size() <= 10) {
        time = static_cast<guint32>(std::stoull(digits));
      }
    }
    if (gtk_widget_get_realized(widget_)) gtk_window_set_startup_id(gtk_window(), token.c_str());
  }
  gtk_widget_show(widget_);
  gtk_window_present_with_time(gtk_window(), time);
}

}  // namespace tirvon::platform::gtk
