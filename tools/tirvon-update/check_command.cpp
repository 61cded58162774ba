#include <iostream>
#include <nlohmann/json.hpp>
#include <string_view>
#include <vector>

#include "app/settings.hpp"
#include "cli.hpp"
#include "commands.hpp"
#include "update/check.hpp"
#include "core/json_text.hpp"

namespace tirvon::tools {
namespace {

nlohmann::ordered_json render(const update::ReleaseInfo& info) {
  using nlohmann::ordered_json;
  ordered_json headers = ordered_json::object();
  for (const auto& header : info.request_headers) headers[header.name] = header.value;

  ordered_json object;
  object["is_newer"] = info.is_newer;
  object["version"] = info.version;
  object["installed_version"] = info.installed_version.to_string();
  object["pub_date"] = info.pub_date ? ordered_json(info.pub_date->text) : ordered_json(nullptr);
  object["notes"] = info.notes ? ordered_json(*info.notes) : ordered_json(nullptr);
  object["package_url"] = info.package_url.href();
  object["signature"] = info.signature;
  object["with_elevated_task"] = info.with_elevated_task;
  object["request_headers"] = std::move(headers);
  // Seconds, as a number; the application sets no limit, so this is null.
  object["request_timeout"] = info.request_timeout
                                  ? ordered_json(static_cast<double>(info.request_timeout->count()) / 1000.0)
                                  : ordered_json(nullptr);
  return object;
}

}  // namespace

int run_check(std::span<char* const> args) {
  const auto fail = [](const std::string& message) { return report_usage_error("check", message); };

  // Endpoints are positional (or given with --endpoint) and keep their order;
  // Options does not fit a repeated value, so the few options are read here.
  std::optional<std::string> installed_text;
  std::vector<std::string> endpoint_texts;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string_view arg = args[i];
    const bool is_installed = arg == "--installed" || arg == "--current-version";
    if (is_installed || arg == "--endpoint") {
      if (i + 1 >= args.size()) return fail(std::string(arg) + " needs a value");
      const std::string value = args[++i];
      if (!is_installed) {
        endpoint_texts.push_back(value);
      } else if (installed_text) {
        return fail("the installed version is given more than once");
      } else {
        installed_text = value;
      }
    } else if (arg.starts_with("--")) {
      return fail("unknown argument '" + std::string(arg) + "'");
    } else {
      endpoint_texts.emplace_back(arg);
    }
  }

  // The same defaults and parsing as the application: its own version, and
  // endpoints read as URLs before the check ever sees them.
  const std::string version_text = installed_text.value_or(app::SettingsSource::compiled_in().version);
  const auto installed = core::SemVer::parse(version_text);
  if (!installed) return fail("installed version '" + version_text + "': " + installed.error().message);
  std::vector<core::Url> endpoints;
  for (const std::string& text : endpoint_texts) {
    auto url = core::Url::parse(text);
    if (!url) return fail("endpoint '" + text + "': " + url.error().message);
    endpoints.push_back(*std::move(url));
  }

  // Named as the application names its requests, whatever version it is told to play.
  const auto settings = app::build_app_settings();
  const net::TransportFactory transports =
      settings ? net::system_transports({.agent = app::http_agent(settings->package), .proxy = std::nullopt})
               : net::TransportFactory(net::make_system_transport);
  const auto result = update::check_for_update(endpoints, *installed, transports);
  if (!result) {
    print_update_error(result.error());
    return exit_update_error;
  }
  // Notes come from the server; text that is not UTF-8 is replaced rather
  // than failing the report.
  std::cout << core::json_text(render(*result)) << '\n';
  return exit_ok;
}

}  // namespace tirvon::tools
