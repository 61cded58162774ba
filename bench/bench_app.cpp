// The application as the page benchmarks run it: the shipped start-up, GTK
// backend, page bridge and built-in modules, with the window's URL and
// optionally the local origin's start page chosen by the benchmark, and
// extra document-start scripts after the bridge's own. Page texts that begin
// with "bench:" are the benchmark's reports: they are printed on standard
// output and kept from the bridge. The update check at start is left out:
// it would ask a server the benchmark does not run.
//
//   tirvon-bench-app --url URL [--page FILE.br] [--script FILE]...

#include <cstdio>
#include <fstream>
#include <iostream>
#include <iterator>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "app/module_services.hpp"
#include "app/page_bridge.hpp"
#include "app/settings.hpp"
#include "app/startup.hpp"

namespace {

constexpr std::string_view report_prefix = "bench:";

std::string read_file(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  if (text.empty()) {
    std::cerr << "tirvon-bench-app: cannot read " << path << "\n";
    std::exit(2);
  }
  return text;
}

}  // namespace

int main(int argc, char** argv) {
  using namespace tirvon;
  std::string url;
  std::vector<std::string> scripts;
  // Kept for the whole run, as embedded assets are.
  static std::string page;
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string_view option = argv[i];
    if (option == "--url") url = argv[i + 1];
    else if (option == "--page") page = read_file(argv[i + 1]);
    else if (option == "--script") scripts.push_back(read_file(argv[i + 1]));
  }
  if (url.empty()) {
    std::cerr << "usage: tirvon-bench-app --url URL [--page FILE.br] [--script FILE]...\n";
    return 2;
  }

  auto build = [&]() -> std::expected<app::AppSettings, app::SettingsError> {
    auto source = app::SettingsSource::compiled_in();
    source.window_url = url;
    auto settings = app::build_app_settings(source);
    if (settings && !page.empty()) {
      settings->assets.insert("/index.html", {reinterpret_cast<const std::uint8_t*>(page.data()), page.size()});
    }
    return settings;
  };

  auto platform = platform::create_platform();
  app::Hooks hooks;
  // The bridge's pages with the extra scripts after its own; the page's
  // reports are printed and go no further.
  struct BenchPages final : app::Pages {
    BenchPages(std::shared_ptr<app::Pages> bridged, const std::vector<std::string>& scripts)
        : bridged(std::move(bridged)), scripts(scripts) {}

    std::shared_ptr<app::Pages> bridged;
    const std::vector<std::string>& scripts;

    std::vector<std::string> initialization_scripts(std::string_view label) override {
      auto all = bridged->initialization_scripts(label);
      all.insert(all.end(), scripts.begin(), scripts.end());
      return all;
    }
    void page_message(std::string_view label, std::string_view text, std::string_view sender) override {
      if (text.starts_with(report_prefix)) {
        std::fputs((std::string(text.substr(report_prefix.size())) + "\n").c_str(), stdout);
        std::fflush(stdout);
        return;
      }
      bridged->page_message(label, text, sender);
    }
  };
  hooks.join_pages = [&scripts](const app::AppHandle& app) {
    return std::make_shared<BenchPages>(app::page_bridge(app, app::built_in_modules(app)), scripts);
  };
  return app::run(build, *platform, std::move(hooks), {}, std::cerr);
}
