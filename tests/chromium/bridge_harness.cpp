// The native end of the page bridge for the Chromium tests: the real
// receive path of src/bridge behind a line protocol, so that a browser
// driven from Node stands where WebView2 stands in the application.
//
//   bridge_harness [--hold-back-ipc MS] [--remote-scopes JSON]
//
// JSON is an array of remote scopes for the window "main", each
// {"scheme": S, "domain": D, "windows": [...], "enable_api": B}; "scheme"
// may be left out (any scheme).
//
// First line out: {"scripts": [...]}, the document-start scripts (the web
// view host's channel script, then the bridge's scripts as on Windows).
// Then, for every line in, {"url": DOCUMENT_URL, "text": TEXT}: one line
// {"eval": SCRIPT} per script the bridge evaluates in that document, then
// {"done": true}. Diagnostics go to standard error as in the application.

#include <array>
#include <cstdint>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "bridge/bridge.hpp"
#include "core/os_random.hpp"
#include "core/z85.hpp"
#include "support/bridge_fixtures.hpp"
#include "window/window_options.hpp"

namespace {

using tirvon::bridge::Json;

// The binding the Node side exposes in every frame, taken at document start
// as the engines' own post functions are.
constexpr const char* channel_target =
    "(() => { const send = window.__tirvonHarnessPost; return { postMessage: (text) => send(text) }; })()";

void write_line(const Json& value) {
  std::cout << value.dump(-1, ' ', false, Json::error_handler_t::replace) << '\n' << std::flush;
}

}  // namespace

int main(int argc, char** argv) {
  using namespace tirvon;
  std::optional<int> hold_back_ms;
  std::vector<bridge::RemoteScope> scopes;
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string option = argv[i];
    if (option == "--hold-back-ipc") {
      hold_back_ms = std::stoi(argv[i + 1]);
    } else if (option == "--remote-scopes") {
      for (const auto& entry : Json::parse(argv[i + 1])) {
        scopes.push_back(
            {entry.value("scheme", ""), entry.at("domain"), entry.at("windows"), {}, entry.value("enable_api", false)});
      }
    } else {
      std::cerr << "bridge_harness: unknown option " << option << '\n';
      return 2;
    }
  }

  std::array<std::uint8_t, 16> key_bytes{};
  if (!core::os_random_fill(key_bytes)) {
    std::cerr << "bridge_harness: no random bytes\n";
    return 1;
  }
  const std::string key = *core::z85_encode(key_bytes);

  bridge::PageScriptValues values;
  values.os_name = "windows";
  values.local_scheme = "https";
  values.message_key = key;
  values.window_labels = {"main"};
  values.current_label = "main";
  values.base_url = window::LocalOriginForms(false, false).root();
  values.remote_scopes = scopes;
  write_line({{"scripts",
               window::document_start_scripts(channel_target, test_support::bridge_scripts(values, hold_back_ms))}});

  // Every script goes out as a line; the test module answers every call.
  struct Host final : bridge::BridgeHost {
    void eval(std::string_view, std::string script) override { write_line({{"eval", script}}); }
    void dispatch_module(bridge::ModuleCall call, bridge::Responder respond) override {
      test_support::answer_test_module(call, respond);
    }
  };
  bridge::Bridge bridge({key, values.base_url, std::move(scopes)}, std::make_shared<Host>());

  std::string line;
  while (std::getline(std::cin, line)) {
    const Json input = Json::parse(line, nullptr, false);
    if (input.is_object() && input.contains("url") && input.contains("text")) {
      bridge.receive("main", input["url"].get<std::string>(), input["text"].get<std::string>());
    }
    write_line({{"done", true}});
  }
  return 0;
}
