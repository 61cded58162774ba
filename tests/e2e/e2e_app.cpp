// The application's start-up, loop and GTK backend with a settings record
// that a test chooses: the login URL of a loopback server, and optionally a
// different window label, extra document-start scripts, or a loader page
// of its own (brotli-compressed, completed for the test server's login URL,
// since the embedded one forwards to the build's ERP server). It prints each
// run event and each page message on its own line of standard output, so
// the end-to-end tests can follow the run from outside.
//
// With --bridge the page bridge takes part as in the shipped program, with
// its built-in modules and three test modules beside them: "Echo" answers
// with what it was given, "TestEmit" emits an event from the native side
// ("event", "source": a window label or null, "payload") and "TestTheme"
// switches the desktop to its dark variant. Page texts that begin with
// "e2e:" are the page checks' reports and are only printed. Each module call
// that the bridge lets through is printed as "module <label> <module>
// <command object>".
// --hold-back-ipc MS defines __BRIDGE_IPC__ that many milliseconds into each
// document; --fixed-size makes the window one that cannot be resized;
// --user-agent names the window's pages to servers.
//
//   tirvon-e2e-app --url URL [--label LABEL] [--script JS]... [--loader-page FILE.br]
//                  [--bridge] [--hold-back-ipc MS] [--fixed-size] [--user-agent UA]

#include <cstdio>
#include <fstream>
#include <iostream>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <gtk/gtk.h>

#include "app/module_services.hpp"
#include "app/page_bridge.hpp"
#include "app/settings.hpp"
#include "app/startup.hpp"
#include "app/update_start.hpp"
#include "platform/ui_language.hpp"
#include "support/bridge_fixtures.hpp"
#include "update/prompt.hpp"
#include "window/window_events.hpp"

namespace {

void print_line(const std::string& line) {
  std::fputs((line + "\n").c_str(), stdout);
  std::fflush(stdout);
}

template <class... Ts>
struct overloaded : Ts... {
  using Ts::operator()...;
};

}  // namespace

int main(int argc, char** argv) {
  using namespace tirvon;
  std::string url;
  std::string label;
  std::vector<std::string> scripts;
  std::string loader_page_file;
  bool with_bridge = false;
  bool fixed_size = false;
  std::optional<int> hold_back_ms;
  std::string update_endpoint;
  std::string user_agent;
  for (int i = 1; i < argc; i += 2) {
    const std::string_view option = argv[i];
    if (option == "--bridge" || option == "--fixed-size") {
      (option == "--bridge" ? with_bridge : fixed_size) = true;
      --i;
      continue;
    }
    if (i + 1 >= argc) break;
    if (option == "--hold-back-ipc") hold_back_ms = std::stoi(argv[i + 1]);
    if (option == "--url") url = argv[i + 1];
    else if (option == "--label") label = argv[i + 1];
    else if (option == "--script") scripts.emplace_back(argv[i + 1]);
    else if (option == "--loader-page") loader_page_file = argv[i + 1];
    else if (option == "--update-endpoint") update_endpoint = argv[i + 1];
    else if (option == "--user-agent") user_agent = argv[i + 1];
  }
  // Read once and kept for the whole run, as embedded assets are.
  static std::vector<std::uint8_t> loader_page;
  if (!loader_page_file.empty()) {
    std::ifstream file(loader_page_file, std::ios::binary);
    loader_page.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
    if (loader_page.empty()) {
      std::cerr << "tirvon-e2e-app: cannot read the loader page " << loader_page_file << "\n";
      return 2;
    }
  }

  auto build = [&]() -> std::expected<app::AppSettings, app::SettingsError> {
    auto source = app::SettingsSource::compiled_in();
    if (!url.empty()) source.window_url = url;
    auto settings = app::build_app_settings(source);
    if (settings && !label.empty()) settings->windows.at(0).label = label;
    if (settings && fixed_size) settings->windows.at(0).resizable = false;
    if (settings && !user_agent.empty()) settings->windows.at(0).user_agent = user_agent;
    if (settings && !loader_page.empty()) settings->assets.insert("/index.html", loader_page);
    if (settings && !update_endpoint.empty()) {
      auto endpoint = core::Url::parse(update_endpoint);
      if (!endpoint) return std::unexpected(app::SettingsError{"update.endpoints[0]", endpoint.error().message});
      settings->update.endpoints = std::vector<core::Url>{*std::move(endpoint)};
    }
    return settings;
  };

  app::Hooks hooks;
  hooks.language = platform::system_ui_language();
  hooks.on_event = [](const app::AppHandle&, const app::RunEvent& event) -> app::HookResult {
    std::visit(overloaded{
                   [](const app::run_event::Ready&) { print_line("ready"); },
                   [](const app::run_event::WindowEvent& e) {
                     print_line("window " + e.label + " " + std::string(window::name_of(e.event)));
                   },
                   [](const app::run_event::ExitRequested&) { print_line("exit-requested"); },
                   [](const app::run_event::Exit& e) { print_line("exit " + std::to_string(e.code)); },
               },
               event);
    return {};
  };
  auto platform = platform::create_platform();
  // The bridge's scripts held back as the test asks, then the test's own;
  // every message is printed, and the bridge, when there is one, hears all
  // but the checks' reports.
  struct TestPages final : app::Pages {
    TestPages(const app::AppHandle& handle, bool with_bridge, std::optional<int> hold_back_ms,
              const std::vector<std::string>& scripts, std::shared_ptr<app::Pages> bridged)
        : app(handle),
          with_bridge(with_bridge),
          hold_back_ms(hold_back_ms),
          scripts(scripts),
          bridged(std::move(bridged)) {}

    app::WeakAppHandle app;
    bool with_bridge;
    std::optional<int> hold_back_ms;
    const std::vector<std::string>& scripts;
    std::shared_ptr<app::Pages> bridged;

    std::vector<std::string> initialization_scripts(std::string_view label) override {
      std::vector<std::string> all;
      const auto handle = app.lock();
      if (with_bridge && handle) {
        all = test_support::bridge_scripts(app::page_script_values(*handle, label), hold_back_ms);
      }
      all.insert(all.end(), scripts.begin(), scripts.end());
      return all;
    }
    void page_message(std::string_view window_label, std::string_view text, std::string_view sender_url) override {
      print_line("message " + std::string(window_label) + " " + std::string(text));
      if (bridged && !text.starts_with(test_support::check_report_prefix)) {
        bridged->page_message(window_label, text, sender_url);
      }
    }
  };
  hooks.join_pages = [&](const app::AppHandle& app) {
    std::shared_ptr<app::Pages> bridged;
    if (with_bridge) {
      auto built_in = app::built_in_modules(app);
      bridged = app::page_bridge(
          app, [built_in](const app::AppHandle& app, bridge::ModuleCall call, bridge::Responder respond) {
            const auto message = call.payload.value("message", bridge::Json());
            // Every call the bridge let through, for tests that follow whose calls were trusted.
            print_line("module " + call.window_label + " " + call.module + " " + message.dump());
            if (call.module == "TestEmit") {
              const auto source = message.value("source", bridge::Json());
              app.emit(message.value("event", ""), std::nullopt,
                       source.is_string() ? std::optional(source.get<std::string>()) : std::nullopt,
                       message.value("payload", bridge::Json()));
              respond(bridge::Json());
            } else if (call.module == "TestTheme") {
              app.post_to_main(
                  [] { g_object_set(gtk_settings_get_default(), "gtk-application-prefer-dark-theme", TRUE, nullptr); });
              respond(bridge::Json());
            } else if (call.module == "Echo") {
              test_support::answer_test_module(call, respond);
            } else {
              built_in(app, std::move(call), std::move(respond));
            }
          });
    }
    return std::make_shared<TestPages>(app, with_bridge, hold_back_ms, scripts, std::move(bridged));
  };

  if (!update_endpoint.empty()) {
    hooks.setup = [](const app::AppHandle& app) -> app::HookResult {
      for (const auto event : {update::update_status_event, update::download_progress_event}) {
        app.listen(std::string(event), [event](const nlohmann::ordered_json& payload) {
          print_line("event " + std::string(event) + " " + payload.dump());
        });
      }
      return {};
    };
    hooks.start_update = [](const app::AppHandle& app) { app::start_update_prompt_flow(app); };
  }

  return app::run(build, *platform, std::move(hooks), {}, std::cerr);
}
