#pragma once
// Shared by the engine tests of the page bridge (the application under
// Xvfb and the Chromium harness).

#include <optional>
#include <string>
#include <vector>

#include "bridge/bridge.hpp"
#include "bridge/page_scripts.hpp"

namespace tirvon::test_support {

// The bridge's document-start scripts; with `hold_back_ms`, the main script
// lacks its message-posting part, which a further script runs that many
// milliseconds into the document, first setting window.__ipcShownAt to
// performance.now(). Calls made before then must wait in the page's queue.
[[nodiscard]] std::vector<std::string> bridge_scripts(const bridge::PageScriptValues& values,
                                                      std::optional<int> hold_back_ms);

// A module dispatcher for tests: the module "Echo" answers with the call's
// "message" member as it came; every other module is not enabled.
void answer_test_module(const bridge::ModuleCall& call, const bridge::Responder& respond);

// Texts that the page-side checks post to report what they saw; the test
// drivers read them and never hand them to the bridge.
inline constexpr std::string_view check_report_prefix = "e2e:";

}  // namespace tirvon::test_support
