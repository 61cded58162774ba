// Page events on the native side: native listeners before pages, one
// delivery script per target window, the record of page listeners per
// window, and what a destroyed window leaves behind.

#include <gtest/gtest.h>

#include "bridge/events.hpp"

namespace tirvon::bridge {
namespace {

// Native listeners and page scripts write to one log, so their order relative to each other can be
// checked. `events` is declared last: it is built after the log and the window list and destroyed
// before them.
struct Fixture : PageEvents::Windows {
  std::vector<std::string> log;  // "native <payload>" or "<window>: <script>"
  std::vector<std::string> open{"main", "second"};
  // Owned by the fixture, which outlives them.
  PageEvents events{EventGlobals{"6f0b2d36-listeners", "0c1e8f7a-dispatch"},
                    std::shared_ptr<PageEvents::Windows>(std::shared_ptr<void>(), this)};

  void eval(std::string_view label, std::string script) override { log.push_back(std::string(label) + ": " + script); }
  // Read from `open` at each call, so a test closes a window by changing that list.
  std::vector<std::string> window_labels() const override { return open; }
};

TEST(PageEvents, NativeListenersHearTheEventBeforeAnyPageAndInTheOrderTheyCame) {
  Fixture f;
  f.events.listen("update://check", [&](const Json& p) { f.log.push_back("first " + p.dump()); });
  f.events.listen("update://check", [&](const Json& p) { f.log.push_back("second " + p.dump()); });
  f.events.listen("other", [&](const Json&) { f.log.push_back("other"); });
  // After the event name come the target window and then the source window. No target means every
  // open window, so two listeners and two windows make four entries; the listener for `other`
  // stays silent.
  f.events.emit("update://check", std::nullopt, std::nullopt, Json{{"b", 1}, {"a", 2}});
  ASSERT_EQ(f.log.size(), 4u);
  EXPECT_EQ(f.log[0], R"(first {"b":1,"a":2})");
  EXPECT_EQ(f.log[1], R"(second {"b":1,"a":2})");
  EXPECT_TRUE(f.log[2].starts_with("main: ")) << f.log[2];
  EXPECT_TRUE(f.log[3].starts_with("second: ")) << f.log[3];
  // Key order survives to the page; no source window is null.
  EXPECT_NE(f.log[2].find(R"(dispatch({ event: "update://check", windowLabel: null, payload: {"b":1,"a":2} });)"),
            std::string::npos)
      << f.log[2];
  // The name of the global starts with a digit and contains a hyphen, so the script must reach it
  // by a quoted index, not with a dot.
  EXPECT_NE(f.log[2].find(R"(window["0c1e8f7a-dispatch"])"), std::string::npos);
}

TEST(PageEvents, ATargetedEventGoesToThatWindowOnlyAndNamesItsSource) {
  Fixture f;
  f.events.emit("window:resized", std::string("second"), std::string("main"), Json{{"width", 800}, {"height", 600}});
  ASSERT_EQ(f.log.size(), 1u);
  EXPECT_TRUE(f.log[0].starts_with("second: "));
  EXPECT_NE(f.log[0].find(R"(windowLabel: "main", payload: {"width":800,"height":600})"), std::string::npos);
}

TEST(PageEvents, PayloadTextThatLooksLikeAScriptEndOrAPlaceholderStaysInsideItsString) {
  Fixture f;
  // The payload contains the text of a placeholder, which must not be filled in a second time. The
  // checks look at the parts before and after U+2028, leaving open how that character is written;
  // the double quote must be escaped so that it cannot end the string.
  f.events.emit("e", std::nullopt, std::nullopt, Json("{{payload}} \u2028 '\"</script>"));
  ASSERT_EQ(f.log.size(), 2u);
  EXPECT_NE(f.log[0].find(R"(payload: "{{payload}} )"), std::string::npos) << f.log[0];
  EXPECT_NE(f.log[0].find(R"( '\"</script>" })"), std::string::npos) << f.log[0];
}

TEST(PageEvents, TheRecordIsPerWindowAndEventAndLastsUntilTheLastIdGoes) {
  Fixture f;
  // The arguments after the event are the listener's id, an optional window label and the id of
  // the page's handler. The last check shows 5, null and `window['_900']` in the script.
  f.events.listen_page("main", "window:close-requested", 5, std::nullopt, 900);
  f.events.listen_page("main", "window:close-requested", 6, std::string("main"), 901);
  EXPECT_TRUE(f.events.page_listens("main", "window:close-requested"));
  EXPECT_FALSE(f.events.page_listens("second", "window:close-requested"));
  EXPECT_FALSE(f.events.page_listens("main", "window:resized"));
  f.events.unlisten_page("main", "window:close-requested", 5);
  EXPECT_TRUE(f.events.page_listens("main", "window:close-requested"));
  f.events.unlisten_page("main", "window:close-requested", 99);  // not registered: nothing changes
  EXPECT_TRUE(f.events.page_listens("main", "window:close-requested"));
  f.events.unlisten_page("main", "window:close-requested", 6);
  EXPECT_FALSE(f.events.page_listens("main", "window:close-requested"));
  // Every registration and removal was a script in that window.
  ASSERT_EQ(f.log.size(), 5u);
  // Two registrations and three removals make five scripts. The removal of id 99 is among them: it
  // leaves the record alone but is still sent to the page.
  for (const auto& entry : f.log) EXPECT_TRUE(entry.starts_with("main: ")) << entry;
  EXPECT_NE(f.log[0].find("{ id: 5, windowLabel: null, handler: window['_900'] }"), std::string::npos) << f.log[0];
}

TEST(PageEvents, ADestroyedWindowLosesItsRecordAndLeavesTheOthersListOfWindows) {
  Fixture f;
  f.events.listen_page("second", "window:close-requested", 1, std::nullopt, 2);
  // The window leaves the list before its destruction is reported, so the script goes only to
  // those that remain. Clearing the log takes out the script that registering the listener wrote.
  f.open = {"main"};
  f.log.clear();
  f.events.window_destroyed("second");
  EXPECT_FALSE(f.events.page_listens("second", "window:close-requested"));
  ASSERT_EQ(f.log.size(), 1u);
  EXPECT_TRUE(f.log[0].starts_with("main: "));
  EXPECT_NE(f.log[0].find(R"(entry.label === "second")"), std::string::npos) << f.log[0];
}

TEST(PageEvents, ANewDocumentDropsTheRecordOfItsWindowOnly) {
  Fixture f;
  f.events.listen_page("main", "window:close-requested", 1, std::nullopt, 2);
  f.events.listen_page("main", "window:resized", 3, std::nullopt, 4);
  f.events.listen_page("second", "window:close-requested", 5, std::nullopt, 6);
  // Both events recorded for `main` go at once, without a removal for each id, while the record of
  // `second` stays.
  f.events.document_started("main");
  EXPECT_FALSE(f.events.page_listens("main", "window:close-requested"));
  EXPECT_FALSE(f.events.page_listens("main", "window:resized"));
  EXPECT_TRUE(f.events.page_listens("second", "window:close-requested"));
  // The new document listens afresh.
  f.events.listen_page("main", "window:close-requested", 7, std::nullopt, 8);
  EXPECT_TRUE(f.events.page_listens("main", "window:close-requested"));
}

TEST(PageEvents, ANativeListenerMayEmitInTurn) {
  Fixture f;
  // With no window open, no page scripts are written and only the native listeners matter.
  f.open.clear();
  int heard = 0;
  // This calls `emit` again while the outer one is still running its listeners, so `emit` must not
  // hold a non-recursive lock across the calls. The inner listener must be heard exactly once.
  f.events.listen("outer", [&](const Json&) { f.events.emit("inner", std::nullopt, std::nullopt, nullptr); });
  f.events.listen("inner", [&](const Json&) { ++heard; });
  f.events.emit("outer", std::nullopt, std::nullopt, nullptr);
  EXPECT_EQ(heard, 1);
}

}  // namespace
}  // namespace tirvon::bridge
