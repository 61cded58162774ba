/*
 * Decides which installed WebView2 engine to use and which outside settings change that choice.
 * Environment, policies and installations are reached through functions the caller passes in, so
 * the rules here touch no system themselves. The overrides tell which end of the channel order
 * comes first, and the search then walks that order and takes the first installation that has an
 * acceptable version and an engine in its folder.
 */
#include "platform/webview2_search.hpp"

#include <charconv>
#include <cstdint>

namespace tirvon::platform::webview2_search {
namespace {

// Accepts only decimal numbers joined by single dots. Empty parts, signs, spaces and numbers
// beyond 64 bits give nothing, so a damaged version is never half read.
std::optional<std::vector<std::uint64_t>> version_parts(std::string_view text) {
  std::vector<std::uint64_t> parts;
  if (text.empty()) return std::nullopt;
  while (true) {
    const auto dot = text.find('.');
    const std::string_view part = text.substr(0, dot);
    std::uint64_t value = 0;
    const auto [end, error] = std::from_chars(part.data(), part.data() + part.size(), value);
    // The end is compared because from_chars stops quietly at the first other character: "12a"
    // would pass as 12.
    if (part.empty() || error != std::errc() || end != part.data() + part.size()) return std::nullopt;
    parts.push_back(value);
    if (dot == std::string_view::npos) return parts;
    // After a trailing dot the text is now empty, and the next round refuses it as an empty part:
    // "1." is no version.
    text.remove_prefix(dot + 1);
  }
}

}  // namespace

std::string_view product_code(Channel channel) {
  switch (channel) {
    case Channel::Runtime: return "{F3017226-FE2A-4295-8BDF-00C3A9A7E4C5}";
    case Channel::Beta: return "{2CD8A007-E189-409D-A2C8-9AF4EF3C72AA}";
    case Channel::Dev: return "{0D50BFEC-CD6A-4F9A-964C-C7416E3ACB10}";
    case Channel::Canary: return "{65C35B14-6C1D-4122-AC46-7148CC9D6497}";
  }
  return {};
}

std::string_view channel_name(Channel channel) {
  switch (channel) {
    case Channel::Runtime: return "WebView2 Runtime";
    case Channel::Beta: return "Beta";
    case Channel::Dev: return "Dev";
    case Channel::Canary: return "Canary";
  }
  return {};
}

std::string_view environment_variable(Setting setting) {
  switch (setting) {
    case Setting::BrowserExecutableFolder: return "WEBVIEW2_BROWSER_EXECUTABLE_FOLDER";
    case Setting::UserDataFolder: return "WEBVIEW2_USER_DATA_FOLDER";
    case Setting::AdditionalBrowserArguments: return "WEBVIEW2_ADDITIONAL_BROWSER_ARGUMENTS";
    case Setting::ReleaseChannelPreference: return "WEBVIEW2_RELEASE_CHANNEL_PREFERENCE";
    case Setting::ChannelSearchKind: return "WEBVIEW2_CHANNEL_SEARCH_KIND";
  }
  return {};
}

std::string_view policy_name(Setting setting) {
  switch (setting) {
    case Setting::BrowserExecutableFolder: return "BrowserExecutableFolder";
    case Setting::UserDataFolder: return "UserDataFolder";
    case Setting::AdditionalBrowserArguments: return "AdditionalBrowserArguments";
    case Setting::ReleaseChannelPreference: return "ReleaseChannelPreference";
    case Setting::ChannelSearchKind: return "ChannelSearchKind";
  }
  return {};
}

// The first value that is not empty wins: the environment, then the machine's policy for the
// program, the machine's for "*", the user's for the program, the user's for "*". So a
// machine-wide "*" entry beats a user's entry for this very program.
std::optional<std::string> override_of(Setting setting, const Lookups& lookups, std::string_view program) {
  const auto present = [](std::optional<std::string> value) -> std::optional<std::string> {
    // An empty value counts as unset, so the search goes on to the next place.
    if (value && value->empty()) return std::nullopt;
    return value;
  };
  if (lookups.environment) {
    if (auto value = present(lookups.environment(environment_variable(setting)))) return value;
  }
  if (!lookups.policy) return std::nullopt;
  for (const Scope scope : {Scope::Machine, Scope::User}) {
    for (const std::string_view app : {program, std::string_view("*")}) {
      // Without a program name the "*" entries are still asked.
      if (app.empty()) continue;
      if (auto value = present(lookups.policy(scope, policy_name(setting), app))) return value;
    }
  }
  return std::nullopt;
}

Overrides read_overrides(const Lookups& lookups, std::string_view program) {
  Overrides overrides;
  overrides.browser_executable_folder = override_of(Setting::BrowserExecutableFolder, lookups, program);
  overrides.user_data_folder = override_of(Setting::UserDataFolder, lookups, program);
  overrides.additional_browser_arguments = override_of(Setting::AdditionalBrowserArguments, lookups, program);
  // Either setting is enough, and only the exact text "1" counts; an absent value compares
  // unequal.
  overrides.least_stable_first = override_of(Setting::ReleaseChannelPreference, lookups, program) == "1" ||
                                 override_of(Setting::ChannelSearchKind, lookups, program) == "1";
  return overrides;
}

std::vector<Channel> channel_order(bool least_stable_first) {
  std::vector<Channel> order(channels_most_stable_first.begin(), channels_most_stable_first.end());
  if (least_stable_first) return {order.rbegin(), order.rend()};
  return order;
}

// Parts are compared as numbers, so "100.0" is newer than "99.0", which a text comparison would
// turn round. Nothing comes back when either side is unreadable, and callers must not take that
// for equal.
std::optional<int> compare_versions(std::string_view left, std::string_view right) {
  const auto a = version_parts(left);
  const auto b = version_parts(right);
  if (!a || !b) return std::nullopt;
  for (std::size_t i = 0; i < std::max(a->size(), b->size()); ++i) {
    const std::uint64_t x = i < a->size() ? (*a)[i] : 0;
    const std::uint64_t y = i < b->size() ? (*b)[i] : 0;
    if (x != y) return x < y ? -1 : 1;
  }
  return 0;
}

bool usable_version(std::string_view version, std::string_view oldest) {
  // Refused whatever the oldest accepted version is. An unreadable version gets past this line,
  // since nothing is not equal to 0, and is refused by the last one.
  if (compare_versions(version, "0.0.0.0") == 0) return false;
  const auto compared = compare_versions(version, oldest);
  return compared && *compared >= 0;
}

std::optional<Found> find_installed(const std::vector<Channel>& order,
                                    const std::function<std::vector<Installation>(Channel, Scope)>& installed,
                                    const std::function<bool(const std::string& folder)>& has_engine) {
  // Channel outranks scope, and scope outranks version: a user's installation of an earlier
  // channel is taken before a machine's of a later one, and a newer version further on is not
  // looked for.
  for (const Channel channel : order) {
    for (const Scope scope : {Scope::Machine, Scope::User}) {
      for (auto& installation : installed(channel, scope)) {
        // The folder is examined only when the version is acceptable.
        if (!usable_version(installation.version) || !has_engine(installation.folder)) continue;
        return Found{channel, scope, std::move(installation)};
      }
    }
  }
  return std::nullopt;
}

// Matches the folder itself and anything below it, whatever the slashes or the case of ASCII
// letters: "C:/X/Edge/Application/120.0" is one. The separators around both names keep
// "\EdgeWebView\Application" from matching.
bool is_browser_installation_folder(std::string_view folder) {
  std::string lowered(folder);
  for (char& c : lowered) {
    if (c == '/') c = '\\';
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return lowered.find("\\edge\\application\\") != std::string::npos || lowered.ends_with("\\edge\\application");
}

// The added arguments follow the program's own, and the joining space appears only when both have
// text: "--a" and "--b" give "--a --b".
std::string merged_arguments(std::string_view own, const std::optional<std::string>& added) {
  if (!added || added->empty()) return std::string(own);
  if (own.empty()) return *added;
  return std::string(own) + " " + *added;
}

}  // namespace tirvon::platform::webview2_search
