#pragma once
// Looks at and acts on windows of the test's X display the way a user and
// a window manager would see them: by their properties and through
// requests to the window manager.

#include <X11/Xlib.h>
#include <sys/types.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tirvon::e2e {

class X11Probe {
 public:
  // Opens $DISPLAY; null when there is none.
  static std::unique_ptr<X11Probe> open();
  ~X11Probe();

  // The client window of process `pid` whose title is `title`.
  [[nodiscard]] std::optional<Window> find_window(pid_t pid, const std::string& title);
  [[nodiscard]] std::string title(Window window);
  // The names of the atoms in _NET_WM_STATE.
  [[nodiscard]] std::vector<std::string> state(Window window);
  [[nodiscard]] bool is_maximized(Window window);
  // The minimum size the window asks the window manager to keep.
  [[nodiscard]] std::optional<std::pair<int, int>> min_size(Window window);
  // The client area's size.
  [[nodiscard]] std::pair<int, int> size(Window window);
  [[nodiscard]] std::pair<int, int> screen_size();
  [[nodiscard]] bool has_window_manager();

  void request_unmaximize(Window window);
  // As a user dragging the frame would: through the window manager.
  void request_resize(Window window, int width, int height);
  // As the close button would: the window manager asks the window to close.
  void request_close(Window window);
  void move_pointer(Window window, int x, int y);

  // As a user at the keyboard and mouse, through the XTest extension:
  // the keys go to whichever window has the focus.
  // Presses the keys in order and releases them in reverse, as a chord.
  void press_keys(const std::vector<KeySym>& chord);
  // Types plain ASCII text key by key.
  void type_text(const std::string& text);
  // A left click at a point of the window's client area.
  void click(Window window, int x, int y);
  // Asks the window manager to give the window the focus, as a click on
  // its frame would.
  void activate(Window window);
  // Asks again until the window manager says the window has the focus;
  // false if it never does within `timeout`.
  [[nodiscard]] bool bring_to_front(Window window, std::chrono::milliseconds timeout);
  // The window the window manager says has the focus.
  [[nodiscard]] std::optional<Window> active_window();
  [[nodiscard]] std::optional<Window> transient_for(Window window);
  [[nodiscard]] bool is_viewable(Window window);
  // The icons the window offers (_NET_WM_ICON: width, height and the
  // pixels of each); empty without any.
  [[nodiscard]] std::vector<unsigned long> icons(Window window);
  // The X server's clock now, as a launcher puts it into a startup id.
  [[nodiscard]] Time server_time();

 private:
  explicit X11Probe(Display* display) : display_(display) {}
  Atom atom(const char* name);
  void send_to_root(Window window, Atom type, long a, long b, long c, long d, long e = 0);
  std::optional<Window> search(Window parent, pid_t pid, const std::string& title);

  Display* display_;
};

}  // namespace tirvon::e2e
