#pragma once
// How the WebView2 run time is found and started, by the rules its
// documentation gives for the loader: which sources may override the
// program's own choices (environment variables, then policies), in which
// order the release channels are searched, and which versions are good
// enough. Portable: the Windows loader only answers the lookups (the
// process environment, the registry, the file system).

#include <array>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tirvon::platform::webview2_search {

// The oldest run time the loader accepts: the one that offers every
// interface the host needs. Interfaces newer than it are used when the run
// time has them and skipped otherwise.
inline constexpr std::string_view oldest_runtime_version = "86.0.616.0";

// The release channels, most stable first.
enum class Channel { Runtime, Beta, Dev, Canary };
inline constexpr std::array<Channel, 4> channels_most_stable_first = {Channel::Runtime, Channel::Beta, Channel::Dev,
                                                                      Channel::Canary};
// The product code under which the system's updater records a channel.
[[nodiscard]] std::string_view product_code(Channel channel);
[[nodiscard]] std::string_view channel_name(Channel channel);

// Where an installation or a policy is recorded: for the machine or for
// the current user.
enum class Scope { Machine, User };

// What the environment and policies may set for the loader.
// The channel search kind is the newer name of the release channel
// preference: either set to 1 puts the least stable channel first.
enum class Setting {
  BrowserExecutableFolder,
  UserDataFolder,
  AdditionalBrowserArguments,
  ReleaseChannelPreference,
  ChannelSearchKind
};
// WEBVIEW2_BROWSER_EXECUTABLE_FOLDER and the like.
[[nodiscard]] std::string_view environment_variable(Setting setting);
// The policy key under Software\Policies\Microsoft\Edge\WebView2\ whose
// values, named after a program (or "*" for every program), hold the setting.
[[nodiscard]] std::string_view policy_name(Setting setting);

// The answers of the system, UTF-8; nothing for an absent value.
struct Lookups {
  std::function<std::optional<std::string>(std::string_view variable)> environment;
  std::function<std::optional<std::string>(Scope scope, std::string_view policy, std::string_view program)> policy;
};

// A setting's override, from the first source that has one: the
// environment variable; the machine's policy for `program` (the file name
// of the running program, as "erp-tirvon.exe"), then for every program
// ("*"); the user's policy likewise. An empty value is no override.
[[nodiscard]] std::optional<std::string> override_of(Setting setting, const Lookups& lookups, std::string_view program);

struct Overrides {
  std::optional<std::string> browser_executable_folder;
  std::optional<std::string> user_data_folder;
  std::optional<std::string> additional_browser_arguments;
  // A release channel preference or channel search kind of "1" reverses the
  // channel order, so the least stable channel is tried first.
  bool least_stable_first = false;
};
[[nodiscard]] Overrides read_overrides(const Lookups& lookups, std::string_view program);

// The channels in search order: the run time, Beta, Dev, Canary, or the reverse.
[[nodiscard]] std::vector<Channel> channel_order(bool least_stable_first);

// Compares dotted version numbers ("120.0.2210.91") part by part, missing
// parts counting as 0: negative, 0 or positive. Nothing when either is not
// a version.
[[nodiscard]] std::optional<int> compare_versions(std::string_view left, std::string_view right);
// A version the registry records that the loader may use: a version, not
// the "0.0.0.0" an uninstalled run time leaves behind, and no older than `oldest`.
[[nodiscard]] bool usable_version(std::string_view version, std::string_view oldest = oldest_runtime_version);

// An installation the registry records for a channel in a scope: its
// version and the folder of that version (the one holding EBWebView).
struct Installation {
  std::string version;
  std::string folder;
};
struct Found {
  Channel channel;
  Scope scope;
  Installation installation;
};
// The first usable installation: channel by channel in `order`, for the
// machine before the user, each in the order `installed` lists them, whose
// version is usable and whose folder `has_engine` confirms.
[[nodiscard]] std::optional<Found> find_installed(
    const std::vector<Channel>& order, const std::function<std::vector<Installation>(Channel, Scope)>& installed,
    const std::function<bool(const std::string& folder)>& has_engine);

// The documentation refuses a fixed-version folder inside a browser's own
// installation (a path holding \Edge\Application\).
[[nodiscard]] bool is_browser_installation_folder(std::string_view folder);

// The engine's argument text: the program's own, then an override's,
// space-separated (the override adds to them; it does not replace them).
[[nodiscard]] std::string merged_arguments(std::string_view own, const std::optional<std::string>& added);

}  // namespace tirvon::platform::webview2_search
