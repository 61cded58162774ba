#pragma once
// A downloaded WebView2 bootstrapper, from its download to its end: the
// file is written through a handle that shares reading only; then, since
// starting a program needs every writer gone, it is opened again for
// reading only, without write or delete sharing, and from then on held so
// until the started setup has ended: no other process can change, rename
// or delete it. The signature is checked through that held handle, so what
// is checked is what is started, whatever happened to the name before;
// Microsoft's alone is acceptable (platform/bootstrapper_signer.hpp). WINTRUST and CRYPT32 are loaded from
// the system folder when first needed, never by name from wherever the
// program happens to run. Shared by the installers' setup helper and the
// application's own offer to install the run time.

#include <windows.h>

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace tirvon::platform::win32 {

class HeldBootstrapper {
 public:
  // A new file at `path` (one already there is refused), open for
  // writing and reading, shared for reading only.
  [[nodiscard]] static std::expected<HeldBootstrapper, std::string> create(const std::filesystem::path& path);
  HeldBootstrapper(HeldBootstrapper&& other) noexcept;
  HeldBootstrapper& operator=(HeldBootstrapper&&) = delete;
  ~HeldBootstrapper();

  [[nodiscard]] std::expected<void, std::string> write(std::span<const std::uint8_t> bytes);

  // Ends the writing and holds the file for reading only (see above); the
  // signature check does it first.
  [[nodiscard]] std::expected<void, std::string> hold_for_reading();

  // Why the file's signature is not acceptable, or nothing when it is
  // Microsoft's (or, in a test build, the tests' signer's).
  [[nodiscard]] std::optional<std::string> signature_problem();

  // Runs the file with `arguments`, waits for it and gives its exit code;
  // the error says why it could not be started.
  [[nodiscard]] std::expected<unsigned long, std::string> run_and_wait(std::wstring_view arguments);

  // Lets the file go and removes it.
  void discard();

  [[nodiscard]] const std::filesystem::path& path() const { return path_; }

 private:
  HeldBootstrapper(std::filesystem::path path, HANDLE file) : path_(std::move(path)), file_(file) {}

  std::filesystem::path path_;
  HANDLE file_ = INVALID_HANDLE_VALUE;
  bool reading_ = false;  // held for reading only
};

}  // namespace tirvon::platform::win32
