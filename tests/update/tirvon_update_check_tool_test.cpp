// `tirvon-update check` run as a process against manifests on loopback.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "support/process.hpp"
#include "support/loopback_server.hpp"

namespace tirvon::update {
namespace {

using test_support::run_command;
using tirvon::test_support::LoopbackServer;
using tirvon::test_support::ScriptedResponse;

// The list arrives by value so that the program and its command can be put in front of it:
// {"--installed", "1.1.0"} runs as program, "check", "--installed", "1.1.0". An empty list still
// runs `check`, with no endpoint.
test_support::CommandResult tool(std::vector<std::string> args) {
  args.insert(args.begin(), {TIRVON_UPDATE_TOOL, "check"});
  return run_command(args);
}

// Exceptions are switched off in the parser, so unreadable output becomes a discarded value and a
// recorded failure that shows both streams. These are EXPECTs: the value is still returned and the
// caller's own comparisons run too.
nlohmann::json parse_output(const test_support::CommandResult& result) {
  const auto json = nlohmann::json::parse(result.out, nullptr, false);
  EXPECT_FALSE(json.is_discarded()) << result.out << result.err;
  // One JSON object on one line, nothing else.
  EXPECT_EQ(std::count(result.out.begin(), result.out.end(), '\n'), 1) << result.out;
  return json;
}

// The first endpoint answers 404, which must not end the search: the release comes from the
// second. The manifest also needs tidying on the way out: "v1.2.0" loses its prefix and the space
// in the package URL becomes %20, while the date keeps its +02:00 offset as written.
TEST(TirvonUpdateCheck, PrintsTheReleaseFound) {
  LoopbackServer server;
  server.route("/missing.json", ScriptedResponse::text(404, "Not Found", "gone"));
  server.route("/version.json", ScriptedResponse::json(R"({
      "version": "v1.2.0", "notes": "New reports.", "pub_date": "2024-05-01T10:00:00+02:00",
      "platforms": {"windows-x86_64": {"url": "https://updates.example.com/erp 1.2.0.msi", "signature": "c2ln",
                                       "with_elevated_task": true}}})"));

  const auto result =
      tool({"--installed", "1.1.0", server.url("/missing.json"), server.url("/version.json?v={{current_version}}")});
  ASSERT_EQ(result.exit_code, 0) << result.err << result.out;
  // The whole object is compared, so an added or dropped key fails the test. Unset values have to
  // be present too: an empty object for the headers, null for the timeout.
  EXPECT_EQ(parse_output(result), (nlohmann::json{
                                      {"is_newer", true},
                                      {"version", "1.2.0"},
                                      {"installed_version", "1.1.0"},
                                      {"pub_date", "2024-05-01T10:00:00+02:00"},
                                      {"notes", "New reports."},
                                      {"package_url", "https://updates.example.com/erp%201.2.0.msi"},
                                      {"signature", "c2ln"},
                                      {"with_elevated_task", true},
                                      {"request_headers", nlohmann::json::object()},
                                      {"request_timeout", nullptr},
                                  }));
  // The placeholder in the endpoint was filled from --installed, so the last request the server
  // saw asks for v=1.1.0.
  EXPECT_EQ(server.requests().back().target, "/version.json?v=1.1.0");
}

// Without --installed the tool compares against its built-in version, expected here as the literal
// 1.0.3, so this test has to change along with that version. The manifest is the flat form, with
// `url` and `signature` at the top level, and its absent optional fields come out as null or
// false. An equal version is not newer, but the exit code is still 0.
TEST(TirvonUpdateCheck, DefaultsToTheApplicationsOwnVersion) {
  LoopbackServer server;
  server.route(
      "/version.json",
      ScriptedResponse::json(R"({"version": "1.0.3", "url": "https://u.example.com/s.msi", "signature": "c2ln"})"));
  const auto result = tool({server.url("/version.json")});
  ASSERT_EQ(result.exit_code, 0) << result.err << result.out;
  const auto json = parse_output(result);
  EXPECT_EQ(json["installed_version"], "1.0.3");
  EXPECT_EQ(json["is_newer"], false);
  EXPECT_EQ(json["notes"], nullptr);
  EXPECT_EQ(json["pub_date"], nullptr);
  EXPECT_EQ(json["with_elevated_task"], false);
}

TEST(TirvonUpdateCheck, ReportsUpdateErrorsAsJsonWithExitOne) {
  LoopbackServer server;
  server.route("/first.json", ScriptedResponse::no_content());
  // A much higher version, so that a tool that wrongly went on past the first endpoint would find
  // an update and fail the first case.
  server.route(
      "/second.json",
      ScriptedResponse::json(R"({"version": "9.0.0", "url": "https://u.example.com/s.msi", "signature": "c2ln"})"));
  server.route("/linux-only.json", ScriptedResponse::json(R"({"version": "1.0.3", "platforms":
      {"linux-x86_64": {"url": "https://u.example.com/a.AppImage", "signature": "c2ln"}}})"));

  struct Case {
    std::vector<std::string> args;
    nlohmann::json expected;
  };
  // A no-content answer means up to date and ends the search, while endpoints that cannot be
  // reached end in the general ReleaseNotFound. A manifest holding just a Linux package names the
  // Windows target it lacks. An empty endpoint list counts as an updater error with exit 1, not as
  // a usage error with exit 2.
  const std::vector<Case> cases = {
      {{server.url("/first.json"), server.url("/second.json")},
       {{"kind", "UpToDate"}, {"display", "No updates available"}}},
      {{tirvon::test_support::unreachable_url(), tirvon::test_support::unreachable_url()},
       {{"kind", "ReleaseNotFound"}, {"display", "Could not fetch a valid release JSON from the remote"}}},
      {{server.url("/linux-only.json")},
       {{"kind", "TargetNotFound"},
        {"display", "the platform `windows-x86_64` was not found on the response `platforms` object"}}},
      {{},
       {{"kind", "Builder"}, {"display", "Unable to prepare the updater: Unable to check update, `url` is required."}}},
  };
  for (const auto& c : cases) {
    const auto result = tool(c.args);
    EXPECT_EQ(result.exit_code, 1) << result.err << result.out;
    EXPECT_EQ(parse_output(result), c.expected);
  }
  // Checked after the loop, so it covers the whole run: the second endpoint was listed after the
  // no-content one and was not asked.
  EXPECT_EQ(server.hits("/second.json"), 0u);
}

// --current-version stands in for --installed, and --endpoint for the bare URL.
TEST(TirvonUpdateCheck, AcceptsTheLongOptionSpellings) {
  LoopbackServer server;
  server.route(
      "/version.json",
      ScriptedResponse::json(R"({"version": "1.0.4", "url": "https://u.example.com/s.msi", "signature": "c2ln"})"));
  const auto result = tool({"--current-version", "1.0.4", "--endpoint", server.url("/version.json")});
  ASSERT_EQ(result.exit_code, 0) << result.err << result.out;
  EXPECT_EQ(parse_output(result)["is_newer"], false);
}

// Usage errors go to standard error and leave standard output empty, unlike update errors, which
// print JSON there. The cases are a "v" prefix, which a manifest may have but --installed may not,
// a two-part version, an option without its value, a repeated option, a URL without a scheme and
// an unknown option.
TEST(TirvonUpdateCheck, BadArgumentsExitWithTwo) {
  const std::vector<std::vector<std::string>> cases = {
      {"--installed", "v1.0.3", "https://updates.example.com/version.json"},
      {"--installed", "1.0", "https://updates.example.com/version.json"},
      {"--installed"},
      {"--installed", "1.0.3", "--installed", "1.0.4", "https://updates.example.com/version.json"},
      {"updates.example.com/version.json"},
      {"--timeout", "5", "https://updates.example.com/version.json"},
  };
  for (const auto& args : cases) {
    const auto result = tool(args);
    // front() needs a non-empty list, so a case without arguments cannot be added here without
    // changing this message.
    EXPECT_EQ(result.exit_code, 2) << args.front();
    EXPECT_TRUE(result.out.empty()) << result.out;
    EXPECT_FALSE(result.err.empty());
  }
}

}  // namespace
}  // namespace tirvon::update
