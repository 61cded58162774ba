#pragma once

// The release manifest an update endpoint serves, and the two steps that
// turn a response body into one: reading the body as JSON (a failure means
// the endpoint is broken, and the check stops) and decoding that JSON as a
// manifest (a failure means this endpoint's manifest is unusable, and the
// check may try the next one).

#include <expected>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "core/json_nesting.hpp"
#include "core/rfc3339.hpp"
#include "core/semver.hpp"
#include "core/url/url.hpp"
#include "update/update_error.hpp"

namespace tirvon::update {

// Where and how to fetch one platform's installer package.
struct ManifestPlatformEntry {
  core::Url url;
  std::string signature;
  bool with_elevated_task = false;
};

// Platform key -> entry, every entry already validated.
using ManifestPlatforms = std::map<std::string, ManifestPlatformEntry, std::less<>>;

struct UpdateManifest {
  core::SemVer version;
  std::optional<std::string> notes;
  std::optional<core::DateTime> pub_date;
  // The platforms shape carries a map; the flat shape one entry taken from
  // the top level, which then serves every platform.
  std::variant<ManifestPlatforms, ManifestPlatformEntry> download;
};

// Strict JSON: UTF-8 throughout (a byte-order mark is not JSON either),
// whitespace only around the one value, at most core::json_max_nesting
// nested arrays and objects (deeper JSON is not a manifest of ours). A key
// written twice in an object keeps its last value. The error is a Json
// error with the reader's message.
[[nodiscard]] std::expected<nlohmann::json, UpdateError> read_json_document(std::string_view body);

// Decodes a JSON value as a manifest. Keys are matched exactly; unknown keys
// are ignored. The error is a Json error with the decoder's message, e.g.
// "missing field `version`" or "the `url` field was not set on the updater
// response".
[[nodiscard]] std::expected<UpdateManifest, UpdateError> decode_manifest(const nlohmann::json& value);

}  // namespace tirvon::update
