#pragma once

// The download of an accepted release's package: fetch it into memory with
// progress reports, check its signature against the compiled-in public key,
// and only then hand the bytes to the installation. Nothing reaches the
// disk before the signature has been accepted.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <span>
#include <string_view>

#include "net/transport.hpp"
#include "update/install.hpp"
#include "update/release_info.hpp"
#include "update/update_error.hpp"

namespace tirvon::update {

// The redirect answer that reaches this count fails the download: four
// redirects in a row are followed, the fifth is an error.
inline constexpr unsigned download_redirect_limit = 5;

// Called before each body chunk is appended, with the chunk's length and the
// length the response announced (the same value at every call; none when the
// response announced none or one that does not read as a number).
using DownloadChunkHandler = std::function<void(std::size_t chunk_length, std::optional<std::uint64_t> content_length)>;
// Called once after the last chunk, before the signature is checked.
using DownloadFinishedHandler = std::function<void()>;
// Installs the verified package; the bytes are valid only during the call.
using PackageInstaller = std::function<std::expected<InstallOutcome, UpdateError>(std::span<const std::uint8_t> package,
                                                                                  bool with_elevated_task)>;

// Asked while the package arrives; true once the user has called the
// download off.
using DownloadCancelled = std::function<bool()>;

// What a download may cost: no package is larger than `max_bytes` (it is
// held in memory), and a server that sends nothing for `stall_limit` has
// gone, whatever the request's own time-out would still allow.
struct DownloadLimits {
  std::uint64_t max_bytes = std::uint64_t{1} << 30;  // 1 GiB
  std::chrono::milliseconds stall_limit = std::chrono::seconds(60);
};

// The application's installer: install_update with `context`, which must
// outlive the returned callable.
[[nodiscard]] PackageInstaller install_with(const InstallContext& context);

// Downloads `release.package_url` into memory, reporting each chunk, then
// verifies it against `release.signature` and `public_key_text` and passes
// it to `install` with `release.with_elevated_task`. Blocks for the whole
// download; callers run it on a worker thread, and the handlers run there.
//
// The request carries `release.request_headers` with Accept set to
// "application/octet-stream" and User-Agent to the updater's token, and no
// Accept-Encoding (bodies are never decoded, and the signature covers the
// bytes as served). It follows four redirects, never one from https to
// http, and honours `release.request_timeout`.
//
// `cancelled`, when given, is asked before each chunk and while the server
// keeps the transfer waiting (about once a second); once it says true the
// transfer stops and nothing else happens: no finished call, no
// verification, no installation.
//
// Errors: Cancelled when `cancelled` said so before the whole package had
// arrived; Api when the request cannot be sent, is redirected from https to
// http, or the body cannot be read ("Network Error: " and the HTTP client's
// message) or held in memory;
// Network for a status outside 200-299 ("Download request failed with
// status: 404 Not Found"), for a package announced or growing past
// `limits.max_bytes` (ended before more is read) and for a server that sent
// nothing for `limits.stall_limit`; Base64, SignatureUtf8 or Minisign from the
// verification; whatever `install` returns. After any of them the package's
// memory has been given back and nothing was written to disk. With the
// system's installer a successful installation ends the process, so this
// returns only with an error or with InstallOutcome::Abandoned.
[[nodiscard]] std::expected<InstallOutcome, UpdateError> download_and_install(
    const ReleaseInfo& release, std::string_view public_key_text, const DownloadChunkHandler& on_chunk,
    const DownloadFinishedHandler& on_download_finished, const PackageInstaller& install,
    const net::TransportFactory& transports = net::make_system_transport, const DownloadCancelled& cancelled = {},
    const DownloadLimits& limits = {});

}  // namespace tirvon::update
