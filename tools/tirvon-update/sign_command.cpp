// `tirvon-update sign` and `tirvon-update keygen`: the minisign formats
// written by the release tool itself, so a release needs no other program.

#include <array>
#include <chrono>
#include <filesystem>
#include <iostream>
#include <nlohmann/json.hpp>

#include "cli.hpp"
#include "commands.hpp"
#include "core/base64.hpp"
#include "core/semver.hpp"
#include "update/minisign.hpp"
#include "update/minisign_signing.hpp"

namespace tirvon::tools {
namespace {

// The password and the file's text are wiped once the key is open: from
// then on only the opened key holds the secret.
std::expected<update::MinisignSecretKey, std::string> open_secret_key(const std::string& path) {
  // Not const, because the buffer is wiped in place once its content has been copied into `text`.
  // From that point each way out of the function has to wipe `text` as well.
  auto bytes = read_file_bytes(path);
  if (!bytes) return std::unexpected(bytes.error());
  std::string text(bytes->begin(), bytes->end());
  update::minisign_wipe(*bytes);
  // Holds either an error or a bool: `!encrypted` means the text could not be interpreted, while
  // `*encrypted` says whether a password is needed. Mixing up the two would treat an unencrypted
  // key as a failure.
  const auto encrypted = update::minisign_secret_key_is_encrypted(text);
  if (!encrypted) {
    update::minisign_wipe(text);
    return std::unexpected("'" + path + "': " + encrypted.error().message);
  }
  // Stays empty for an unencrypted key, which is different from holding an empty password.
  std::optional<std::string> password;
  if (*encrypted) {
    auto given = signing_password(false);
    if (!given) {
      update::minisign_wipe(text);
      return std::unexpected(given.error());
    }
    password = std::move(*given);
  }
  // The result is examined only after both wipes, so a key that fails to open leaves no more
  // behind than one that opens.
  auto key = update::minisign_open_secret_key(text, password);
  update::minisign_wipe(text);
  if (password) update::minisign_wipe(*password);
  if (!key) return std::unexpected("'" + path + "': " + key.error().message);
  // Moves the key out of the local result rather than copying it, which is why `key` is not const.
  return *std::move(key);
}

// The error_code overload reports a failed query as false instead of throwing, so run_keygen needs
// no exception handling around it.
bool exists(const std::string& path) {
  std::error_code ec;
  return std::filesystem::exists(file_path(path), ec);
}

}  // namespace

// Arguments are checked before any file is read, and the package is read before the key is opened,
// so nobody types a password for a run that a bad option or an unreadable package would end
// anyway.
int run_sign(std::span<char* const> args) {
  static constexpr std::array<std::string_view, 4> valued = {"--secret-key", "--output", "--trusted-comment",
                                                             "--version"};
  static constexpr std::array<std::string_view, 2> flags = {"--prehash", "--legacy"};
  const auto fail = [](const std::string& message) { return report_usage_error("sign", message); };

  // The final 1 admits a single operand, the package. A second one fails in parsing; none at all
  // is caught by the next check but one.
  const auto options = Options::parse(args, valued, flags, 1);
  if (!options) return fail(options.error());
  if (options->positionals().empty()) return fail("the package to sign is required");
  if (options->flag("--prehash") && options->flag("--legacy")) return fail("--prehash and --legacy exclude each other");
  const auto key_path = options->required("--secret-key");
  if (!key_path) return fail(key_path.error());
  const std::string package_path = options->positionals().front();
  // Pre-hashing is the default, so --prehash merely states it and matters only in the conflict
  // check above.
  const bool prehashed = !options->flag("--legacy");

  // The release the package is signed as: the application refuses the
  // package when it is offered as any other.
  std::optional<std::string> version;
  if (const auto given = options->value("--version")) {
    std::string_view text = *given;
    while (text.starts_with('v')) text.remove_prefix(1);
    const auto parsed = core::SemVer::parse(text);
    if (!parsed) return fail("--version '" + *given + "': " + parsed.error().message);
    // The normal form is stored, not the text as typed: "v1.2.3" becomes "1.2.3". run_manifest
    // strips and normalises its --version the same way, so both commands arrive at the same text
    // for the same release.
    version = parsed->to_string();
  }

  const auto package = read_file_bytes(package_path);
  if (!package) return fail(package.error());
  const auto key = open_secret_key(*key_path);
  if (!key) return fail(key.error());

  std::string comment;
  if (const auto given = options->value("--trusted-comment")) {
    comment = *given;
  } else {
    const auto now =
        std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch());
    // Only the last path component enters the comment: for "out/app.zip" it is "app.zip".
    comment =
        update::minisign_default_trusted_comment(now.count(), path_text(file_path(package_path).filename()), prehashed);
  }
  // Added to a given comment as well as to the default one, after a tab, and before signing
  // because minisign_sign takes the finished comment.
  if (version) comment += "\t" + std::string(update::minisign_version_field) + *version;
  const auto signature = update::minisign_sign(*package, *key, prehashed, comment);
  if (!signature) return fail(signature.error().message);

  // The suffix follows the full name, so "out/app.zip" gives "out/app.zip.minisig" beside the
  // package. A file already there is replaced.
  const std::string output = options->value("--output").value_or(package_path + ".minisig");
  if (const auto written = write_file_atomically(output, *signature); !written) return fail(written.error());
  nlohmann::ordered_json result;
  result["signature"] = output;
  result["algorithm"] = prehashed ? "ED" : "Ed";
  std::cout << result.dump() << '\n';
  return exit_ok;
}

int run_keygen(std::span<char* const> args) {
  static constexpr std::array<std::string_view, 2> valued = {"--public-key", "--secret-key"};
  static constexpr std::array<std::string_view, 2> flags = {"--unencrypted", "--force"};
  const auto fail = [](const std::string& message) { return report_usage_error("keygen", message); };

  const auto options = Options::parse(args, valued, flags);
  if (!options) return fail(options.error());
  const auto public_path = options->required("--public-key");
  if (!public_path) return fail(public_path.error());
  const auto secret_path = options->required("--secret-key");
  if (!secret_path) return fail(secret_path.error());
  // The public key is written last, so with one path for both it would replace the secret key just
  // made.
  if (*public_path == *secret_path) return fail("--public-key and --secret-key must be different files");
  // A secret key overwritten by mistake cannot be had back, and with it
  // every installation that trusts it could never be updated again.
  if (!options->flag("--force")) {
    // Both paths are tested before a password is asked for or anything is written, so a refusal
    // leaves an existing pair untouched.
    for (const auto& path : {*public_path, *secret_path}) {
      if (exists(path)) return fail("'" + path + "' exists; give --force to replace it");
    }
  }

  std::optional<std::string> password;
  if (!options->flag("--unencrypted")) {
    // Asks twice, since a mistyped password on a new key would leave it impossible to open.
    auto given = signing_password(true);
    if (!given) return fail(given.error());
    password = std::move(*given);
  }
  auto files = update::minisign_generate_key_pair(password);
  if (password) update::minisign_wipe(*password);
  if (!files) return fail(files.error().message);
  // The secret key goes first, readable by its owner only. The outcome is kept and checked after
  // the wipe, so a failed write also clears the text from memory, and no public key is written
  // without its secret half.
  const auto written_secret = write_file_atomically(*secret_path, files->secret_key_file, true);
  update::minisign_wipe(files->secret_key_file);
  if (!written_secret) return fail(written_secret.error());
  // A failure here leaves the secret key file in place, so running the same command again needs
  // --force.
  if (const auto written = write_file_atomically(*public_path, files->public_key_file); !written) {
    return fail(written.error());
  }

  nlohmann::ordered_json result;
  // The JSON gives the secret key's path, never its content.
  result["key_id"] = files->key_id_hex;
  result["public_key"] = *public_path;
  result["secret_key"] = *secret_path;
  // The form the TIRVON_UPDATE_PUBLIC_KEY build setting takes.
  result["public_key_base64"] = core::base64_encode(
      std::span(reinterpret_cast<const std::uint8_t*>(files->public_key_file.data()), files->public_key_file.size()));
  std::cout << result.dump() << '\n';
  return exit_ok;
}

}  // namespace tirvon::tools
