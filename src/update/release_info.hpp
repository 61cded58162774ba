#pragma once

#include <chrono>
#include <optional>
#include <string>

#include "core/rfc3339.hpp"
#include "core/semver.hpp"
#include "core/url/url.hpp"
#include "net/headers.hpp"

namespace tirvon::update {

// What a successful update check found. It is returned whether or not the
// offer is newer, so the prompt flow decides between asking and staying
// quiet; the download reads its package fields.
struct ReleaseInfo {
  bool is_newer = false;
  std::string version;  // the offered version in normal form ("1.0.4" for "v1.0.4")
  core::SemVer installed_version;
  std::optional<core::DateTime> pub_date;
  std::optional<std::string> notes;
  core::Url package_url;
  std::string signature;  // Base64 of the package's minisign signature file
  bool with_elevated_task = false;
  // Extra headers for the package download: the check's own headers less
  // Accept, which the download sets for itself.
  net::Headers request_headers;
  std::optional<std::chrono::milliseconds> request_timeout;
};

}  // namespace tirvon::update
