// Test-only: plays the user at a question dialog of another Windows
// program, the way one would see and answer it. Finds the dialog by its
// caption, prints what it shows as one JSON line, then answers it:
//
//   dialog-driver.exe --title TEXT [--press ID | --escape | --close | --leave] [--wait-ms N]
//
// Printed: {"title", "owner" (the owning window's caption, or null),
// "owner_enabled" (whether the owner takes input meanwhile), "content" (the
// texts the dialog shows, in order, joined by new lines), "icon"
// ("information", "warning", "error" or "none"), "buttons" (id, text and
// whether it is enabled, of each push button), "progress" (the bar's
// "position" in its "low".."high" range and whether it is a moving
// "marquee", or null without a bar), "process_windows" (the other visible
// top-level windows of the dialog's process: "title" and "class" each)}. Exit status 0 when the dialog was found and
// answered, 1 when no such dialog appeared in time, 2 on a usage error.

#include <windows.h>
#include <commctrl.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cwchar>
#include <limits>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

namespace {

std::string utf8(const std::wstring& text) {
  if (text.empty()) return {};
  const int size =
      WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
  std::string out(static_cast<std::size_t>(size), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), size, nullptr, nullptr);
  return out;
}

std::wstring text_of(HWND window) {
  // Through the message, so another process's controls answer too.
  const auto length = SendMessageW(window, WM_GETTEXTLENGTH, 0, 0);
  std::wstring text(static_cast<std::size_t>(length) + 1, L'\0');
  SendMessageW(window, WM_GETTEXT, text.size(), reinterpret_cast<LPARAM>(text.data()));
  text.resize(std::wcslen(text.c_str()));
  return text;
}

std::wstring class_of(HWND window) {
  wchar_t name[64]{};
  GetClassNameW(window, name, 64);
  return name;
}

struct Search {
  std::wstring title;
  HWND found = nullptr;
};

BOOL CALLBACK match_dialog(HWND window, LPARAM data) {
  auto* search = reinterpret_cast<Search*>(data);
  if (IsWindowVisible(window) && class_of(window) == L"#32770" && text_of(window) == search->title) {
    search->found = window;
    return FALSE;
  }
  return TRUE;
}

BOOL CALLBACK collect_child(HWND window, LPARAM data) {
  reinterpret_cast<std::vector<HWND>*>(data)->push_back(window);
  return TRUE;
}

std::vector<HWND> children_of(HWND dialog) {
  std::vector<HWND> children;
  EnumChildWindows(dialog, collect_child, reinterpret_cast<LPARAM>(&children));
  return children;
}

bool is_icon_static(HWND window) {
  return class_of(window) == L"Static" && (GetWindowLongW(window, GWL_STYLE) & SS_TYPEMASK) == SS_ICON;
}

// The pixels of a screen rectangle, or of `icon` drawn on `background` in a
// rectangle of that size.
std::vector<std::uint32_t> pixels(int width, int height, HICON icon, COLORREF background, const RECT* screen) {
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof(info.bmiHeader);
  info.bmiHeader.biWidth = width;
  info.bmiHeader.biHeight = -height;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  void* bits = nullptr;
  HDC memory = CreateCompatibleDC(nullptr);
  HBITMAP bitmap = CreateDIBSection(memory, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  HGDIOBJ previous = SelectObject(memory, bitmap);
  if (screen) {
    HDC desktop = GetDC(nullptr);
    BitBlt(memory, 0, 0, width, height, desktop, screen->left, screen->top, SRCCOPY);
    ReleaseDC(nullptr, desktop);
  } else {
    HBRUSH brush = CreateSolidBrush(background);
    RECT all{0, 0, width, height};
    FillRect(memory, &all, brush);
    DeleteObject(brush);
    DrawIconEx(memory, 0, 0, icon, width, height, 0, nullptr, DI_NORMAL);
  }
  GdiFlush();
  std::vector<std::uint32_t> out(static_cast<const std::uint32_t*>(bits),
                                 static_cast<const std::uint32_t*>(bits) + static_cast<std::size_t>(width) * height);
  SelectObject(memory, previous);
  DeleteObject(bitmap);
  DeleteDC(memory);
  return out;
}

std::uint64_t distance(const std::vector<std::uint32_t>& a, const std::vector<std::uint32_t>& b) {
  std::uint64_t sum = 0;
  for (std::size_t i = 0; i < a.size() && i < b.size(); ++i) {
    for (int shift = 0; shift < 24; shift += 8) {
      const int x = static_cast<int>((a[i] >> shift) & 0xff);
      const int y = static_cast<int>((b[i] >> shift) & 0xff);
      sum += static_cast<std::uint64_t>(x > y ? x - y : y - x);
    }
  }
  return sum;
}

// Which standard icon the dialog shows: its icon control's pixels on the
// screen against each standard icon drawn at the same size on the same
// background, the nearest one.
std::string icon_shown(HWND dialog) {
  HWND icon_control = nullptr;
  for (HWND child : children_of(dialog)) {
    if (is_icon_static(child) && IsWindowVisible(child)) icon_control = child;
  }
  if (!icon_control) return "none";
  RECT rect{};
  GetWindowRect(icon_control, &rect);
  const int width = rect.right - rect.left;
  const int height = rect.bottom - rect.top;
  if (width <= 0 || height <= 0) return "none";
  const auto shown = pixels(width, height, nullptr, 0, &rect);
  const COLORREF background = RGB((shown[0] >> 16) & 0xff, (shown[0] >> 8) & 0xff, shown[0] & 0xff);
  struct Candidate {
    const char* name;
    LPCWSTR id;
  };
  const Candidate candidates[] = {{"information", MAKEINTRESOURCEW(32516)},
                                  {"warning", MAKEINTRESOURCEW(32515)},
                                  {"error", MAKEINTRESOURCEW(32513)}};
  std::string best = "none";
  std::uint64_t best_distance = std::numeric_limits<std::uint64_t>::max();
  for (const auto& candidate : candidates) {
    HICON icon = static_cast<HICON>(LoadImageW(nullptr, candidate.id, IMAGE_ICON, width, height, LR_SHARED));
    if (!icon) continue;
    const auto d = distance(shown, pixels(width, height, icon, background, nullptr));
    if (d < best_distance) {
      best_distance = d;
      best = candidate.name;
    }
  }
  return best;
}

// The bar through its messages, which carry no pointer and so answer
// across processes.
nlohmann::ordered_json progress_of(HWND bar) {
  return {
      {"position", SendMessageW(bar, PBM_GETPOS, 0, 0)},
      {"low", SendMessageW(bar, PBM_GETRANGE, TRUE, 0)},
      {"high", SendMessageW(bar, PBM_GETRANGE, FALSE, 0)},
      {"marquee", (GetWindowLongW(bar, GWL_STYLE) & PBS_MARQUEE) != 0},
  };
}

struct ProcessWindows {
  DWORD process;
  HWND dialog;
  nlohmann::ordered_json found = nlohmann::ordered_json::array();
};

BOOL CALLBACK collect_process_window(HWND window, LPARAM data) {
  auto* search = reinterpret_cast<ProcessWindows*>(data);
  DWORD process = 0;
  GetWindowThreadProcessId(window, &process);
  if (window != search->dialog && process == search->process && IsWindowVisible(window)) {
    search->found.push_back({{"title", utf8(text_of(window))}, {"class", utf8(class_of(window))}});
  }
  return TRUE;
}

nlohmann::ordered_json other_windows_of_process(HWND dialog) {
  ProcessWindows search{0, dialog};
  GetWindowThreadProcessId(dialog, &search.process);
  EnumWindows(collect_process_window, reinterpret_cast<LPARAM>(&search));
  return search.found;
}

std::string describe(HWND dialog) {
  std::string content;
  auto buttons = nlohmann::ordered_json::array();
  nlohmann::ordered_json progress = nullptr;
  for (HWND child : children_of(dialog)) {
    if (!IsWindowVisible(child)) continue;
    const std::wstring kind = class_of(child);
    if (kind == L"Button") {
      buttons.push_back(
          {{"id", GetDlgCtrlID(child)}, {"text", utf8(text_of(child))}, {"enabled", IsWindowEnabled(child) != FALSE}});
    } else if (kind == PROGRESS_CLASSW) {
      progress = progress_of(child);
    } else if ((kind == L"Static" && !is_icon_static(child)) || kind == L"SysLink") {
      const std::string text = utf8(text_of(child));
      if (text.empty()) continue;
      if (!content.empty()) content += "\n";
      content += text;
    }
  }
  HWND owner = GetWindow(dialog, GW_OWNER);
  const nlohmann::ordered_json shown{
      {"title", utf8(text_of(dialog))},
      {"owner", owner ? nlohmann::ordered_json(utf8(text_of(owner))) : nlohmann::ordered_json(nullptr)},
      {"owner_enabled",
       owner ? nlohmann::ordered_json(IsWindowEnabled(owner) != FALSE) : nlohmann::ordered_json(nullptr)},
      {"content", content},
      {"icon", icon_shown(dialog)},
      {"buttons", buttons},
      {"progress", progress},
      {"process_windows", other_windows_of_process(dialog)},
  };
  return shown.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

// The key goes to the control that has the dialog's keyboard focus, as a
// key press would; the dialog's own message handling turns it into cancel.
void press_escape(HWND dialog) {
  GUITHREADINFO info{};
  info.cbSize = sizeof(info);
  HWND target = dialog;
  if (GetGUIThreadInfo(GetWindowThreadProcessId(dialog, nullptr), &info) && info.hwndFocus) target = info.hwndFocus;
  PostMessageW(target, WM_KEYDOWN, VK_ESCAPE, 0x00010001);
  PostMessageW(target, WM_KEYUP, VK_ESCAPE, 0xC0010001);
}

bool press_button(HWND dialog, int id) {
  for (HWND child : children_of(dialog)) {
    if (class_of(child) == L"Button" && GetDlgCtrlID(child) == id) {
      PostMessageW(child, BM_CLICK, 0, 0);
      return true;
    }
  }
  return false;
}

int usage() {
  std::fputs("usage: dialog-driver.exe --title TEXT [--press ID | --escape | --close | --leave] [--wait-ms N]\n",
             stderr);
  return 2;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  Search search;
  enum class Action { Press, Escape, Close, Leave } action = Action::Leave;
  int button = 0;
  int wait_ms = 30000;
  for (int i = 1; i < argc; ++i) {
    const std::wstring arg = argv[i];
    const bool has_value = i + 1 < argc;
    if (arg == L"--title" && has_value) {
      search.title = argv[++i];
    } else if (arg == L"--press" && has_value) {
      action = Action::Press;
      button = _wtoi(argv[++i]);
    } else if (arg == L"--escape") {
      action = Action::Escape;
    } else if (arg == L"--close") {
      action = Action::Close;
    } else if (arg == L"--leave") {
      action = Action::Leave;
    } else if (arg == L"--wait-ms" && has_value) {
      wait_ms = _wtoi(argv[++i]);
    } else {
      return usage();
    }
  }
  if (search.title.empty()) return usage();

  const DWORD deadline = GetTickCount() + static_cast<DWORD>(wait_ms);
  while (!search.found) {
    EnumWindows(match_dialog, reinterpret_cast<LPARAM>(&search));
    if (search.found) break;
    if (static_cast<LONG>(GetTickCount() - deadline) >= 0) {
      std::fprintf(
          stderr, "dialog-driver: no dialog titled %s appeared\n",
          nlohmann::json(utf8(search.title)).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace).c_str());
      return 1;
    }
    Sleep(50);
  }
  // Let the dialog lay itself out and paint before it is looked at.
  Sleep(500);
  std::printf("%s\n", describe(search.found).c_str());
  std::fflush(stdout);

  switch (action) {
    case Action::Press:
      if (!press_button(search.found, button)) {
        std::fprintf(stderr, "dialog-driver: the dialog has no button %d\n", button);
        return 1;
      }
      break;
    case Action::Escape:
      press_escape(search.found);
      // Wine's task dialog turns Escape into a cancel command that only a
      // Cancel button answers, so one with Yes and No stays open there; the
      // driver then says so and closes it, as a user would next.
      for (int i = 0; i < 40 && IsWindow(search.found); ++i) Sleep(50);
      if (IsWindow(search.found)) {
        std::fputs("dialog-driver: Escape left the dialog open; closing it\n", stderr);
        PostMessageW(search.found, WM_SYSCOMMAND, SC_CLOSE, 0);
      }
      break;
    case Action::Close: PostMessageW(search.found, WM_SYSCOMMAND, SC_CLOSE, 0); break;
    case Action::Leave: break;
  }
  return 0;
}
