#include <array>
#include <iostream>
#include <nlohmann/json.hpp>

#include "cli.hpp"
#include "commands.hpp"
#include "core/base64.hpp"
#include "core/rfc3339.hpp"
#include "core/semver.hpp"
#include "core/url/url.hpp"
#include "update/minisign.hpp"

namespace tirvon::tools {
namespace {

// The platform entry the Windows x86-64 application selects from a manifest.
constexpr std::string_view platform_key = "windows-x86_64";

// Filled by collect, which returns it only when all its checks have passed, so render does no
// checking of its own. The two optional fields stay empty when their option is absent.
struct ManifestInput {
  std::string version;  // normal form
  std::optional<std::string> notes;
  std::optional<std::string> pub_date;
  std::string url;  // normalised
  std::string signature;
  bool with_elevated_task = false;
};

// Everything the application's manifest decoder would refuse is refused here,
// before anything is written.
std::expected<ManifestInput, std::string> collect(const Options& options) {
  ManifestInput input;

  auto version_text = options.required("--version");
  if (!version_text) return std::unexpected(version_text.error());
  std::string_view version = *version_text;
  while (version.starts_with('v')) version.remove_prefix(1);
  const auto version_parsed = core::SemVer::parse(version);
  if (!version_parsed) return std::unexpected("--version '" + *version_text + "': " + version_parsed.error().message);
  input.version = version_parsed->to_string();

  auto url_text = options.required("--package-url");
  if (!url_text) return std::unexpected(url_text.error());
  const auto url = core::Url::parse(*url_text);
  if (!url) return std::unexpected("--package-url '" + *url_text + "': " + url.error().message);
  // The application downloads over HTTP(S) only; any other scheme would
  // pass the manifest check and then fail on every user's machine.
  if (url->scheme() != "https" && url->scheme() != "http") {
    return std::unexpected("--package-url '" + *url_text + "': the scheme must be https or http");
  }
  input.url = url->href();

  if (const auto notes = options.value("--notes")) {
    auto text = read_text_argument(*notes);
    if (!text) return std::unexpected(text.error());
    input.notes = std::move(*text);
  }

  if (const auto pub_date = options.value("--pub-date")) {
    const auto parsed = core::parse_rfc3339(*pub_date);
    if (!parsed) return std::unexpected("--pub-date '" + *pub_date + "': " + parsed.error().message);
    input.pub_date = *pub_date;
  }

  auto minisig_path = options.required("--minisig");
  if (!minisig_path) return std::unexpected(minisig_path.error());
  const auto minisig = read_file_bytes(*minisig_path);
  if (!minisig) return std::unexpected(minisig.error());
  // The manifest carries the whole file, Base64-encoded; decoding it the way
  // the application will proves that the field is usable.
  input.signature = core::base64_encode(*minisig);
  if (const auto parsed = update::MinisignSignature::decode(input.signature); !parsed) {
    return std::unexpected("'" + *minisig_path + "' is not a minisign signature file: " + parsed.error().display());
  }

  input.with_elevated_task = options.flag("--with-elevated-task");
  return input;
}

std::string render(const ManifestInput& input) {
  using nlohmann::ordered_json;
  ordered_json entry;
  entry["signature"] = input.signature;
  entry["url"] = input.url;
  entry["with_elevated_task"] = input.with_elevated_task;

  ordered_json manifest;
  manifest["version"] = input.version;
  manifest["notes"] = input.notes ? ordered_json(*input.notes) : ordered_json(nullptr);
  manifest["pub_date"] = input.pub_date ? ordered_json(*input.pub_date) : ordered_json(nullptr);
  manifest["platforms"][std::string(platform_key)] = std::move(entry);
  return manifest.dump(2) + "\n";
}

}  // namespace

int run_manifest(std::span<char* const> args) {
  static constexpr std::array<std::string_view, 8> valued = {
      "--version", "--package-url", "--minisig", "--notes", "--pub-date", "--output", "--package", "--public-key"};
  static constexpr std::array<std::string_view, 1> flags = {"--with-elevated-task"};
  const auto fail = [](const std::string& message) { return report_usage_error("manifest", message); };

  const auto options = Options::parse(args, valued, flags);
  if (!options) return fail(options.error());
  const auto input = collect(*options);
  if (!input) return fail(input.error());

  const auto package_path = options->value("--package");
  const auto key_arg = options->value("--public-key");
  if (package_path.has_value() != key_arg.has_value()) {
    return fail("--package and --public-key go together: the package is checked against the key");
  }
  if (key_arg) {
    const auto package = read_file_bytes(*package_path);
    if (!package) return fail(package.error());
    const auto key = read_text_argument(*key_arg);
    if (!key) return fail(key.error());
    if (const auto verified = update::verify_signature(*package, input->signature, *key, nullptr, input->version);
        !verified) {
      print_update_error(verified.error());
      return exit_update_error;
    }
  } else {
    // Without the key the signature cannot be checked, but a manifest whose
    // signature names another release, or none, is refused by every
    // installation all the same: it is never written.
    const auto signature = update::MinisignSignature::decode(input->signature);
    if (!signature) return fail(signature.error().display());
    if (const auto bound = update::minisign_check_signed_version(signature->trusted_comment, input->version); !bound) {
      print_update_error(bound.error());
      return exit_update_error;
    }
  }

  // Release notes come from a file the engineer wrote; text that is not
  // UTF-8 cannot go into the JSON the application reads.
  std::string text;
  try {
    text = render(*input);
  } catch (const nlohmann::json::type_error&) {
    return fail("--notes is not valid UTF-8 text");
  }

  if (const auto output = options->value("--output")) {
    if (const auto written = write_file_atomically(*output, text); !written) return fail(written.error());
  } else {
    std::cout << text;
  }
  return exit_ok;
}

}  // namespace tirvon::tools
