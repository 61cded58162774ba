// Completing the page scripts with the run's values. What the scripts do
// in a page is tested in the engines themselves (tests/e2e, tests/chromium).

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "bridge/page_scripts.hpp"

namespace tirvon::bridge {
namespace {

// The common starting point. Tests change only the fields they are about and leave the others at
// their defaults.
PageScriptValues values() {
  PageScriptValues v;
  v.os_name = "windows";
  v.local_scheme = "https";
  v.message_key = "a{{b}}c<>[]()&?!$%#@";  // Z85 has braces: nothing may read them as placeholders
  // The current window is deliberately not the first in the list, so a script that simply took the
  // first label would fail.
  v.window_labels = {"first", "main"};
  v.current_label = "main";
  return v;
}

// Finds a part and reports it when missing. The check matters for the order tests: npos is the
// largest size_t, so "a before b" would otherwise hold even if b were absent.
std::size_t position(const std::string& script, std::string_view part) {
  const auto at = script.find(part);
  EXPECT_NE(at, std::string::npos) << part;
  return at;
}

// The order of the three is fixed: message posting, window metadata, then the main script.
TEST(PageScripts, AreThePostMessageMetadataAndMainScriptsCompletedWithTheRunsValues) {
  const auto scripts = initialization_scripts(values());
  // ASSERT, since the lines below index all three scripts.
  ASSERT_EQ(scripts.size(), 3u);
  EXPECT_NE(scripts[0].find("'__BRIDGE_POST_MESSAGE__'"), std::string::npos);
  EXPECT_NE(scripts[1].find(R"(__windows: [{"label":"first"},{"label":"main"}])"), std::string::npos) << scripts[1];
  EXPECT_NE(scripts[1].find(R"(__currentWindow: { label: "main" })"), std::string::npos) << scripts[1];

  const std::string& main = scripts[2];
  EXPECT_TRUE(main.starts_with("(function () {\n")) << main.substr(0, 40);
  EXPECT_TRUE(main.ends_with("})();\n"));
  // The key must come through character for character, `{{b}}` included, inside a JavaScript
  // string.
  EXPECT_NE(main.find(R"(const key = "a{{b}}c<>[]()&?!$%#@";)"), std::string::npos);
  EXPECT_NE(main.find(R"(freezeDeep({"pattern":"brownfield"}))"), std::string::npos);
  EXPECT_NE(main.find(R"(const osName = "windows";)"), std::string::npos);
  EXPECT_NE(main.find(R"(const localScheme = "https";)"), std::string::npos);
  // No known placeholder may be left in any script. The list holds exact names, so the `{{b}}`
  // inside the key does not count as one.
  for (const auto& script : scripts) {
    for (const auto* name : {"{{windows}}", "{{current_label}}", "{{pattern}}", "{{message_key}}", "{{os_name}}",
                             "{{local_scheme}}", "{{local_origin}}", "{{remote_origins}}"}) {
      EXPECT_EQ(script.find(name), std::string::npos) << name;
    }
  }
}

// Compares positions in the text, because the parts run from top to bottom and later ones may
// build on earlier ones.
TEST(PageScripts, TheMainScriptRunsItsPartsInOrderWithTheOptionalOnesOnlyWhenAsked) {
  auto v = values();
  v.event_script = "/* page events */";
  // With the flags at their defaults, neither the prototype freeze nor the global API object
  // appears.
  const std::string plain = main_script(v);
  EXPECT_EQ(plain.find("Object.freeze(Object.prototype)"), std::string::npos);
  EXPECT_EQ(plain.find("'__TIRVON__'"), std::string::npos);
  EXPECT_LT(position(plain, "'__BRIDGE_PATTERN__'"), position(plain, "'__BRIDGE_IPC__'"));
  EXPECT_LT(position(plain, "'__BRIDGE_IPC__'"), position(plain, "window.__BRIDGE_INVOKE__ = function"));
  EXPECT_LT(position(plain, "window.__BRIDGE_INVOKE__ = function"), position(plain, "/* page events */"));
  EXPECT_LT(position(plain, "/* page events */"), position(plain, "'__initialized'"));

  // Each flag adds a part at a set place: the freeze before the first bridge part, the API object
  // between the message channel and the invoke function.
  v.freeze_prototype = true;
  v.global_api_object = true;
  const std::string full = main_script(v);
  EXPECT_LT(position(full, "Object.freeze(Object.prototype)"), position(full, "'__BRIDGE_PATTERN__'"));
  EXPECT_LT(position(full, "'__BRIDGE_IPC__'"), position(full, "'__TIRVON__'"));
  EXPECT_LT(position(full, "'__TIRVON__'"), position(full, "window.__BRIDGE_INVOKE__ = function"));

  // Passing false leaves the message channel out of the main script; message_posting_script
  // supplies that same part by itself.
  const std::string held_back = main_script(values(), false);
  EXPECT_EQ(held_back.find("'__BRIDGE_IPC__'"), std::string::npos);
  EXPECT_NE(message_posting_script(values()).find("'__BRIDGE_IPC__'"), std::string::npos);
}

// A window label that looks like a placeholder must stay as it is. If filled-in text were searched
// again, this label would be replaced by the current one, "main".
TEST(PageScripts, NeverReadAFilledInValueForPlaceholders) {
  auto v = values();
  v.window_labels = {"{{current_label}}", "main"};
  EXPECT_NE(metadata_script(v).find(R"(__windows: [{"label":"{{current_label}}"},{"label":"main"}])"),
            std::string::npos)
      << metadata_script(v);
}

// The text between `start` and the next ";\n" of the script.
std::string value_after(const std::string& script, std::string_view start) {
  const auto at = script.find(start);
  // A missing start gives a readable text, so the comparison fails with a clear message instead of
  // computing an offset from npos.
  if (at == std::string::npos) return "(missing " + std::string(start) + ")";
  const auto from = at + start.size();
  // If no ";\n" follows, the length becomes huge and substr stops at the end of the script. A
  // value that itself held ";\n" would be cut short.
  return script.substr(from, script.find(";\n", from) - from);
}

// The host is lower-cased, and path, query and fragment are dropped. Port 443 disappears because
// it is the default for https, while 8443 stays. Expected values are JavaScript literals, so an
// origin keeps its quotes and `null` has none.
TEST(PageScripts, NameTheLocalOriginAsTheBridgeReadsItFromTheBaseUrl) {
  struct Case {
    std::string base_url;
    std::string local_origin;
  };
  for (const auto& [base_url, local_origin] : std::vector<Case>{
           {"https://tirvon.localhost/", R"("https://tirvon.localhost")"},
           {"tirvon://localhost/", R"("tirvon://localhost")"},
           {"https://App.Example.com:8443/start?x#y", R"("https://app.example.com:8443")"},
           {"https://app.example.com:443/", R"("https://app.example.com")"},
           // Nothing is the application's own: no document gets the behaviours.
           {"", "null"},
           {"file:///opt/app/index.html", "null"},
           // Braces in a value are never read as a placeholder.
           {"x-app://{{remote_origins}}/", R"("x-app://{{remote_origins}}")"},
       }) {
    auto v = values();
    v.base_url = base_url;
    EXPECT_EQ(value_after(main_script(v), "const localOrigin = "), local_origin) << base_url;
  }
}

// Only scopes that list the current window "main" are given to the page, so the second entry is
// left out. An empty scheme is written as null, and the other fields of a scope do not appear.
TEST(PageScripts, ListTheRemoteScopesOfThisWindowAsJsonTheScriptReadsBack) {
  auto v = values();
  // The last domain gathers what could break a script literal: a quote, a line break, U+2028, a
  // placeholder and a backslash.
  v.remote_scopes = {
      {"https", "erp.example.com", {"main"}, {}, false},
      {"", "other-window.example.com", {"first"}, {}, true},
      {"", "q\"uote\n\u2028{{os_name}}\\", {"first", "main"}, {"printer"}, true},
  };
  const std::string script = main_script(v);
  const std::string listed = value_after(script, "const remoteOrigins = ");
  // The line break in the domain must be escaped, so the whole list stays on one line.
  EXPECT_EQ(listed.find('\n'), std::string::npos) << listed;
  // Parsing without exceptions turns broken JSON into a discarded value, which fails the
  // comparison and prints the text rather than throwing.
  const auto read = nlohmann::json::parse(listed, nullptr, false);
  EXPECT_EQ(read, nlohmann::json::parse(R"([{"scheme":"https","domain":"erp.example.com"},
                                            {"scheme":null,"domain":"q\"uote\n\u2028{{os_name}}\\"}])"))
      << listed;

  // With no scopes the script still gets an empty array, not null.
  v.remote_scopes.clear();
  EXPECT_EQ(value_after(main_script(v), "const remoteOrigins = "), "[]");
}

}  // namespace
}  // namespace tirvon::bridge
