// WinHTTP (and the one Crypt32 function the download needs) for the setup
// helper, loaded from the system folder when first called instead of by
// the system loader at start.
//
// The helper runs from an installer's temporary folder, where a planted
// WINHTTP.dll would be found first by an ordinary import. The download code
// (net/winhttp_transport.cpp) calls WinHTTP's functions by name; this file
// defines them, so WinHTTP's import library is never linked into the
// helper. Each loads winhttp.dll with LOAD_LIBRARY_SEARCH_SYSTEM32 on first
// use and calls the real function; without the DLL a call fails as
// WinHTTP's own do, with ERROR_MOD_NOT_FOUND.

// Crypt32's declarations stay out: this file defines one of its functions.
#define NOCRYPT
#include <windows.h>

namespace {

using Internet = void*;
using StatusCallback = void(CALLBACK*)(Internet, DWORD_PTR, DWORD, LPVOID, DWORD);
// What WinHttpSetStatusCallback answers when it fails.
const StatusCallback invalid_status_callback = reinterpret_cast<StatusCallback>(static_cast<INT_PTR>(-1));

FARPROC winhttp_function(const char* name) {
  static HMODULE const library = LoadLibraryExW(L"winhttp.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
  return library ? GetProcAddress(library, name) : nullptr;
}

// The download also lets go of the server's certificate through Crypt32,
// which is no more a Known DLL than WinHTTP is.
FARPROC crypt32_function(const char* name) {
  static HMODULE const library = LoadLibraryExW(L"crypt32.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
  return library ? GetProcAddress(library, name) : nullptr;
}

}  // namespace

// One function per WinHTTP call the download makes, with WinHTTP's own
// parameters; the real one is looked up once.
#define TIRVON_SYSTEM_ON_DEMAND(lookup, result, failure, name, parameters, arguments)                 \
  extern "C" result WINAPI name parameters {                                                          \
    using Function = result(WINAPI*) parameters;                                                      \
    static const Function found = reinterpret_cast<Function>(reinterpret_cast<void*>(lookup(#name))); \
    if (!found) {                                                                                     \
      SetLastError(ERROR_MOD_NOT_FOUND);                                                              \
      return failure;                                                                                 \
    }                                                                                                 \
    return found arguments;                                                                           \
  }

#define TIRVON_WINHTTP_ON_DEMAND(...) TIRVON_SYSTEM_ON_DEMAND(winhttp_function, __VA_ARGS__)

TIRVON_WINHTTP_ON_DEMAND(BOOL, FALSE, WinHttpAddRequestHeaders, (Internet r, LPCWSTR h, DWORD l, DWORD m), (r, h, l, m))
TIRVON_WINHTTP_ON_DEMAND(BOOL, FALSE, WinHttpCloseHandle, (Internet h), (h))
TIRVON_WINHTTP_ON_DEMAND(Internet, nullptr, WinHttpConnect, (Internet s, LPCWSTR n, WORD p, DWORD r), (s, n, p, r))
TIRVON_WINHTTP_ON_DEMAND(Internet, nullptr, WinHttpOpen, (LPCWSTR a, DWORD t, LPCWSTR p, LPCWSTR b, DWORD f),
                         (a, t, p, b, f))
TIRVON_WINHTTP_ON_DEMAND(Internet, nullptr, WinHttpOpenRequest,
                         (Internet c, LPCWSTR v, LPCWSTR o, LPCWSTR ver, LPCWSTR r, LPCWSTR* t, DWORD f),
                         (c, v, o, ver, r, t, f))
TIRVON_WINHTTP_ON_DEMAND(BOOL, FALSE, WinHttpQueryDataAvailable, (Internet r, LPDWORD n), (r, n))
TIRVON_WINHTTP_ON_DEMAND(BOOL, FALSE, WinHttpQueryHeaders,
                         (Internet r, DWORD i, LPCWSTR n, LPVOID b, LPDWORD l, LPDWORD x), (r, i, n, b, l, x))
TIRVON_WINHTTP_ON_DEMAND(BOOL, FALSE, WinHttpReadData, (Internet r, LPVOID b, DWORD n, LPDWORD g), (r, b, n, g))
TIRVON_WINHTTP_ON_DEMAND(BOOL, FALSE, WinHttpReceiveResponse, (Internet r, LPVOID x), (r, x))
TIRVON_WINHTTP_ON_DEMAND(BOOL, FALSE, WinHttpSendRequest,
                         (Internet r, LPCWSTR h, DWORD l, LPVOID o, DWORD ol, DWORD t, DWORD_PTR c),
                         (r, h, l, o, ol, t, c))
TIRVON_WINHTTP_ON_DEMAND(BOOL, FALSE, WinHttpSetOption, (Internet h, DWORD o, LPVOID b, DWORD l), (h, o, b, l))
TIRVON_WINHTTP_ON_DEMAND(BOOL, FALSE, WinHttpSetTimeouts, (Internet h, int r, int c, int s, int v), (h, r, c, s, v))
TIRVON_WINHTTP_ON_DEMAND(BOOL, FALSE, WinHttpQueryAuthSchemes, (Internet r, LPDWORD s, LPDWORD f, LPDWORD t),
                         (r, s, f, t))
TIRVON_WINHTTP_ON_DEMAND(BOOL, FALSE, WinHttpQueryOption, (Internet h, DWORD o, LPVOID b, LPDWORD l), (h, o, b, l))
TIRVON_WINHTTP_ON_DEMAND(BOOL, FALSE, WinHttpSetCredentials,
                         (Internet r, DWORD t, DWORD s, LPCWSTR n, LPCWSTR p, LPVOID a), (r, t, s, n, p, a))
TIRVON_WINHTTP_ON_DEMAND(StatusCallback, invalid_status_callback, WinHttpSetStatusCallback,
                         (Internet h, StatusCallback c, DWORD f, DWORD_PTR r), (h, c, f, r))

// Crypt32's is declared for import, so the download calls it through its
// import pointer: the pointer is defined here, first at a stand-in that
// puts the real function in it.
using FreeCertificate = BOOL(WINAPI*)(const void* certificate);
namespace {
BOOL WINAPI free_certificate_first(const void* certificate);
}  // namespace
extern "C" {
FreeCertificate __imp_CertFreeCertificateContext = free_certificate_first;
}
namespace {
BOOL WINAPI free_certificate_first(const void* certificate) {
  const auto found =
      reinterpret_cast<FreeCertificate>(reinterpret_cast<void*>(crypt32_function("CertFreeCertificateContext")));
  if (!found) {
    SetLastError(ERROR_MOD_NOT_FOUND);
    return FALSE;
  }
  __imp_CertFreeCertificateContext = found;
  return found(certificate);
}
}  // namespace
