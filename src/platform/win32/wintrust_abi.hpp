#pragma once
// The Authenticode check of wintrust.dll, declared here from its public
// reference: WinVerifyTrust with the file form of its data and the generic
// verification action, and the helpers that reach the signer's certificate
// and chain through the verification's state.

#include <windows.h>
#include <wincrypt.h>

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

// CRYPT_PROVIDER_CERT, as far as it is read: the certificate.
struct ProviderCert {
  DWORD size;
  PCCERT_CONTEXT certificate;
};

// CRYPT_PROVIDER_SGNR: the signer, its certificate chain (the signer's own
// certificate first) and the chain context the policy checks.
struct ProviderSigner {
  DWORD size;
  FILETIME verify_as_of;
  DWORD chain_length;
  ProviderCert* chain;
  DWORD signer_type;
  void* signer_info;
  DWORD error;
  DWORD counter_signer_count;
  ProviderSigner* counter_signers;
  PCCERT_CHAIN_CONTEXT chain_context;
};

static_assert(sizeof(void*) != 8 || sizeof(ProviderSigner) == 64);

// WinVerifyTrust's state_data gives the provider data (WTHelperProvDataFromStateData),
// whose first signer WTHelperGetProvSignerFromChain gives.
using VerifyTrustFunction = LONG(WINAPI*)(HWND window, GUID* action, void* data);
using ProviderDataFunction = void*(WINAPI*)(HANDLE state_data);
using ProviderSignerFunction = ProviderSigner*(WINAPI*)(void* provider_data, DWORD signer, BOOL counter_signer,
                                                        DWORD counter_signer_index);

}  // namespace tirvon::platform::win32::wintrust
