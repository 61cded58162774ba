#include "update/download.hpp"

#include <string>
#include <utility>

#include "net/body_length.hpp"
#include "net/headers.hpp"
#include "net/http_client.hpp"
#include "core/reason_phrase.hpp"
#include "update/check.hpp"
#include "update/minisign.hpp"
#include "update/package_buffer.hpp"

namespace tirvon::update {
namespace {

bool is_success(int status) { return status >= 200 && status <= 299; }

}  // namespace

PackageInstaller install_with(const InstallContext& context) {
  return [&context](std::span<const std::uint8_t> package, bool with_elevated_task) {
    return install_update(package, with_elevated_task, context);
  };
}

std::expected<InstallOutcome, UpdateError> download_and_install(
    const ReleaseInfo& release, std::string_view public_key_text, const DownloadChunkHandler& on_chunk,
    const DownloadFinishedHandler& on_download_finished, const PackageInstaller& install,
    const net::TransportFactory& transports, const DownloadCancelled& cancelled, const DownloadLimits& limits) {
  net::Headers headers = release.request_headers;
  net::set_header(headers, "Accept", "application/octet-stream");
  net::set_header(headers, "User-Agent", updater_user_agent);
  // A coded body would reach verification still coded and fail it.
  net::remove_header(headers, "Accept-Encoding");

  auto client = net::HttpClient::create(transports, {.redirect_limit = download_redirect_limit});
  if (!client) return std::unexpected(UpdateError::api("Network Error: " + client.error().message));

  net::Request request{
      .method = "GET", .url = release.package_url, .headers = std::move(headers), .timeout = release.request_timeout};
  request.stop_requested = cancelled;
  request.stall_limit = limits.stall_limit;

  // Declared before the transfer so that every way out of this function,
  // failures included, gives its memory back.
  PackageBuffer package;
  // A pre-hashed signature covers the package's digest, which a thread of
  // its own computes while the bytes arrive (they are in the cache right
  // then); after the last byte only the digest is left to check. Any other
  // signature text is read again, with its errors, by the verification.
  std::optional<PackageBufferDigest> digest;
  if (const auto signature = MinisignSignature::decode(release.signature); signature && signature->prehashed) {
    digest.emplace(package);
  }
  std::optional<std::uint64_t> content_length;
  std::optional<std::string> memory_failure;
  std::optional<std::string> size_failure;
  const std::string limit_text = std::to_string(limits.max_bytes) + " bytes an update package may have";

  const auto response = client->send(
      std::move(request),
      [&](const net::ResponseHead& head) {
        // A failed status ends the download; its body is not wanted.
        if (!is_success(head.status)) return false;
        const auto announced = net::find_header(head.headers, "Content-Length");
        content_length = announced ? net::parse_content_length(*announced) : std::nullopt;
        if (content_length && *content_length > limits.max_bytes) {
          size_failure =
              "the server announced " + std::to_string(*content_length) + " bytes, more than the " + limit_text;
          return false;
        }
        return true;
      },
      [&](std::span<const std::uint8_t> chunk) {
        if (cancelled && cancelled()) return false;
        if (chunk.size() > limits.max_bytes - package.size()) {
          size_failure = "the package grew past the " + limit_text;
          return false;
        }
        if (on_chunk) on_chunk(chunk.size(), content_length);
        // The digest thread reads the bytes where they are; it must be done
        // with them before they move.
        if (digest && package.append_moves(chunk.size())) digest->catch_up();
        if (auto appended = package.append(chunk); !appended) {
          memory_failure = std::move(appended.error().message);
          return false;
        }
        if (digest) digest->filled();
        return true;
      });
  // Asked once more at the end: a package completed after the user called
  // it off is not installed behind their back.
  if (cancelled && cancelled()) {
    digest.reset();
    return std::unexpected(UpdateError::cancelled());
  }
  if (memory_failure) {
    digest.reset();  // its thread may still be reading the bytes
    package.release();
    return std::unexpected(UpdateError::api("cannot hold the package in memory: " + *memory_failure));
  }
  if (size_failure) {
    digest.reset();
    package.release();
    return std::unexpected(UpdateError::network("Download stopped: " + *size_failure));
  }
  if (!response && response.error().stage == net::HttpError::Stage::Stalled) {
    digest.reset();
    package.release();
    return std::unexpected(UpdateError::network("Download stalled: " + response.error().message));
  }
  if (!response && response.error().stage == net::HttpError::Stage::ProxyRefused) {
    digest.reset();
    package.release();
    return std::unexpected(UpdateError::network(response.error().message));
  }
  if (!response) return std::unexpected(UpdateError::api("Network Error: " + response.error().message));
  if (!is_success(response->status)) {
    return std::unexpected(
        UpdateError::network("Download request failed with status: " + core::describe_status(response->status)));
  }

  if (on_download_finished) on_download_finished();

  const std::optional<PackageDigestBytes> digest_bytes = digest ? std::optional(digest->finish()) : std::nullopt;
  if (auto verified = verify_signature(package.bytes(), release.signature, public_key_text,
                                       digest_bytes ? &*digest_bytes : nullptr, release.version);
      !verified) {
    return std::unexpected(std::move(verified.error()));
  }
  return install(package.bytes(), release.with_elevated_task);
}

}  // namespace tirvon::update
