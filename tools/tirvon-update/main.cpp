// tirvon-update: the release engineer's companion to the application's
// self-update. It runs the application's own update code, so what it accepts
// is exactly what users' installations will accept.

#include <iostream>
#include <span>
#include <string_view>

#include "cli.hpp"
#include "commands.hpp"

namespace {

constexpr std::string_view kUsage =
    "usage:\n"
    "  tirvon-update verify --package FILE --signature TEXT|@FILE --public-key TEXT|@FILE\n"
    "      Checks FILE against a signature text (the Base64 of a .minisig file, as a\n"
    "      manifest carries it) and a public-key text (the Base64 of a minisign .pub\n"
    "      file, as the TIRVON_UPDATE_PUBLIC_KEY build setting carries it). @FILE reads\n"
    "      the text from a file, without its trailing line break.\n"
    "      Prints \"verified\" (exit 0) or {\"kind\", \"display\"} JSON (exit 1).\n"
    "\n"
    "  tirvon-update manifest --version V --package-url URL --minisig FILE\n"
    "                         [--notes TEXT|@FILE] [--pub-date RFC3339] [--with-elevated-task]\n"
    "                         [--package FILE --public-key TEXT|@FILE] [--output FILE]\n"
    "      Writes a release manifest for windows-x86_64 whose signature is the Base64 of\n"
    "      the .minisig FILE made by `minisign -S`. With --package and --public-key the\n"
    "      package is verified first (exit 1 with the JSON error if it fails). Without\n"
    "      --output the manifest goes to standard output; notes and pub_date are null\n"
    "      when not given.\n"
    "\n"
    "Bad arguments and unreadable or unwritable files end with a message and exit 2.\n";

}  // namespace

int main(int argc, char** argv) {
  const std::span<char* const> args(argv, static_cast<std::size_t>(argc));
  if (args.size() < 2) {
    std::cerr << kUsage;
    return tirvon::tools::exit_usage;
  }
  const std::string_view command = args[1];
  const auto rest = args.subspan(2);
  for (const std::string_view arg : rest) {
    if (arg == "--help" || arg == "-h") {
      std::cout << kUsage;
      return tirvon::tools::exit_ok;
    }
  }
  if (command == "verify") return tirvon::tools::run_verify(rest);
  if (command == "manifest") return tirvon::tools::run_manifest(rest);
  if (command == "--help" || command == "-h" || command == "help") {
    std::cout << kUsage;
    return tirvon::tools::exit_ok;
  }
  std::cerr << "tirvon-update: unknown command '" << command << "'\n" << kUsage;
  return tirvon::tools::exit_usage;
}
