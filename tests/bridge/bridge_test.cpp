// The receive path: parse, key, locality, scope, page-load notice, routing
// and the one reply per call.

#include <gtest/gtest.h>

#include <optional>
#include <sstream>

#include "bridge/bridge.hpp"
#include "bridge/script_string.hpp"

namespace tirvon::bridge {
namespace {

// `message` puts this between quotes without escaping, so it must contain no quote and no
// backslash.
constexpr std::string_view message_key = "rK7#x!Qm[4]bZ@0p&Lw9";
// Has the scheme and host of the default base URL in `make`, so it counts as local there;
// `erp_url` does not and needs a scope.
constexpr std::string_view local_url = "tirvon://localhost/index.html";
constexpr std::string_view erp_url = "https://erp.example.com/login";

struct Evaluated {
  std::string label;
  std::string script;
};

// The fixture is itself the host the bridge talks to, and it records what it is told instead of
// running it. Tests declare it before the bridge, so it is destroyed after it.
struct Fixture : BridgeHost {
  std::vector<Evaluated> evaluated;
  std::vector<std::pair<std::string, std::string>> page_loads;
  std::vector<ModuleCall> module_calls;
  std::vector<Responder> responders;
  std::ostringstream diagnostics;
  bool with_dispatcher = false;

  void eval(std::string_view label, std::string script) override {
    // The label comes as a view, so it is copied to outlast the call.
    evaluated.push_back({std::string(label), std::move(script)});
  }
  void page_loaded(std::string_view label, std::string_view url) override { page_loads.emplace_back(label, url); }
  void dispatch_module(ModuleCall call, Responder respond) override {
    // Without a dispatcher the call goes to the base class, which answers through the responder
    // that the module is not enabled. With one, nothing is answered until a test calls the stored
    // responder.
    if (!with_dispatcher) {
      BridgeHost::dispatch_module(std::move(call), std::move(respond));
      return;
    }
    module_calls.push_back(std::move(call));
    responders.push_back(std::move(respond));
  }

  // The host pointer shares ownership with an empty `shared_ptr`, so it points at the fixture but
  // never deletes it. Diagnostics go to the fixture's stream. A test that depends on time passes
  // its own clock.
  Bridge make(std::vector<RemoteScope> scopes = {}, bool dispatcher = false,
              std::string base_url = "tirvon://localhost/",
              std::function<core::SteadyClock::time_point()> clock = nullptr) {
    with_dispatcher = dispatcher;
    // Owned by the test, which outlives the bridge and its responders.
    return Bridge(BridgeConfig{std::string(message_key), std::move(base_url), std::move(scopes)},
                  std::shared_ptr<BridgeHost>(std::shared_ptr<void>(), this), &diagnostics, std::move(clock));
  }
};

// Callback 1 is the id for success and 2 the id for an error, which the expected scripts rely on.
// `members` must not be empty, since a comma is written before it; both arguments go in unescaped.
std::string message(std::string_view members, std::string_view key = message_key) {
  return "{\"callback\":1,\"error\":2,\"__BRIDGE_KEY__\":\"" + std::string(key) + "\"," + std::string(members) + "}";
}

// A refusal is a call of the error id, 2, with the text as a script string; a successful answer
// goes to id 1.
std::string refused_with(std::string_view text) { return callback_script(2, script_string(text)); }

TEST(Bridge, RefusesEveryCallFromAForeignDocumentWithTheScopeText) {
  Fixture f;
  auto bridge = f.make();
  const std::string refusal = "Scope not defined for window `main` and URL `" + std::string(erp_url) + "`. See " +
                              std::string(scope_documentation_links);
  // A module call, a plugin call and an unknown command get the same answer, which shows that the
  // scope is checked before the command is routed.
  for (const auto* members : {R"("cmd":"__module","__bridgeModule":"Shell","message":{"cmd":"open"})",
                              R"("cmd":"plugin:x|y")", R"("cmd":"anything")"}) {
    // One fixture serves all three calls, so the record is emptied for the count of one to hold in
    // each pass.
    f.evaluated.clear();
    bridge.receive("main", erp_url, message(members));
    ASSERT_EQ(f.evaluated.size(), 1u) << members;
    EXPECT_EQ(f.evaluated[0].label, "main");
    EXPECT_EQ(f.evaluated[0].script, refused_with(refusal)) << members;
  }
  EXPECT_TRUE(f.module_calls.empty());
}

TEST(Bridge, APageLoadNoticeReachesTheHooksFromAnyDocumentAndIsNeverAnswered) {
  Fixture f;
  auto bridge = f.make();
  // The fixture has no remote scope, so an ordinary call from this document would be refused; the
  // notice goes through before that check.
  bridge.receive("main", erp_url, message(R"("cmd":"__initialized","url":"https://erp.example.com/login")"));
  bridge.receive("main", local_url, message(R"("cmd":"__initialized","url":"tirvon://localhost/")"));
  // An unreadable notice is ignored.
  bridge.receive("main", local_url, message(R"("cmd":"__initialized","url":7)"));
  bridge.receive("main", local_url, message(R"("cmd":"__initialized")"));
  EXPECT_TRUE(f.evaluated.empty());
  // Just the two readable notices arrive, in order and with the URL taken from the message. The
  // one with a number and the one without a URL leave no entry.
  const decltype(f.page_loads) expected{{"main", "https://erp.example.com/login"}, {"main", "tirvon://localhost/"}};
  EXPECT_EQ(f.page_loads, expected);
}

TEST(Bridge, AnswersLocalCallsThatNothingHandles) {
  struct Case {
    const char* members;
    std::string answer;
  };
  // The name of a plugin ends at the `|`, and without one the rest of the command is the name, so
  // both `printer` cases get the same answer.
  const Case cases[] = {
      {R"("cmd":"do_something")", "not implemented"},
      {R"("cmd":"plugin:printer|print")", "plugin printer not found"},
      {R"("cmd":"plugin:printer")", "plugin printer not found"},
      {R"("cmd":"__module","__bridgeModule":"Fs","message":{"cmd":"read"})", module_not_enabled("Fs")},
  };
  for (const auto& c : cases) {
    Fixture f;
    auto bridge = f.make();
    bridge.receive("main", local_url, message(c.members));
    ASSERT_EQ(f.evaluated.size(), 1u) << c.members;
    EXPECT_EQ(f.evaluated[0].script, refused_with(c.answer)) << c.members;
  }
  // The table above builds its expected answer with `module_not_enabled` itself, so the wording is
  // pinned here once.
  EXPECT_EQ(module_not_enabled("Fs"),
            "The `Fs` module is not enabled. You must enable one of its APIs in the allowlist.");
}

TEST(Bridge, HandsLocalModuleCallsToTheDispatcherWhichAnswersThroughItsResponder) {
  Fixture f;
  // An `optional` lets the test destroy the bridge partway through while the fixture and its
  // responders live on.
  std::optional<Bridge> bridge(f.make({}, true));
  bridge->receive("main", local_url,
                  message(R"("cmd":"__module","__bridgeModule":"App","message":{"cmd":"getAppVersion"})"));
  ASSERT_EQ(f.module_calls.size(), 1u);
  EXPECT_TRUE(f.evaluated.empty());
  const auto& call = f.module_calls[0];
  EXPECT_EQ(call.module, "App");
  EXPECT_EQ(call.window_label, "main");
  EXPECT_EQ(call.ids, (CallbackIds{1, 2}));
  // Command, ids, key and module name have been taken out, so only `message` is left for the
  // module to read.
  EXPECT_EQ(call.payload.dump(), R"({"message":{"cmd":"getAppVersion"}})");

  // The answer may come after the bridge itself has gone.
  bridge.reset();
  // The responder has to reach the host without the bridge, and carry the window label and the ids
  // itself. The reply is a JSON string, so its quotes are part of the script for callback 1.
  f.responders.at(0)(Reply(Json("1.0.3")));
  ASSERT_EQ(f.evaluated.size(), 1u);
  EXPECT_EQ(f.evaluated[0].label, "main");
  EXPECT_EQ(f.evaluated[0].script, callback_script(1, "\"1.0.3\""));
}

// Without a parsed message there are no ids to answer to, so the page gets a console line instead,
// even when, as in the second text, the `error` id is there.
TEST(Bridge, ATextThatIsNoMessageGetsOneConsoleErrorAndNoAnswer) {
  Fixture f;
  auto bridge = f.make();
  bridge.receive("main", local_url, "not json");
  bridge.receive("main", erp_url, R"({"cmd":"x","error":2})");
  bridge.receive("main", erp_url, "{\"cmd\":\"\xff\xfe\",\"callback\":1,\"error\":2}");
  ASSERT_EQ(f.evaluated.size(), 3u);
  EXPECT_TRUE(f.evaluated[0].script.starts_with("console.error(\"JSON error: syntax error at line 1"))
      << f.evaluated[0].script;
  EXPECT_EQ(f.evaluated[1].script, "console.error(\"JSON error: missing field `callback`\");");
  // Bytes from the page that are not UTF-8 come back replaced, never thrown on.
  EXPECT_TRUE(f.evaluated[2].script.starts_with("console.error(\"JSON error: ")) << f.evaluated[2].script;
  // `console.error(` is 14 characters and the closing `);` is 2, so this cuts out the quoted
  // argument. As the JSON parser refuses bad UTF-8, accepting it proves that the raw bytes FF FE
  // did not get through.
  EXPECT_TRUE(nlohmann::json::accept(f.evaluated[2].script.substr(14, f.evaluated[2].script.size() - 16)))
      << f.evaluated[2].script;
  // The last two texts carry no key and come from a foreign document, yet no drop is noted and no
  // scope is named: parsing comes before both checks.
  EXPECT_TRUE(f.diagnostics.str().empty());
}

// A module call from a trusted document whose arguments nest 100 000 deep:
// refused as JSON before anything builds or walks its payload.
TEST(Bridge, ACallNestedTooDeepGetsTheJsonErrorAndReachesNoModule) {
  Fixture f;
  // The dispatcher is on, so a call that got past the parser would show up in `module_calls`.
  auto bridge = f.make({}, true);
  const std::string deep = std::string(100000, '[') + std::string(100000, ']');
  bridge.receive("main", local_url,
                 message(R"("cmd":"__module","__bridgeModule":"Event","message":{"cmd":"emit","event":"e","payload":)" +
                         deep + "}"));
  ASSERT_EQ(f.evaluated.size(), 1u);
  EXPECT_TRUE(f.evaluated[0].script.starts_with(
      "console.error(\"JSON error: JSON nested deeper than 128 levels at line 1, column "))
      << f.evaluated[0].script;
  EXPECT_TRUE(f.module_calls.empty());
}

// A flood of such messages costs a line a second per window and reason,
// the first at once, with the number dropped; what no line told of yet is
// told when the bridge goes.
TEST(Bridge, DropsMessagesWithoutTheKeyOrWithAnotherAndTellsThemOnceASecondNamingNoKey) {
  Fixture f;
  // The bridge's clock reads this variable by reference. It is declared before the bridge because
  // the bridge may still ask the time while it is being destroyed.
  core::SteadyClock::time_point now{};
  std::optional<Bridge> bridge(f.make({}, false, "tirvon://localhost/", [&] { return now; }));
  const std::string other_key = "ZZZZZZZZZZZZZZZZZZZZ";
  const std::string without_key = R"({"cmd":"x","callback":1,"error":2})";
  const std::string wrong_key = message(R"("cmd":"x")", other_key);
  // The right key without its first character, so a match on its end alone must not pass. As the
  // command is a page-load notice, it also shows that notices need the key, although they need no
  // scope.
  const std::string short_key = message(R"("cmd":"__initialized","url":"tirvon://localhost/")", message_key.substr(1));
  const std::string no_key_line = "bridge: dropped a message from window `main` that carries no message key\n";
  const std::string wrong_key_line = "bridge: dropped a message from window `main` that carries a wrong message key\n";
  // `at_ms` counts from the start of the test, not from the step before.
  struct Step {
    int at_ms;
    std::string label;
    std::string text;
    int times;
    std::string lines;  // written by this step
  };
  // At 1000 ms the missing keys add up to the 5000 from 20 ms plus the message just received,
  // 5001. The wrong keys waiting are those from 10 ms and 999 ms, so 2, and they are told although
  // the message that sets off the line has a different reason. The window `other` has a count of
  // its own, so its first drop is told at once.
  const std::vector<Step> steps{
      {0, "main", without_key, 1, no_key_line},
      {0, "main", wrong_key, 1, wrong_key_line},
      {10, "main", short_key, 1, ""},
      {20, "main", without_key, 5000, ""},
      {30, "other", without_key, 1, "bridge: dropped a message from window `other` that carries no message key\n"},
      {999, "main", wrong_key, 1, ""},
      // A second after the last lines, the next message tells what they left.
      {1000, "main", without_key, 1,
       "bridge: dropped 5001 messages from window `main` that carry no message key (one line a second at most)\n"
       "bridge: dropped 2 messages from window `main` that carry a wrong message key (one line a second at most)\n"},
      {1500, "main", wrong_key, 1, ""},
  };
  for (const auto& step : steps) {
    SCOPED_TRACE(step.at_ms);
    now = core::SteadyClock::time_point{} + std::chrono::milliseconds(step.at_ms);
    // The stream keeps growing, so each step compares only what was written after this point.
    const auto before = f.diagnostics.str().size();
    for (int i = 0; i < step.times; ++i) bridge->receive(step.label, local_url, step.text);
    EXPECT_EQ(f.diagnostics.str().substr(before), step.lines);
  }
  const auto before = f.diagnostics.str().size();
  // The one wrong key dropped at 1500 ms is still waiting, less than a second after the last line.
  // Destroying the bridge writes it, in the wording for a single message.
  bridge.reset();
  EXPECT_EQ(f.diagnostics.str().substr(before), wrong_key_line);

  EXPECT_TRUE(f.evaluated.empty());
  EXPECT_TRUE(f.page_loads.empty());
  // None of the keys sent may appear in the lines, neither the right one nor the shortened or the
  // foreign one, since diagnostics can be read by others.
  const std::string lines = f.diagnostics.str();
  EXPECT_EQ(lines.find(message_key), std::string::npos);
  EXPECT_EQ(lines.find(message_key.substr(1)), std::string::npos);
  EXPECT_EQ(lines.find(other_key), std::string::npos);
}

// Messages that pass the key check keep the drops' lines coming when due.
TEST(Bridge, TellsTheLastDropsWithTheNextGoodMessageASecondLater) {
  Fixture f;
  core::SteadyClock::time_point now{};
  auto bridge = f.make({}, false, "tirvon://localhost/", [&] { return now; });
  // The first drop is told at once and the other two wait. At 1200 ms the second is over, and the
  // good message brings out their line while still getting its own answer.
  for (int i = 0; i < 3; ++i) bridge.receive("main", local_url, R"({"cmd":"x","callback":1,"error":2})");
  now += std::chrono::milliseconds(1200);
  bridge.receive("main", local_url, message(R"("cmd":"do_something")"));
  EXPECT_EQ(f.diagnostics.str(),
            "bridge: dropped a message from window `main` that carries no message key\n"
            "bridge: dropped 2 messages from window `main` that carry no message key (one line a second at most)\n");
  ASSERT_EQ(f.evaluated.size(), 1u);
  EXPECT_EQ(f.evaluated[0].script, refused_with("not implemented"));
}

struct Locality {
  std::string base_url;
  std::string document_url;
  bool local;
};

class Localities : public testing::TestWithParam<Locality> {};

// Nothing handles the command `x`, so the answer shows where the call stopped: "not implemented"
// means it passed as local, and any other text means the scope check refused it, as no scope is
// given.
TEST_P(Localities, AreDecidedByTheOriginOfTheBaseUrl) {
  Fixture f;
  auto bridge = f.make({}, false, GetParam().base_url);
  bridge.receive("main", GetParam().document_url, message(R"("cmd":"x")"));
  ASSERT_EQ(f.evaluated.size(), 1u);
  EXPECT_EQ(f.evaluated[0].script == refused_with("not implemented"), GetParam().local)
      << GetParam().document_url << " against " << GetParam().base_url << ": " << f.evaluated[0].script;
}

// Scheme, host and port must all agree; path, query and fragment do not matter. Port 443 equals no
// port for https, while 8443 differs. A host that merely begins with the right one, as
// `localhost.evil` does, is foreign, and so are `about:blank`, a `data:` URL and an empty one.
INSTANTIATE_TEST_SUITE_P(Cases, Localities,
                         testing::Values(Locality{"tirvon://localhost/", "tirvon://localhost/", true},
                                         Locality{"tirvon://localhost/", "tirvon://localhost/deep/page.html?x#y", true},
                                         Locality{"tirvon://localhost/", "tirvon://localhost.evil/", false},
                                         Locality{"tirvon://localhost/", "https://tirvon.localhost/", false},
                                         Locality{"https://tirvon.localhost/", "https://tirvon.localhost/index.html",
                                                  true},
                                         Locality{"https://tirvon.localhost/", "http://tirvon.localhost/", false},
                                         Locality{"https://tirvon.localhost/", "https://tirvon.localhost:8443/", false},
                                         Locality{"https://app.example.com/", "https://app.example.com:443/x", true},
                                         Locality{"https://app.example.com/", "https://erp.example.com/", false},
                                         Locality{"https://tirvon.localhost/", "about:blank", false},
                                         Locality{"https://tirvon.localhost/", "data:text/html,hi", false},
                                         Locality{"https://tirvon.localhost/", "", false}));

TEST(Bridge, ARemoteScopeAdmitsOnlyWhatItAllows) {
  // The first scope lets window `main` use the plugin `printer` but no modules; the second allows
  // modules and names no plugin.
  const std::vector<RemoteScope> scopes{{"https", "erp.example.com", {"main"}, {"printer"}, false},
                                        {"https", "api.example.com", {"main"}, {}, true}};
  struct Case {
    std::string url;
    const char* members;
    std::string answer;
    bool dispatched;
  };
  // Removing each `plugin:` from `plugin:prinplugin:ter|print` leaves `printer|print`, so the
  // scope check and the lookup see the same name. An application command such as `mine` needs only
  // a matching scope, and then fails because nothing handles it.
  const Case cases[] = {
      {"https://erp.example.com/x", R"("cmd":"__module","__bridgeModule":"App","message":{})",
       "Not allowed by the scope", false},
      {"https://erp.example.com/x", R"("cmd":"plugin:scanner|scan")", "Not allowed by the scope", false},
      // Every "plugin:" goes before the name is looked up.
      {"https://erp.example.com/x", R"("cmd":"plugin:prinplugin:ter|print")", "plugin printer not found", false},
      {"https://erp.example.com/x", R"("cmd":"mine")", "not implemented", false},
      {"https://api.example.com/x", R"("cmd":"__module","__bridgeModule":"App","message":{})", "", true},
  };
  for (const auto& c : cases) {
    Fixture f;
    auto bridge = f.make(scopes, true);
    bridge.receive("main", c.url, message(c.members));
    // With the dispatcher on, an admitted module call is stored and waits for its reply, so the
    // answer is compared only for the other cases.
    EXPECT_EQ(f.module_calls.size(), c.dispatched ? 1u : 0u) << c.members;
    if (!c.dispatched) {
      ASSERT_EQ(f.evaluated.size(), 1u) << c.members;
      EXPECT_EQ(f.evaluated[0].script, refused_with(c.answer)) << c.members;
    }
  }
}

TEST(Bridge, EachWindowIsJudgedByItsOwnDocument) {
  Fixture f;
  // The scope names the domain but lists only the window labelled `trusted`, so the same URL gets
  // different verdicts depending on the window.
  auto bridge = f.make({{"", "erp.example.com", {"trusted"}, {}, false}});
  // The same URL in two windows, one after the other, and back.
  bridge.receive("trusted", erp_url, message(R"("cmd":"x")"));
  bridge.receive("main", erp_url, message(R"("cmd":"x")"));
  // Asking again from the first window catches a verdict remembered by URL alone: the refusal
  // given to `main` must not carry over.
  bridge.receive("trusted", erp_url, message(R"("cmd":"x")"));
  ASSERT_EQ(f.evaluated.size(), 3u);
  EXPECT_EQ(f.evaluated[0].script, refused_with("not implemented"));
  // This text names no URL, unlike the one for a document whose domain no scope mentions: here the
  // domain is known and only the window is missing.
  EXPECT_NE(f.evaluated[1].script.find("Scope not defined for window `main`. See"), std::string::npos)
      << f.evaluated[1].script;
  EXPECT_EQ(f.evaluated[2].script, refused_with("not implemented"));
}

}  // namespace
}  // namespace tirvon::bridge
