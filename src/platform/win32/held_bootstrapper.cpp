/*
 * Takes a setup program from an empty new file through writing and signature check to its run and
 * removal, with one handle at a time in file_. That handle starts out writable; hold_for_reading()
 * replaces it with a read-only one and sets reading_, after which write() refuses.
 * signature_problem() and run_and_wait() both make this switch themselves if it has not happened
 * yet. run_and_wait() does not look at the signature, so a caller asks signature_problem() first
 * and goes on only when it returns nothing. The destructor just closes the handle; discard() is
 * what deletes the file.
 */
#include "platform/win32/held_bootstrapper.hpp"

#include <algorithm>
#include <cstdio>
#include <utility>

#include "platform/bootstrapper_signer.hpp"
#include "platform/win32/wide_text.hpp"
#include "platform/win32/wintrust_abi.hpp"

namespace tirvon::platform::win32 {
namespace {

// From the system folder only: a DLL of that name beside the program (in
// a user's download or temporary folder) is never taken.
HMODULE system_library(const wchar_t* name) { return LoadLibraryExW(name, nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32); }

// Gives null when the library or the function is missing, which callers must test. The library is
// not freed, so the returned pointer stays valid.
template <typename Function>
Function system_function(const wchar_t* library, const char* name) {
  HMODULE module = system_library(library);
  if (!module) return nullptr;
  return reinterpret_cast<Function>(reinterpret_cast<void*>(GetProcAddress(module, name)));
}

// An empty result means the attribute, or the function that reads it, is missing. The buffer
// limits a name to 511 characters and the terminator.
std::string name_attribute(PCCERT_CONTEXT certificate, const char* oid) {
  using GetName = DWORD(WINAPI*)(PCCERT_CONTEXT, DWORD, DWORD, void*, LPWSTR, DWORD);
  const auto get_name = system_function<GetName>(L"crypt32.dll", "CertGetNameStringW");
  if (!get_name) return {};
  wchar_t text[512] = {};
  get_name(certificate, CERT_NAME_ATTR_TYPE, 0, const_cast<char*>(oid), text, 512);
  return narrow(text);
}

bool ends_at_microsoft_root(PCCERT_CHAIN_CONTEXT chain) {
  using VerifyPolicy = BOOL(WINAPI*)(LPCSTR, PCCERT_CHAIN_CONTEXT, PCERT_CHAIN_POLICY_PARA, PCERT_CHAIN_POLICY_STATUS);
  const auto verify = system_function<VerifyPolicy>(L"crypt32.dll", "CertVerifyCertificateChainPolicy");
  if (!verify || !chain) return false;
  CERT_CHAIN_POLICY_PARA parameters{};
  parameters.cbSize = sizeof parameters;
  // Microsoft's application root of 2011 as well as its product roots.
  parameters.dwFlags = MICROSOFT_ROOT_CERT_CHAIN_POLICY_CHECK_APPLICATION_ROOT_FLAG;
  CERT_CHAIN_POLICY_STATUS status{};
  status.cbSize = sizeof status;
  // The return value only says that the policy could be evaluated; the verdict is in dwError, so
  // both are tested.
  return verify(CERT_CHAIN_POLICY_MICROSOFT_ROOT, chain, &parameters, &status) && status.dwError == 0;
}

// The system's text for a Windows error code, with the code.
std::string error_text(unsigned long code) {
  char number[16];
  // Eight hex digits, the prefix and the terminator take 11 of the 16 characters. Code 5 gives
  // "0x00000005", shown in parentheses after the system's text, or as "error 0x00000005" when
  // there is no text.
  std::snprintf(number, sizeof number, "0x%08lX", code);
  const std::string text = system_error_text(code);
  return text.empty() ? std::string("error ") + number : text + " (" + number + ")";
}

}  // namespace

std::expected<HeldBootstrapper, std::string> HeldBootstrapper::create(const std::filesystem::path& path) {
  HANDLE file = CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_NEW,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    return std::unexpected("cannot create " + narrow(path.wstring()) + ": " + error_text(GetLastError()));
  }
  return HeldBootstrapper(path, file);
}

HeldBootstrapper::HeldBootstrapper(HeldBootstrapper&& other) noexcept
    : path_(std::move(other.path_)),
      file_(std::exchange(other.file_, INVALID_HANDLE_VALUE)),
      reading_(other.reading_) {}

HeldBootstrapper::~HeldBootstrapper() {
  if (file_ != INVALID_HANDLE_VALUE) CloseHandle(file_);
}

std::expected<void, std::string> HeldBootstrapper::hold_for_reading() {
  if (reading_) return {};
  if (file_ == INVALID_HANDLE_VALUE) return std::unexpected("cannot read " + narrow(path_.wstring()));
  const BOOL flushed = FlushFileBuffers(file_);
  // The writing handle has to go before the reopening: the new open shares reading only, so
  // Windows would refuse it while a writer exists. The flush comes earlier because it needs a
  // handle with write access.
  CloseHandle(file_);
  // Assigning straight to file_ overwrites the closed handle even when the open fails, so the
  // destructor does not close it a second time.
  file_ =
      CreateFileW(path_.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (!flushed || file_ == INVALID_HANDLE_VALUE) {
    return std::unexpected("cannot read " + narrow(path_.wstring()) + ": " + error_text(GetLastError()));
  }
  reading_ = true;
  return {};
}

std::expected<void, std::string> HeldBootstrapper::write(std::span<const std::uint8_t> bytes) {
  if (reading_) return std::unexpected("cannot write " + narrow(path_.wstring()) + " once it is held for reading");
  while (!bytes.empty()) {
    DWORD written = 0;
    // Pieces are at most 1 MiB, which fits WriteFile's 32-bit count: 2.5 MiB goes out as 1, 1 and
    // 0.5 when each piece is written whole. A short write just moves the span on by what was
    // written, and a write of 0 bytes is an error, so the loop cannot spin.
    const DWORD piece = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), 1u << 20));
    if (!WriteFile(file_, bytes.data(), piece, &written, nullptr) || written == 0) {
      return std::unexpected("cannot write " + narrow(path_.wstring()) + ": " + error_text(GetLastError()));
    }
    bytes = bytes.subspan(written);
  }
  return {};
}

std::optional<std::string> HeldBootstrapper::signature_problem() {
  namespace wt = wintrust;
  const auto verify_trust = system_function<wt::VerifyTrustFunction>(L"wintrust.dll", "WinVerifyTrust");
  const auto provider_data =
      system_function<wt::ProviderDataFunction>(L"wintrust.dll", "WTHelperProvDataFromStateData");
  const auto provider_signer =
      system_function<wt::ProviderSignerFunction>(L"wintrust.dll", "WTHelperGetProvSignerFromChain");
  if (!verify_trust || !provider_data || !provider_signer) {
    return "the system's signature check is not available (" + error_text(GetLastError()) + ")";
  }
  if (auto held = hold_for_reading(); !held) return held.error();
  const std::wstring path = path_.wstring();
  wt::FileInfo info{};
  info.size = sizeof info;
  info.path = path.c_str();
  info.file = file_;  // the held file itself is read, whatever the name now leads to
  wt::Data data{};
  data.size = sizeof data;
  data.ui_choice = wt::ui_none;
  // Revocation is not asked: the check runs where the run time is
  // missing, often before any network but the download's is known to work.
  data.revocation_checks = wt::revoke_none;
  data.union_choice = wt::choice_file;
  data.file = &info;
  data.state_action = wt::state_action_verify;
  GUID action = wt::generic_verify_v2;
  // INVALID_HANDLE_VALUE as the window tells WinVerifyTrust that no user is there to ask.
  const LONG status = verify_trust(static_cast<HWND>(INVALID_HANDLE_VALUE), &action, &data);
  std::optional<std::string> problem;
  if (status != 0) {
    problem = "its signature does not verify (" + error_text(static_cast<unsigned long>(status)) + ")";
  } else {
    void* provider = provider_data(data.state_data);
    // Index 0 with FALSE picks the file's first signer, not a countersigner such as a timestamp's.
    // In its chain, element 0 is the signer's own certificate.
    const wt::ProviderSigner* signer = provider ? provider_signer(provider, 0, FALSE, 0) : nullptr;
    if (!signer || signer->chain_length == 0 || !signer->chain || !signer->chain[0].certificate) {
      problem = "its signer's certificate cannot be read";
    } else {
      SignerFacts facts;
      facts.organization = name_attribute(signer->chain[0].certificate, szOID_ORGANIZATION_NAME);
      facts.common_name = name_attribute(signer->chain[0].certificate, szOID_COMMON_NAME);
      facts.microsoft_root = ends_at_microsoft_root(signer->chain_context);
      problem = bootstrapper_signer_problem(facts, test_bootstrapper_signer());
    }
  }
  // Closing frees the state that the verify call allocated, and it is done after a failed check
  // too. The provider, signer and chain pointers belong to that state, so everything needed from
  // them is copied into facts before this point.
  data.state_action = wt::state_action_close;
  verify_trust(static_cast<HWND>(INVALID_HANDLE_VALUE), &action, &data);
  return problem;
}

std::expected<unsigned long, std::string> HeldBootstrapper::run_and_wait(std::wstring_view arguments) {
  if (auto held = hold_for_reading(); !held) return std::unexpected(held.error());
  const std::wstring program = path_.wstring();
  // The arguments are appended as they are, so the caller quotes them where needed. CreateProcessW
  // may write into the command line, which is why it is a mutable string.
  std::wstring command = L"\"" + program + L"\" " + std::wstring(arguments);
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  // The held handle is not inherited: the setup gets nothing of ours.
  if (!CreateProcessW(program.c_str(), command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                      &process)) {
    return std::unexpected("it could not be started: " + error_text(GetLastError()));
  }
  WaitForSingleObject(process.hProcess, INFINITE);
  DWORD code = 0;
  GetExitCodeProcess(process.hProcess, &code);
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  // A nonzero exit code is returned as a value, not as an error; its meaning is left to the
  // caller.
  return code;
}

void HeldBootstrapper::discard() {
  // The handle does not share deletion, so DeleteFileW would fail while it is open. Resetting
  // file_ afterwards keeps the destructor from closing it again and makes a second call harmless
  // to the handle.
  if (file_ != INVALID_HANDLE_VALUE) CloseHandle(file_);
  file_ = INVALID_HANDLE_VALUE;
  DeleteFileW(path_.c_str());
}

}  // namespace tirvon::platform::win32
