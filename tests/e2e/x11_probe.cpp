/*
 * Finds, inspects and drives windows over one X display connection, which the probe owns from
 * `open` until its destructor. Queries read window properties and attributes, mostly through the
 * `property` template, and turn a missing property into an empty or absent result. Requests to the
 * window manager go through `send_to_root` and return without waiting for an effect, so a caller
 * has to look again, as `bring_to_front` does. Keyboard and button input is injected through XTest
 * instead, and lands wherever the focus or pointer is.
 */
#include "x11_probe.hpp"

#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <thread>

#include "child_process.hpp"

namespace tirvon::e2e {
namespace {

// The property's items, or nothing when it is absent.
template <typename Item>
std::vector<Item> property(Display* display, Window window, Atom name, Atom type, long longest = 1024) {
  Atom actual_type = None;
  int actual_format = 0;
  unsigned long count = 0;
  unsigned long remaining = 0;
  unsigned char* data = nullptr;
  std::vector<Item> items;
  // `longest` counts 32-bit units, not items: the default 1024 reads at most 4096 bytes, so 4096
  // characters of a title but 1024 atoms. Anything beyond that is cut off, as `remaining` is not
  // looked at.
  if (XGetWindowProperty(display, window, name, 0, longest, False, type, &actual_type, &actual_format, &count,
                         &remaining, &data) == Success &&
      data != nullptr) {
    // The call also succeeds when the property has another type; it then reports that type and
    // hands over no items.
    if (actual_type == type) {
      if (actual_format == 32) {
        // Xlib delivers format 32 items as C longs, even where a long has 64 bits, so stepping
        // through them as 32-bit integers would misread the array.
        const auto* values = reinterpret_cast<const long*>(data);
        for (unsigned long i = 0; i < count; ++i) items.push_back(static_cast<Item>(values[i]));
      } else if (actual_format == 8) {
        const auto* values = reinterpret_cast<const unsigned char*>(data);
        for (unsigned long i = 0; i < count; ++i) items.push_back(static_cast<Item>(values[i]));
      }
    }
    XFree(data);
  }
  return items;
}

// A window may close while the probe walks the tree (a dialog answered a
// moment ago); a request about it then fails with BadWindow, which means
// only that it is gone. Xlib's own handler would end the test process.
int ignore_vanished_windows(Display* display, XErrorEvent* error) {
  // Returning lets the failed Xlib call come back to its caller with a failure status, which the
  // queries here turn into an empty result.
  if (error->error_code == BadWindow) return 0;
  char text[256] = {};
  XGetErrorText(display, error->error_code, text, sizeof text);
  std::fprintf(stderr, "X error: %s (request %d)\n", text, error->request_code);
  std::abort();
}

}  // namespace

std::unique_ptr<X11Probe> X11Probe::open() {
  Display* display = XOpenDisplay(nullptr);
  if (!display) return nullptr;
  // The handler applies to the whole process, not just to this connection.
  XSetErrorHandler(ignore_vanished_windows);
  return std::unique_ptr<X11Probe>(new X11Probe(display));
}

X11Probe::~X11Probe() { XCloseDisplay(display_); }

Atom X11Probe::atom(const char* name) { return XInternAtom(display_, name, False); }

std::string X11Probe::title(Window window) {
  const auto bytes = property<char>(display_, window, atom("_NET_WM_NAME"), atom("UTF8_STRING"));
  return std::string(bytes.begin(), bytes.end());
}

// Walks the tree depth first, testing each child before its descendants; `parent` itself is not
// tested. The recursion matters because a window manager may put a client window inside a frame
// window of its own, so clients need not be direct children of the root.
std::optional<Window> X11Probe::search(Window parent, pid_t pid, const std::string& wanted) {
  Window root = 0;
  Window parent_of = 0;
  Window* children = nullptr;
  unsigned int count = 0;
  if (!XQueryTree(display_, parent, &root, &parent_of, &children, &count)) return std::nullopt;
  std::optional<Window> found;
  for (unsigned int i = 0; i < count && !found; ++i) {
    const auto pids = property<long>(display_, children[i], atom("_NET_WM_PID"), XA_CARDINAL);
    // The title is fetched only once the process id matches, which saves a request for each window
    // of other programs.
    if (!pids.empty() && pids[0] == pid && title(children[i]) == wanted) {
      found = children[i];
    } else {
      found = search(children[i], pid, wanted);
    }
  }
  if (children) XFree(children);
  return found;
}

std::optional<Window> X11Probe::find_window(pid_t pid, const std::string& wanted) {
  XSync(display_, False);
  return search(DefaultRootWindow(display_), pid, wanted);
}

std::vector<std::string> X11Probe::state(Window window) {
  // Waits until the server has handled everything sent so far; False keeps events already queued.
  XSync(display_, False);
  std::vector<std::string> names;
  for (const Atom value : property<Atom>(display_, window, atom("_NET_WM_STATE"), XA_ATOM)) {
    if (char* name = XGetAtomName(display_, value)) {
      names.emplace_back(name);
      XFree(name);
    }
  }
  return names;
}

bool X11Probe::is_maximized(Window window) {
  const auto names = state(window);
  auto has = [&](const char* wanted) {
    for (const auto& name : names) {
      if (name == wanted) return true;
    }
    return false;
  };
  // Both axes must be set: a window stretched only vertically does not count as maximized.
  return has("_NET_WM_STATE_MAXIMIZED_VERT") && has("_NET_WM_STATE_MAXIMIZED_HORZ");
}

std::optional<std::pair<int, int>> X11Probe::min_size(Window window) {
  XSizeHints hints{};
  long supplied = 0;
  // The minimum fields mean something only when the PMinSize flag is set, so hints without it
  // count as no minimum.
  if (!XGetWMNormalHints(display_, window, &hints, &supplied) || !(hints.flags & PMinSize)) return std::nullopt;
  return std::pair{hints.min_width, hints.min_height};
}

std::pair<int, int> X11Probe::size(Window window) {
  XSync(display_, False);
  // Zeroed first because the result of the request is not checked: a window that has vanished
  // gives 0 by 0.
  XWindowAttributes attributes{};
  XGetWindowAttributes(display_, window, &attributes);
  return {attributes.width, attributes.height};
}

std::pair<int, int> X11Probe::screen_size() {
  return {DisplayWidth(display_, DefaultScreen(display_)), DisplayHeight(display_, DefaultScreen(display_))};
}

bool X11Probe::has_window_manager() {
  return !property<Window>(display_, DefaultRootWindow(display_), atom("_NET_SUPPORTING_WM_CHECK"), XA_WINDOW).empty();
}

// `window` is the window the message is about, while the event itself is delivered to the root.
// The five longs are the message's data, and their meaning depends on `type`.
void X11Probe::send_to_root(Window window, Atom type, long a, long b, long c, long d, long e) {
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.window = window;
  event.xclient.message_type = type;
  event.xclient.format = 32;
  event.xclient.data.l[0] = a;
  event.xclient.data.l[1] = b;
  event.xclient.data.l[2] = c;
  event.xclient.data.l[3] = d;
  event.xclient.data.l[4] = e;
  // The substructure masks route the event to the client that selected them on the root, which is
  // the window manager.
  XSendEvent(display_, DefaultRootWindow(display_), False, SubstructureRedirectMask | SubstructureNotifyMask, &event);
  XFlush(display_);
}

void X11Probe::request_unmaximize(Window window) {
  constexpr long remove = 0;
  constexpr long from_user = 2;
  // One message carries both atoms, so the two axes are dropped together.
  send_to_root(window, atom("_NET_WM_STATE"), remove, static_cast<long>(atom("_NET_WM_STATE_MAXIMIZED_VERT")),
               static_cast<long>(atom("_NET_WM_STATE_MAXIMIZED_HORZ")), from_user);
}

void X11Probe::request_resize(Window window, int width, int height) {
  // Gravity 0 (the window's own), width and height given, from a user tool.
  constexpr long flags = (1L << 10) | (1L << 11) | (2L << 12);
  // The flags add up to 1024 + 2048 + 8192 = 11264. The bits for x and y (8 and 9) stay clear, so
  // the two zeros are not taken as a position.
  send_to_root(window, atom("_NET_MOVERESIZE_WINDOW"), flags, 0, 0, width, height);
}

void X11Probe::request_close(Window window) {
  constexpr long from_user = 2;
  // Here the timestamp comes before the source indication; `activate` needs them the other way
  // round.
  send_to_root(window, atom("_NET_CLOSE_WINDOW"), CurrentTime, from_user, 0, 0);
}

void X11Probe::move_pointer(Window window, int x, int y) {
  // With None as the source window the pointer moves wherever it was before, and x and y count
  // from the origin of `window`.
  XWarpPointer(display_, None, window, 0, 0, 0, 0, x, y);
  XFlush(display_);
}

// A key code names a physical key without its modifiers, so a chord has to include Shift or
// Control itself.
void X11Probe::press_keys(const std::vector<KeySym>& chord) {
  for (const KeySym key : chord) XTestFakeKeyEvent(display_, XKeysymToKeycode(display_, key), True, CurrentTime);
  for (auto key = chord.rbegin(); key != chord.rend(); ++key) {
    XTestFakeKeyEvent(display_, XKeysymToKeycode(display_, *key), False, CurrentTime);
  }
  XSync(display_, False);
  // A person types no faster than the toolkit reads keys.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
}

void X11Probe::type_text(const std::string& text) {
  for (const char c : text) {
    const char name[2] = {c, 0};
    // XStringToKeysym looks up key names. A letter or digit is its own name, but the space
    // character is called "space" and needs its own case.
    const KeySym key = c == ' ' ? XK_space : XStringToKeysym(name);
    if (c >= 'A' && c <= 'Z') {
      // For 'A' this presses Shift, presses A, releases A and then releases Shift.
      press_keys({XK_Shift_L, key});
    } else {
      press_keys({key});
    }
  }
}

void X11Probe::click(Window window, int x, int y) {
  // The button events carry no position, so the pointer has to be in place first.
  move_pointer(window, x, y);
  XTestFakeButtonEvent(display_, 1, True, CurrentTime);
  XTestFakeButtonEvent(display_, 1, False, CurrentTime);
  XSync(display_, False);
}

void X11Probe::activate(Window window) {
  constexpr long from_user = 2;
  send_to_root(window, atom("_NET_ACTIVE_WINDOW"), from_user, CurrentTime, 0, 0);
}

bool X11Probe::bring_to_front(Window window, std::chrono::milliseconds timeout) {
  return wait_until(
      [&] {
        // Checking before asking means that a window already in front gets no request. An absent
        // active window compares unequal and leads to another request.
        if (active_window() == window) return true;
        activate(window);
        return false;
      },
      timeout);
}

std::optional<Window> X11Probe::active_window() {
  XSync(display_, False);
  const auto active = property<Window>(display_, DefaultRootWindow(display_), atom("_NET_ACTIVE_WINDOW"), XA_WINDOW);
  // A window manager may write window 0 to say that nothing is active, which is treated like a
  // missing property.
  if (active.empty() || active[0] == 0) return std::nullopt;
  return active[0];
}

Time X11Probe::server_time() {
  // A property change on a window of our own is stamped with the server's time.
  const Window own = XCreateSimpleWindow(display_, DefaultRootWindow(display_), 0, 0, 1, 1, 0, 0, 0);
  // Must come before the property change: without the selection no event would arrive and
  // XWindowEvent would block.
  XSelectInput(display_, own, PropertyChangeMask);
  const Atom stamp = atom("TIRVON_E2E_TIME");
  // Appending zero bytes leaves the value as it is but still produces a PropertyNotify event.
  XChangeProperty(display_, own, stamp, XA_STRING, 8, PropModeAppend, nullptr, 0);
  XEvent event;
  XWindowEvent(display_, own, PropertyChangeMask, &event);
  XDestroyWindow(display_, own);
  XSync(display_, False);
  return event.xproperty.time;
}

std::optional<Window> X11Probe::transient_for(Window window) {
  Window owner = 0;
  if (!XGetTransientForHint(display_, window, &owner) || owner == 0) return std::nullopt;
  return owner;
}

std::vector<unsigned long> X11Probe::icons(Window window) {
  // Room for the sizes a window offers: up to 256 by 256, each with its width and height.
  constexpr long longest = 4 * (2 + 256 * 256);
  // The limit is 4 * 65538 = 262152 items. The default of 1024 would cut off even a single 32 by
  // 32 icon, which takes 2 + 1024 = 1026.
  return property<unsigned long>(display_, window, atom("_NET_WM_ICON"), XA_CARDINAL, longest);
}

bool X11Probe::is_viewable(Window window) {
  XSync(display_, False);
  XWindowAttributes attributes{};
  // IsViewable requires the window and all its ancestors to be mapped, so a mapped window inside
  // an unmapped frame gives false, as does one that is gone.
  return XGetWindowAttributes(display_, window, &attributes) && attributes.map_state == IsViewable;
}

}  // namespace tirvon::e2e
