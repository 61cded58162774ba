#pragma once
// The task dialog of common controls 6, declared here from its public
// reference: the structure, entry point, messages and notifications the
// question dialog and the progress window use. The system lays these
// structures out with 1-byte packing.

#include <windows.h>

#include <cstddef>

namespace tirvon::platform::win32::task_dialog {

// Hears the notifications below; `data` is the config's callback_data.
using Callback = HRESULT(CALLBACK*)(HWND dialog, UINT notification, WPARAM wparam, LPARAM lparam, LONG_PTR data);

#pragma pack(push, 1)
struct Button {
  int id;
  const wchar_t* text;
};

struct Config {
  UINT size;
  HWND owner;
  HINSTANCE instance;
  int flags;
  int common_buttons;
  const wchar_t* window_title;
  const wchar_t* main_icon;  // a resource id made with MAKEINTRESOURCEW, or an HICON
  const wchar_t* main_instruction;
  const wchar_t* content;
  UINT button_count;
  const Button* buttons;
  int default_button;
  UINT radio_button_count;
  const Button* radio_buttons;
  int default_radio_button;
  const wchar_t* verification_text;
  const wchar_t* expanded_information;
  const wchar_t* expanded_control_text;
  const wchar_t* collapsed_control_text;
  const wchar_t* footer_icon;
  const wchar_t* footer;
  Callback callback;
  LONG_PTR callback_data;
  UINT width;
};
#pragma pack(pop)

// The system refuses any other size, so a layout mistake fails loudly.
static_assert(sizeof(Button) == 4 + sizeof(void*));
static_assert(sizeof(void*) != 8 || sizeof(Config) == 160);

// Flags.
inline constexpr int allow_dialog_cancellation = 0x0008;
inline constexpr int show_marquee_progress_bar = 0x0400;
inline constexpr int position_relative_to_window = 0x1000;
// Common buttons.
inline constexpr int yes_button = 0x0002;
inline constexpr int no_button = 0x0004;
inline constexpr int cancel_button = 0x0008;
inline constexpr int close_button = 0x0020;
// Main icons (MAKEINTRESOURCEW of these values).
inline constexpr int warning_icon = -1;
inline constexpr int error_icon = -2;
inline constexpr int information_icon = -3;

// Messages to a shown dialog.
inline constexpr UINT navigate_page = WM_USER + 101;             // lparam: const Config*
inline constexpr UINT set_marquee_progress_bar = WM_USER + 103;  // wparam: BOOL marquee style
inline constexpr UINT set_progress_bar_range = WM_USER + 105;    // lparam: MAKELPARAM(low, high)
inline constexpr UINT set_progress_bar_pos = WM_USER + 106;      // wparam: position
inline constexpr UINT set_progress_bar_marquee = WM_USER + 107;  // wparam: BOOL moving, lparam: ms per step
inline constexpr UINT set_element_text = WM_USER + 108;          // wparam: element, lparam: text; may re-lay out
inline constexpr UINT enable_button = WM_USER + 111;             // wparam: button id, lparam: BOOL enabled
// Text elements.
inline constexpr WPARAM content_element = 0;

// Notifications to the callback.
inline constexpr UINT created = 0;
inline constexpr UINT navigated = 1;
inline constexpr UINT button_clicked = 2;  // wparam: the button id; S_FALSE keeps the dialog open
inline constexpr UINT destroyed = 5;

using IndirectFunction = HRESULT(WINAPI*)(const Config* config, int* button, int* radio_button,
                                          BOOL* verification_checked);

}  // namespace tirvon::platform::win32::task_dialog
