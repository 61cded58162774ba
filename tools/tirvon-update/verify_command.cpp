/*
 * Checks a package against a minisign signature and a public key, and reports the outcome through
 * the exit code. All three options are required and are tested before any input is read. Missing
 * options and unreadable input give a usage error, whereas a completed check that fails gives
 * exit_update_error, so a calling script can tell the two apart.
 */
#include <array>
#include <iostream>

#include "cli.hpp"
#include "commands.hpp"
#include "update/minisign.hpp"

namespace tirvon::tools {

int run_verify(std::span<char* const> args) {
  static constexpr std::array<std::string_view, 3> valued = {"--package", "--signature", "--public-key"};
  const auto fail = [](const std::string& message) { return report_usage_error("verify", message); };

  const auto options = Options::parse(args, valued, {});
  if (!options) return fail(options.error());
  const auto package_path = options->required("--package");
  if (!package_path) return fail(package_path.error());
  const auto signature_arg = options->required("--signature");
  if (!signature_arg) return fail(signature_arg.error());
  const auto key_arg = options->required("--public-key");
  if (!key_arg) return fail(key_arg.error());

  const auto package = read_file_bytes(*package_path);
  if (!package) return fail(package.error());
  const auto signature = read_text_argument(*signature_arg);
  if (!signature) return fail(signature.error());
  const auto key = read_text_argument(*key_arg);
  if (!key) return fail(key.error());

  // This is the same function run_manifest uses for its optional check.
  const auto verified = update::verify_signature(*package, *signature, *key);
  if (!verified) {
    print_update_error(verified.error());
    return exit_update_error;
  }
  std::cout << "verified\n";
  return exit_ok;
}

}  // namespace tirvon::tools
