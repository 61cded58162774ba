// The loader's rules for finding the WebView2 run time: where overrides
// come from and in which order, the channel order, and which versions
// count.

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <tuple>

#include "platform/webview2_search.hpp"

namespace tirvon::platform::webview2_search {
namespace {

// A system with the given environment variables and policy values
// ("<scope>|<policy>|<program>", scope "machine" or "user").
struct System {
  // The outer key of a policy entry joins scope, policy and program with "|", in the same form
  // that lookups() builds when it is asked.
  std::map<std::string, std::string> environment;
  std::map<std::string, std::string> policies;

  // The two lambdas keep a pointer to this System, so it must outlive the Lookups it returns. A
  // name that is not in the map gives nullopt, while a variable set to an empty text comes back as
  // an empty text; that difference is what lets a case test the empty variable.
  Lookups lookups() const {
    Lookups lookups;
    lookups.environment = [this](std::string_view name) -> std::optional<std::string> {
      const auto found = environment.find(std::string(name));
      if (found == environment.end()) return std::nullopt;
      return found->second;
    };
    lookups.policy = [this](Scope scope, std::string_view policy,
                            std::string_view program) -> std::optional<std::string> {
      // A question for the machine's BrowserExecutableFolder of erp-tirvon.exe becomes
      // "machine|BrowserExecutableFolder|erp-tirvon.exe". The program is looked up literally, so
      // "*" is found only if the code under test asks for "*" itself.
      const std::string key = std::string(scope == Scope::Machine ? "machine" : "user") + "|" + std::string(policy) +
                              "|" + std::string(program);
      const auto found = policies.find(key);
      if (found == policies.end()) return std::nullopt;
      return found->second;
    };
    return lookups;
  }
};

TEST(Webview2Overrides, TheEnvironmentFirstThenTheMachinesPolicyThenTheUsers) {
  struct Case {
    const char* name;
    System system;
    std::optional<std::string> folder;
  };
  const std::string variable = "WEBVIEW2_BROWSER_EXECUTABLE_FOLDER";
  // The prefix ends in "|", so a row completes the key by appending a program name or "*".
  const std::string machine = "machine|BrowserExecutableFolder|";
  const std::string user = "user|BrowserExecutableFolder|";
  const std::vector<Case> cases = {
      {"nothing set", {}, std::nullopt},
      {"only the environment", {{{variable, "C:\\env"}}, {}}, "C:\\env"},
      {"the environment wins over every policy",
       {{{variable, "C:\\env"}}, {{machine + "erp-tirvon.exe", "C:\\m"}, {user + "erp-tirvon.exe", "C:\\u"}}},
       "C:\\env"},
      {"an empty variable is no override", {{{variable, ""}}, {{user + "*", "C:\\u"}}}, "C:\\u"},
      {"the machine's before the user's",
       {{}, {{machine + "*", "C:\\m"}, {user + "erp-tirvon.exe", "C:\\u"}}},
       "C:\\m"},
      {"this program's before every program's",
       {{}, {{machine + "*", "C:\\all"}, {machine + "erp-tirvon.exe", "C:\\me"}}},
       "C:\\me"},
      {"another program's is not ours", {{}, {{machine + "other.exe", "C:\\other"}}}, std::nullopt},
      {"the user's for every program", {{}, {{user + "*", "C:\\u"}}}, "C:\\u"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(override_of(Setting::BrowserExecutableFolder, c.system.lookups(), "erp-tirvon.exe"), c.folder);
  }
}

// Ties each setting to its two names, then proves with one source at a time that override_of
// really reads under them. A name swapped between two settings would fail here even if both
// lookups worked.
TEST(Webview2Overrides, EachSettingHasItsVariableAndPolicy) {
  const std::vector<std::tuple<Setting, std::string, std::string>> names = {
      {Setting::BrowserExecutableFolder, "WEBVIEW2_BROWSER_EXECUTABLE_FOLDER", "BrowserExecutableFolder"},
      {Setting::UserDataFolder, "WEBVIEW2_USER_DATA_FOLDER", "UserDataFolder"},
      {Setting::AdditionalBrowserArguments, "WEBVIEW2_ADDITIONAL_BROWSER_ARGUMENTS", "AdditionalBrowserArguments"},
      {Setting::ReleaseChannelPreference, "WEBVIEW2_RELEASE_CHANNEL_PREFERENCE", "ReleaseChannelPreference"},
      {Setting::ChannelSearchKind, "WEBVIEW2_CHANNEL_SEARCH_KIND", "ChannelSearchKind"},
  };
  for (const auto& [setting, variable, policy] : names) {
    SCOPED_TRACE(variable);
    EXPECT_EQ(environment_variable(setting), variable);
    EXPECT_EQ(policy_name(setting), policy);
    System by_variable{{{variable, "v"}}, {}};
    // The value sits only in the user's entry for every program, so it is found only if the search
    // goes on past the environment, the machine's policies and this program's own entry.
    System by_policy{{}, {{"user|" + policy + "|*", "p"}}};
    EXPECT_EQ(override_of(setting, by_variable.lookups(), "erp-tirvon.exe"), "v");
    EXPECT_EQ(override_of(setting, by_policy.lookups(), "erp-tirvon.exe"), "p");
  }
  // The browser folder is left out on purpose: read_overrides must keep it as nullopt while it
  // fills in the others.
  System all{{{"WEBVIEW2_USER_DATA_FOLDER", "D:\\profile"},
              {"WEBVIEW2_ADDITIONAL_BROWSER_ARGUMENTS", "--lang=pt-BR"},
              {"WEBVIEW2_RELEASE_CHANNEL_PREFERENCE", "1"}},
             {}};
  const auto overrides = read_overrides(all.lookups(), "erp-tirvon.exe");
  EXPECT_EQ(overrides.browser_executable_folder, std::nullopt);
  EXPECT_EQ(overrides.user_data_folder, "D:\\profile");
  EXPECT_EQ(overrides.additional_browser_arguments, "--lang=pt-BR");
  EXPECT_TRUE(overrides.least_stable_first);
  // A preference that is present but "0" must not reverse the order, so the value counts and not
  // just its presence.
  System zero{{{"WEBVIEW2_RELEASE_CHANNEL_PREFERENCE", "0"}}, {}};
  EXPECT_FALSE(read_overrides(zero.lookups(), "erp-tirvon.exe").least_stable_first);
  // ChannelSearchKind set to "1" leads to the same flag as the release channel preference, here
  // from a policy and with no preference set.
  System search_kind{{}, {{"machine|ChannelSearchKind|erp-tirvon.exe", "1"}}};
  EXPECT_TRUE(read_overrides(search_kind.lookups(), "erp-tirvon.exe").least_stable_first);
}

// The second list is the exact reverse of the first. find_installed takes such a list as its
// search order, so a change here changes which installation is chosen.
TEST(Webview2Channels, TheRunTimeFirstUnlessThePreferenceReversesTheOrder) {
  EXPECT_EQ(channel_order(false),
            (std::vector<Channel>{Channel::Runtime, Channel::Beta, Channel::Dev, Channel::Canary}));
  EXPECT_EQ(channel_order(true),
            (std::vector<Channel>{Channel::Canary, Channel::Dev, Channel::Beta, Channel::Runtime}));
  EXPECT_EQ(product_code(Channel::Runtime), "{F3017226-FE2A-4295-8BDF-00C3A9A7E4C5}");
}

TEST(Webview2Versions, ComparePartByPartAndCountOnlyUsableOnes) {
  struct Case {
    std::string left;
    std::string right;
    // Holds 1, 0 or -1 as the left version is newer, equal or older, and nullopt when the two
    // cannot be compared.
    std::optional<int> order;
  };
  for (const auto& c : std::vector<Case>{{"120.0.2210.91", "86.0.616.0", 1},
                                         {"86.0.616.0", "86.0.616.0", 0},
                                         {"86.0.616", "86.0.616.0", 0},
                                         {"86.0.99.0", "86.0.616.0", -1},
                                         {"86.0.616.0.1", "86.0.616.0", 1},
                                         {"", "1.0", std::nullopt},
                                         {"1..0", "1.0", std::nullopt},
                                         {"1.0 beta", "1.0", std::nullopt},
                                         {"-1.0", "1.0", std::nullopt}}) {
    SCOPED_TRACE(c.left + " vs " + c.right);
    EXPECT_EQ(compare_versions(c.left, c.right), c.order);
  }
  EXPECT_TRUE(usable_version("120.0.2210.91"));
  EXPECT_TRUE(usable_version("86.0.616.0"));
  EXPECT_FALSE(usable_version("85.0.564.0"));  // older than the oldest accepted
  EXPECT_FALSE(usable_version("0.0.0.0"));     // left behind by an uninstall
  EXPECT_FALSE(usable_version(""));
}

TEST(Webview2Installed, ChannelByChannelTheMachineBeforeTheUserAndOnlyUsableOnes) {
  struct Case {
    const char* name;
    bool least_stable_first;
    // The installations found under one channel and scope, in the order they are offered; a pair
    // that is absent has none.
    std::map<std::pair<Channel, Scope>, std::vector<Installation>> installed;
    std::vector<std::string> without_engine;  // folders whose engine file is missing
    std::optional<std::string> folder;        // what is chosen
  };
  const Installation runtime_machine{"120.0.1.0", "C:\\rt-machine\\120.0.1.0"};
  const Installation runtime_user{"121.0.1.0", "C:\\rt-user\\121.0.1.0"};
  const Installation beta_user{"122.0.1.0", "C:\\beta\\122.0.1.0"};
  const Installation canary_user{"124.0.1.0", "C:\\canary\\124.0.1.0"};
  const Installation too_old{"85.0.1.0", "C:\\old\\85.0.1.0"};
  const Installation uninstalled{"0.0.0.0", "C:\\gone"};
  using Key = std::pair<Channel, Scope>;
  // The preview case puts Beta in the machine's scope and the run time in the user's, so it passes
  // only if the channel is compared before the scope. In the last case both candidates share one
  // channel and scope, so the search must go on within a list after rejecting its first entry.
  const std::vector<Case> cases = {
      {"nothing installed", false, {}, {}, std::nullopt},
      {"the machine's run time before the user's",
       false,
       {{Key{Channel::Runtime, Scope::User}, {runtime_user}},
        {Key{Channel::Runtime, Scope::Machine}, {runtime_machine}}},
       {},
       runtime_machine.folder},
      {"the run time before a preview channel",
       false,
       {{Key{Channel::Beta, Scope::Machine}, {beta_user}}, {Key{Channel::Runtime, Scope::User}, {runtime_user}}},
       {},
       runtime_user.folder},
      {"only Beta installed", false, {{Key{Channel::Beta, Scope::User}, {beta_user}}}, {}, beta_user.folder},
      {"reversed: Canary first",
       true,
       {{Key{Channel::Runtime, Scope::Machine}, {runtime_machine}}, {Key{Channel::Canary, Scope::User}, {canary_user}}},
       {},
       canary_user.folder},
      {"too old and uninstalled are passed over",
       false,
       {{Key{Channel::Runtime, Scope::Machine}, {uninstalled, too_old}},
        {Key{Channel::Dev, Scope::User}, {canary_user}}},
       {},
       canary_user.folder},
      {"a folder without the engine is passed over",
       false,
       {{Key{Channel::Runtime, Scope::Machine}, {runtime_machine, runtime_user}}},
       {runtime_machine.folder},
       runtime_user.folder},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The search touches no registry or disk here: the first callback lists what is installed for
    // a channel and scope, the second tells whether a folder holds the engine.
    const auto found = find_installed(
        channel_order(c.least_stable_first),
        [&](Channel channel, Scope scope) {
          const auto at = c.installed.find({channel, scope});
          return at == c.installed.end() ? std::vector<Installation>{} : at->second;
        },
        [&](const std::string& folder) {
          // The engine counts as present unless the case lists the folder as lacking it.
          return std::find(c.without_engine.begin(), c.without_engine.end(), folder) == c.without_engine.end();
        });
    EXPECT_EQ(found ? std::optional<std::string>(found->installation.folder) : std::nullopt, c.folder);
  }
}

// The match ignores case, takes either kind of slash and works with or without a version folder at
// the end. EdgeWebView must not match, so "Edge" has to be a whole folder name and not just the
// start of one.
TEST(Webview2Folders, ABrowsersOwnInstallationIsNoFixedVersionFolder) {
  EXPECT_TRUE(is_browser_installation_folder("C:\\Program Files (x86)\\Microsoft\\Edge\\Application\\120.0.1.0"));
  EXPECT_TRUE(is_browser_installation_folder("c:/program files/microsoft/edge/application"));
  EXPECT_FALSE(is_browser_installation_folder("C:\\Program Files\\ERP Tirvon+\\WebView2Runtime"));
  EXPECT_FALSE(is_browser_installation_folder("C:\\Microsoft\\EdgeWebView\\Application\\120.0.1.0"));
}

// The two texts are joined by one space, and no stray space appears when either side is empty or
// the override is absent.
TEST(Webview2Arguments, AnOverrideAddsToTheProgramsOwn) {
  EXPECT_EQ(merged_arguments("--a", std::nullopt), "--a");
  EXPECT_EQ(merged_arguments("--a", std::string("--b")), "--a --b");
  EXPECT_EQ(merged_arguments("", std::string("--b")), "--b");
  EXPECT_EQ(merged_arguments("--a", std::string("")), "--a");
}

}  // namespace
}  // namespace tirvon::platform::webview2_search
