#pragma once

#include <string>
#include <string_view>
#include <utility>

namespace tirvon::update {

// The closed set of ways an update step can fail. The check, the download,
// the signature check and the installation all report through this one type,
// so the prompt flow can show any of them the same way.
enum class UpdateErrorKind {
  Builder,
  Api,
  Json,
  ReleaseNotFound,
  TargetNotFound,
  UpToDate,
  Io,
  Network,
  Base64,
  SignatureUtf8,
  Minisign,
  InvalidUpdaterFormat,
  Cancelled,
};

// The kind's name as written in UpperCamelCase ("UpToDate"); machine-readable
// output such as the release tool's JSON uses it.
[[nodiscard]] std::string_view kind_name(UpdateErrorKind kind);

// An update failure: its kind and the text that goes with it. What `message`
// holds depends on the kind:
//   Builder, Api, Json, Network   the failing component's message
//   TargetNotFound                the platform key that was missing
//   Io                            the operating system's error text
//   Base64                        the Base64 decoder's message
//   SignatureUtf8                 the Base64 text whose decoding was not UTF-8
//   Minisign                      the minisign parser's or verifier's message
//   ReleaseNotFound, UpToDate, InvalidUpdaterFormat, Cancelled   empty
struct UpdateError {
  UpdateErrorKind kind = UpdateErrorKind::Api;
  std::string message;

  // The text users and pages see; update-status events carry it verbatim.
  [[nodiscard]] std::string display() const;
  [[nodiscard]] std::string_view kind_name() const { return update::kind_name(kind); }

  [[nodiscard]] static UpdateError builder(std::string message) {
    return {UpdateErrorKind::Builder, std::move(message)};
  }
  [[nodiscard]] static UpdateError api(std::string message) { return {UpdateErrorKind::Api, std::move(message)}; }
  [[nodiscard]] static UpdateError json(std::string message) { return {UpdateErrorKind::Json, std::move(message)}; }
  [[nodiscard]] static UpdateError release_not_found() { return {UpdateErrorKind::ReleaseNotFound, {}}; }
  [[nodiscard]] static UpdateError target_not_found(std::string platform_key) {
    return {UpdateErrorKind::TargetNotFound, std::move(platform_key)};
  }
  [[nodiscard]] static UpdateError up_to_date() { return {UpdateErrorKind::UpToDate, {}}; }
  [[nodiscard]] static UpdateError io(std::string system_text) { return {UpdateErrorKind::Io, std::move(system_text)}; }
  [[nodiscard]] static UpdateError network(std::string message) {
    return {UpdateErrorKind::Network, std::move(message)};
  }
  [[nodiscard]] static UpdateError base64(std::string decoder_message) {
    return {UpdateErrorKind::Base64, std::move(decoder_message)};
  }
  [[nodiscard]] static UpdateError signature_utf8(std::string base64_text) {
    return {UpdateErrorKind::SignatureUtf8, std::move(base64_text)};
  }
  [[nodiscard]] static UpdateError minisign(std::string message) {
    return {UpdateErrorKind::Minisign, std::move(message)};
  }
  [[nodiscard]] static UpdateError invalid_updater_format() { return {UpdateErrorKind::InvalidUpdaterFormat, {}}; }
  // The user stopped the download before the package was complete.
  [[nodiscard]] static UpdateError cancelled() { return {UpdateErrorKind::Cancelled, {}}; }

  friend bool operator==(const UpdateError&, const UpdateError&) = default;
};

}  // namespace tirvon::update
