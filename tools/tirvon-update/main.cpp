// tirvon-update: the release engineer's companion to the application's
// self-update. It runs the application's own update code, so what it accepts
// is exactly what users' installations will accept.

#include <iostream>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "cli.hpp"
#include "commands.hpp"
#include "platform/process.hpp"

namespace {

// Goes out unchanged on two routes: to standard output with status 0 when help was asked for, and
// to standard error with status 2 when the command is absent or unknown. Nothing ties it to the
// option lists the subcommands hand to their parsers, so an option added or renamed there has to
// be edited here too. The doubled braces around current_version, target and arch appear as
// written, because the text is streamed and never passed through a formatter.
constexpr std::string_view usage_text =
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
    "      the .minisig FILE made by `sign --version V` (or `minisign -S -t \"version:V\"`).\n"
    "      The signature's trusted comment must name V, as the application requires\n"
    "      (exit 1 with the JSON error otherwise). With --package and --public-key the\n"
    "      package is verified first (exit 1 with the JSON error if it fails). Without\n"
    "      --output the manifest goes to standard output; notes and pub_date are null\n"
    "      when not given.\n"
    "\n"
    "  tirvon-update check [--installed VERSION] ENDPOINT...\n"
    "      Runs the application's update check against the ENDPOINT URLs, in order\n"
    "      ({{current_version}}, {{target}} and {{arch}} are filled in as the application\n"
    "      does), as if VERSION were installed (default: the application's own version).\n"
    "      Prints the release found as JSON (exit 0), or {\"kind\", \"display\"} JSON\n"
    "      (exit 1), e.g. UpToDate for a 204 answer or Builder when no ENDPOINT is given.\n"
    "      --endpoint URL and --current-version VERSION are accepted as well.\n"
    "\n"
    "  tirvon-update inspect PACKAGE [--elevated-task] [--mode passive|quiet|basic_ui] [-- ARG...]\n"
    "      Does what the application's installation does with the package file, short of\n"
    "      starting anything: creates a fresh work folder in the temporary folder, classifies\n"
    "      the package, unpacks or writes the installer there, and prints\n"
    "      {\"kind\": \"nsis\"|\"msi\", \"installer\", \"program\", \"arguments\"} as JSON (exit 0),\n"
    "      or {\"kind\", \"display\"} JSON (exit 1). The ARGs stand for the application's\n"
    "      start-up arguments; --mode defaults to the application's install mode. With\n"
    "      --elevated-task an \"elevated_task\" member names the scheduled task and its\n"
    "      hand-over file (null for an executable installer); the task is not queried.\n"
    "\n"
    "  tirvon-update sign --secret-key FILE [--prehash|--legacy] [--trusted-comment TEXT]\n"
    "                     [--version V] [--output FILE] PACKAGE\n"
    "      Signs PACKAGE with a minisign secret-key file and writes PACKAGE.minisig (or\n"
    "      FILE), the file `manifest --minisig` takes and `minisign -V` accepts.\n"
    "      Pre-hashed (\"ED\", BLAKE2b-512 of the package) unless --legacy (\"Ed\").\n"
    "      The trusted comment defaults to the time and the package's file name;\n"
    "      --version adds \"version:V\" to it: the application installs the package\n"
    "      only when a manifest offers it as that version, so a release is signed\n"
    "      with it (without it, the application and `manifest` refuse the package).\n"
    "      An encrypted key's password is read from the environment variable\n"
    "      TIRVON_SIGNING_PASSWORD when set, else asked for on the terminal without echo.\n"
    "      Prints {\"signature\", \"algorithm\"} as JSON (exit 0).\n"
    "\n"
    "  tirvon-update keygen --public-key FILE --secret-key FILE [--unencrypted] [--force]\n"
    "      Makes a new key pair in minisign's formats. The secret key is encrypted\n"
    "      (scrypt) with a password from TIRVON_SIGNING_PASSWORD or asked for twice on\n"
    "      the terminal, unless --unencrypted. Existing files are kept unless --force.\n"
    "      Prints {\"key_id\", \"public_key\", \"secret_key\", \"public_key_base64\"} as\n"
    "      JSON; public_key_base64 is the value of the TIRVON_UPDATE_PUBLIC_KEY build setting.\n"
    "\n"
    "Bad arguments and unreadable or unwritable files end with a message and exit 2.\n";

}  // namespace

// Both platform branches build the same `args` view: program name at index 0, command at index 1,
// the command's own arguments from index 2. The code after them is therefore platform-neutral, and
// a subcommand's return value becomes the process status unchanged.
int main(int argc, char** argv) {
#ifdef _WIN32
  // The arguments as UTF-8 from the wide command line (GetCommandLineW):
  // the C run time's narrow argv has passed through the ANSI code page.
  std::vector<std::string> wide_arguments = tirvon::platform::system_process().startup_arguments();
  // The list gets a program name in front so that its indexes match those of argv; without it,
  // args[1] would be the command's first option. argc may be 0, in which case argv[0] is no usable
  // string and a fixed name stands in.
  wide_arguments.insert(wide_arguments.begin(), argc > 0 ? std::string(argv[0]) : std::string("tirvon-update"));
  // These pointers borrow the strings' own buffers. They are collected only after the insertion
  // above, since inserting can move the strings and leave earlier pointers dangling. From here on
  // `wide_arguments` must neither change nor go away while `args` is in use; both live until main
  // returns.
  std::vector<char*> pointers;
  // The loop variable has to be a reference: with a copy, each pointer would refer to a string
  // destroyed at the end of its turn. data() is null-terminated, which the later conversions from
  // char* to string_view rely on.
  for (std::string& argument : wide_arguments) pointers.push_back(argument.data());
  // Unlike argv, this array has no null pointer after its last entry, so the span's size is the
  // only bound.
  const std::span<char* const> args(pointers.data(), pointers.size());
#else
  // The null pointer that ends argv stays outside the span, giving the same contents as the
  // Windows branch.
  const std::span<char* const> args(argv, static_cast<std::size_t>(argc));
#endif
  // Guards args[1] and subspan(2) below, which are undefined on a shorter span. A run without a
  // command counts as a usage error, so the text goes to standard error.
  if (args.size() < 2) {
    std::cerr << usage_text;
    return tirvon::tools::exit_usage;
  }
  const std::string_view command = args[1];
  // With a command and nothing else this is an empty span, not an error: `tirvon-update sign`
  // reaches run_sign, which reports what it lacks.
  const auto rest = args.subspan(2);
  // Help only where it leads: as the command, or right after it. Further on
  // "-h" may be an option's value, and a script must not read the usage
  // text's exit status as the command's success.
  const auto asks_for_help = [](std::string_view arg) { return arg == "--help" || arg == "-h"; };
  // The emptiness test must come before rest[0]. `sign -h` prints the usage text, while `sign
  // --trusted-comment -h app.zip` goes on to run_sign. The bare word "help" counts only as the
  // command, so in `sign help` it is the name of the package.
  if (asks_for_help(command) || command == "help" || (!rest.empty() && asks_for_help(rest[0]))) {
    std::cout << usage_text;
    return tirvon::tools::exit_ok;
  }
  // Names are compared exactly, including case. A new subcommand needs a declaration in
  // commands.hpp, a line here and a paragraph in the usage text.
  if (command == "verify") return tirvon::tools::run_verify(rest);
  if (command == "manifest") return tirvon::tools::run_manifest(rest);
  if (command == "check") return tirvon::tools::run_check(rest);
  if (command == "inspect") return tirvon::tools::run_inspect(rest);
  if (command == "sign") return tirvon::tools::run_sign(rest);
  if (command == "keygen") return tirvon::tools::run_keygen(rest);
  // Standard output stays empty on this path, so a script that captures a subcommand's JSON never
  // receives the usage text in its place.
  std::cerr << "tirvon-update: unknown command '" << command << "'\n" << usage_text;
  return tirvon::tools::exit_usage;
}
