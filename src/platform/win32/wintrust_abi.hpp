#pragma once
// The Authenticode check of wintrust.dll, declared here from its public
// reference: WinVerifyTrust with the file form of its data and the generic
// verification action.

#include <windows.h>

namespace tirvon::platform::win32::wintrust {

struct FileInfo {
  DWORD size;
  const wchar_t* path;
  HANDLE file;
  const GUID* known_subject;
};

struct Data {
  DWORD size;
  void* policy_callback_data;
  void* sip_client_data;
  DWORD ui_choice;
  DWORD revocation_checks;
  DWORD union_choice;
  FileInfo* file;  // the union's member for union_choice == choice_file
  DWORD state_action;
  HANDLE state_data;
  wchar_t* url_reference;
  DWORD provider_flags;
  DWORD ui_context;
  void* signature_settings;
};

static_assert(sizeof(void*) != 8 || sizeof(Data) == 88);

// WINTRUST_ACTION_GENERIC_VERIFY_V2: an Authenticode signature whose chain
// ends at a root the system trusts.
inline constexpr GUID generic_verify_v2 = {
    0x00aac56b, 0xcd44, 0x11d0, {0x8c, 0xc2, 0x00, 0xc0, 0x4f, 0xc2, 0x95, 0xee}};

inline constexpr DWORD ui_none = 2;
inline constexpr DWORD revoke_none = 0;
inline constexpr DWORD choice_file = 1;
inline constexpr DWORD state_action_verify = 1;
inline constexpr DWORD state_action_close = 2;

extern "C" __declspec(dllimport) LONG WINAPI WinVerifyTrust(HWND window, GUID* action, void* data);

}  // namespace tirvon::platform::win32::wintrust
