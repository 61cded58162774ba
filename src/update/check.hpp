#pragma once

#include <chrono>
#include <cstddef>
#include <expected>
#include <span>
#include <string>
#include <string_view>

#include "core/semver.hpp"
#include "core/url/url.hpp"
#include "net/transport.hpp"
#include "update/release_info.hpp"
#include "update/update_error.hpp"
#include "update/update_target.hpp"

namespace tirvon::update {

// The product token of every request the updater makes (the check and the
// package download), so the update server can tell them from browsers.
inline constexpr std::string_view updater_user_agent = "tirvon-desktop/updater";

// The shipped product's place in a manifest's "platforms" object, and the
// values that endpoint URLs may ask for through placeholders; the check
// reads manifests for it unless told otherwise (the release tool always is).
inline constexpr std::string_view update_target = windows_x86_64.target;
inline constexpr std::string_view update_arch = windows_x86_64.arch;
inline constexpr std::string_view update_platform_key = windows_x86_64.platform_key;

// The redirect answer that reaches this count fails an endpoint's request.
inline constexpr unsigned check_redirect_limit = 10;

// A manifest is a few hundred bytes; a body beyond this is refused before
// anything parses it, so a broken or hostile server cannot make the check
// hold an unbounded body in memory.
inline constexpr std::size_t manifest_size_limit = std::size_t{16} << 20;

// How long the check waits on the network: a server (or proxy) that sends
// nothing for `stall_limit`, the wait for the answer's head included, ends
// the check with a Network error, since every later endpoint would likely
// wait the same way; an endpoint whose connection is not open after
// `connect_limit` counts as unreachable.
struct CheckLimits {
  std::chrono::milliseconds stall_limit = std::chrono::seconds(60);
  std::chrono::milliseconds connect_limit = std::chrono::seconds(30);
};

// Fills the placeholders of an endpoint text, every occurrence, in this
// order: "{{current_version}}" with the installed version in normal form,
// percent-encoded (control bytes, 0x7F, bytes from 0x80 up and "+"), then
// "{{target}}" and "{{arch}}" of `target` as they are.
[[nodiscard]] std::string substitute_endpoint_placeholders(std::string_view endpoint, const core::SemVer& installed,
                                                           const UpdateTarget& target = windows_x86_64);

// Asks the endpoints, in order, for a release manifest and reports what the
// first usable one offers compared with `installed`. Blocks for the whole
// exchange; callers run it on a worker thread. Each endpoint gets a fresh
// client from `transports`, and nothing is kept between calls.
//
// Ends at the first endpoint that answers 204 (UpToDate), whose URL is
// invalid, that redirects from https to http, whose body cannot be read, is
// larger than manifest_size_limit, has a header value that is not text or is
// not JSON (all Api), that goes quiet for `limits.stall_limit` or whose proxy
// answers 407 and will not be satisfied (both Network), or whose manifest
// decodes. Endpoints that cannot
// be reached or answer outside 2xx are skipped silently; a manifest that
// does not decode is remembered (Json) and the next endpoint is tried.
// The package entry is `target`'s; a manifest without it is TargetNotFound.
[[nodiscard]] std::expected<ReleaseInfo, UpdateError> check_for_update(
    std::span<const core::Url> endpoints, const core::SemVer& installed,
    const net::TransportFactory& transports = net::make_system_transport, const UpdateTarget& target = windows_x86_64,
    const CheckLimits& limits = {});

}  // namespace tirvon::update
