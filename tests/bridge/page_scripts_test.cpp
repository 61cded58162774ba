// Completing the page scripts with the run's values. What the scripts do
// in a page is tested in the engines themselves (tests/e2e, tests/chromium).

#include <gtest/gtest.h>

#include "bridge/page_scripts.hpp"

namespace tirvon::bridge {
namespace {

PageScriptValues values() {
  PageScriptValues v;
  v.os_name = "windows";
  v.local_scheme = "https";
  v.message_key = "a{{b}}c<>[]()&?!$%#@";  // Z85 has braces: nothing may read them as placeholders
  v.window_labels = {"first", "main"};
  v.current_label = "main";
  return v;
}

std::size_t position(const std::string& script, std::string_view part) {
  const auto at = script.find(part);
  EXPECT_NE(at, std::string::npos) << part;
  return at;
}

TEST(PageScripts, AreThePostMessageMetadataAndMainScriptsCompletedWithTheRunsValues) {
  const auto scripts = initialization_scripts(values());
  ASSERT_EQ(scripts.size(), 3u);
  EXPECT_NE(scripts[0].find("'__BRIDGE_POST_MESSAGE__'"), std::string::npos);
  EXPECT_NE(scripts[1].find(R"(__windows: [{"label":"first"},{"label":"main"}])"), std::string::npos) << scripts[1];
  EXPECT_NE(scripts[1].find(R"(__currentWindow: { label: "main" })"), std::string::npos) << scripts[1];

  const std::string& main = scripts[2];
  EXPECT_TRUE(main.starts_with("(function () {\n")) << main.substr(0, 40);
  EXPECT_TRUE(main.ends_with("})();\n"));
  EXPECT_NE(main.find(R"(const key = "a{{b}}c<>[]()&?!$%#@";)"), std::string::npos);
  EXPECT_NE(main.find(R"(freezeDeep({"pattern":"brownfield"}))"), std::string::npos);
  EXPECT_NE(main.find(R"(const osName = "windows";)"), std::string::npos);
  EXPECT_NE(main.find(R"(const localScheme = "https";)"), std::string::npos);
  for (const auto& script : scripts) {
    for (const auto* name : {"{{windows}}", "{{current_label}}", "{{pattern}}", "{{message_key}}", "{{os_name}}",
                             "{{local_scheme}}"}) {
      EXPECT_EQ(script.find(name), std::string::npos) << name;
    }
  }
}

TEST(PageScripts, TheMainScriptRunsItsPartsInOrderWithTheOptionalOnesOnlyWhenAsked) {
  auto v = values();
  v.event_script = "/* page events */";
  const std::string plain = main_script(v);
  EXPECT_EQ(plain.find("Object.freeze(Object.prototype)"), std::string::npos);
  EXPECT_EQ(plain.find("'__TIRVON__'"), std::string::npos);
  EXPECT_LT(position(plain, "'__BRIDGE_PATTERN__'"), position(plain, "'__BRIDGE_IPC__'"));
  EXPECT_LT(position(plain, "'__BRIDGE_IPC__'"), position(plain, "window.__BRIDGE_INVOKE__ = function"));
  EXPECT_LT(position(plain, "window.__BRIDGE_INVOKE__ = function"), position(plain, "/* page events */"));
  EXPECT_LT(position(plain, "/* page events */"), position(plain, "'__initialized'"));

  v.freeze_prototype = true;
  v.global_api_object = true;
  const std::string full = main_script(v);
  EXPECT_LT(position(full, "Object.freeze(Object.prototype)"), position(full, "'__BRIDGE_PATTERN__'"));
  EXPECT_LT(position(full, "'__BRIDGE_IPC__'"), position(full, "'__TIRVON__'"));
  EXPECT_LT(position(full, "'__TIRVON__'"), position(full, "window.__BRIDGE_INVOKE__ = function"));

  const std::string held_back = main_script(values(), false);
  EXPECT_EQ(held_back.find("'__BRIDGE_IPC__'"), std::string::npos);
  EXPECT_NE(message_posting_script(values()).find("'__BRIDGE_IPC__'"), std::string::npos);
}

TEST(PageScripts, NeverReadAFilledInValueForPlaceholders) {
  auto v = values();
  v.window_labels = {"{{current_label}}", "main"};
  EXPECT_NE(metadata_script(v).find(R"(__windows: [{"label":"{{current_label}}"},{"label":"main"}])"),
            std::string::npos)
      << metadata_script(v);
}

}  // namespace
}  // namespace tirvon::bridge
