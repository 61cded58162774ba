#pragma once
// The task dialog of common controls 6, declared here from its public
// reference: the one structure and entry point the question dialog uses.
// The system lays these structures out with 1-byte packing.

#include <windows.h>

#include <cstddef>

namespace tirvon::platform::win32::task_dialog {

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
  void* callback;
  LONG_PTR callback_data;
  UINT width;
};
#pragma pack(pop)

// The system refuses any other size, so a layout mistake fails loudly.
static_assert(sizeof(Button) == 4 + sizeof(void*));
static_assert(sizeof(void*) != 8 || sizeof(Config) == 160);

// Flags.
inline constexpr int allow_dialog_cancellation = 0x0008;
// Common buttons.
inline constexpr int yes_button = 0x0002;
inline constexpr int no_button = 0x0004;
// Main icons (MAKEINTRESOURCEW of these values).
inline constexpr int warning_icon = -1;
inline constexpr int error_icon = -2;
inline constexpr int information_icon = -3;

using IndirectFunction = HRESULT(WINAPI*)(const Config* config, int* button, int* radio_button,
                                         BOOL* verification_checked);

}  // namespace tirvon::platform::win32::task_dialog
