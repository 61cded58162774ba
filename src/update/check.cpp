#include "update/check.hpp"

#include <optional>
#include <utility>

#include "net/http_client.hpp"
#include "update/manifest.hpp"

namespace tirvon::update {
namespace {

// The search resumes behind the inserted text, so a replacement that contains the placeholder is
// not expanded again. The search text must not be empty: it would match everywhere and the loop
// would not end.
void replace_all(std::string& text, std::string_view from, std::string_view to) {
  for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
}

// "+" must not reach a query as a literal, where servers read it as a space.
std::string percent_encode_version(std::string_view text) {
  static constexpr char hex[] = "0123456789ABCDEF";
  std::string encoded;
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte <= 0x1F || byte >= 0x7F || c == '+') {
      encoded += '%';
      encoded += hex[byte >> 4];
      encoded += hex[byte & 0x0F];
    } else {
      encoded += c;
    }
  }
  return encoded;
}

bool is_success(int status) { return status >= 200 && status <= 299; }

}  // namespace

std::string substitute_endpoint_placeholders(std::string_view endpoint, const core::SemVer& installed,
                                             const UpdateTarget& target) {
  std::string text(endpoint);
  // Each pass also scans what earlier passes inserted, so a target value containing "{{arch}}"
  // would be filled in by the last one.
  replace_all(text, "{{current_version}}", percent_encode_version(installed.to_string()));
  replace_all(text, "{{target}}", target.target);
  replace_all(text, "{{arch}}", target.arch);
  return text;
}

std::expected<ReleaseInfo, UpdateError> check_for_update(std::span<const core::Url> endpoints,
                                                         const core::SemVer& installed,
                                                         const net::TransportFactory& transports,
                                                         const UpdateTarget& update_target, const CheckLimits& limits) {
  if (endpoints.empty()) return std::unexpected(UpdateError::builder("Unable to check update, `url` is required."));

  net::Headers headers = {{"Accept", "application/json"}};

  std::optional<UpdateError> remembered;
  std::optional<UpdateManifest> kept;
  for (const core::Url& endpoint : endpoints) {
    const std::string target = substitute_endpoint_placeholders(endpoint.href(), installed, update_target);
    auto url = core::Url::parse(target);
    if (!url)
      return std::unexpected(UpdateError::api("invalid update endpoint '" + target + "': " + url.error().message));

    auto client = net::HttpClient::create(transports, {.redirect_limit = check_redirect_limit});
    if (!client) return std::unexpected(UpdateError::api("cannot set up the HTTP client: " + client.error().message));

    net::Request request{.method = "GET", .url = *std::move(url), .headers = headers, .timeout = std::nullopt};
    net::set_header(request.headers, "User-Agent", updater_user_agent);
    request.stall_limit = limits.stall_limit;
    request.connect_limit = limits.connect_limit;

    std::string body;
    bool too_large = false;
    const auto response = client->send(
        std::move(request),
        // Only a body that may hold a manifest is worth reading.
        [](const net::ResponseHead& head) { return is_success(head.status) && head.status != 204; },
        [&](std::span<const std::uint8_t> chunk) {
          if (chunk.size() > manifest_size_limit - body.size()) {
            too_large = true;
            return false;
          }
          body.append(chunk.begin(), chunk.end());
          return true;
        });
    if (!response) {
      switch (response.error().stage) {
        case net::HttpError::Stage::Send: continue;  // unreachable; try the next one
        case net::HttpError::Stage::Refused: return std::unexpected(UpdateError::api(response.error().message));
        case net::HttpError::Stage::Stalled:
          return std::unexpected(UpdateError::network("Update check stalled: " + response.error().message));
        case net::HttpError::Stage::ProxyRefused:
          return std::unexpected(UpdateError::network(response.error().message));
        case net::HttpError::Stage::Body:
        case net::HttpError::Stage::Setup:  // only a transport factory fails so
          break;
      }
      return std::unexpected(UpdateError::api("cannot read the response body: " + response.error().message));
    }
    if (too_large) {
      return std::unexpected(UpdateError::api("the response body is larger than the " +
                                              std::to_string(manifest_size_limit >> 20) + " MiB a manifest may have"));
    }
    if (!is_success(response->status)) continue;
    if (response->status == 204) return std::unexpected(UpdateError::up_to_date());

    for (const net::Header& header : response->headers) {
      if (!net::is_text_header_value(header.value)) {
        return std::unexpected(
            UpdateError::api("the response header `" + header.name + "` has a value that is not text"));
      }
    }
    auto document = read_json_document(body);
    if (!document) return std::unexpected(UpdateError::api("the response is not JSON: " + document.error().message));

    auto manifest = decode_manifest(*document);
    if (!manifest) {
      remembered = std::move(manifest.error());
      continue;
    }
    remembered.reset();
    kept = *std::move(manifest);
    break;
  }

  if (remembered) return std::unexpected(*std::move(remembered));
  if (!kept) return std::unexpected(UpdateError::release_not_found());

  const bool newer = core::is_newer(kept->version, installed);

  const ManifestPlatformEntry* selected = nullptr;
  if (const auto* platforms = std::get_if<ManifestPlatforms>(&kept->download)) {
    const auto it = platforms->find(update_target.platform_key);
    // Decided whatever the versions say: a manifest that forgets this
    // platform is a release mistake worth reporting, not "up to date".
    if (it == platforms->end())
      return std::unexpected(UpdateError::target_not_found(std::string(update_target.platform_key)));
    selected = &it->second;
  } else {
    selected = &std::get<ManifestPlatformEntry>(kept->download);
  }

  net::remove_header(headers, "Accept");
  return ReleaseInfo{
      .is_newer = newer,
      .version = kept->version.to_string(),
      .installed_version = installed,
      .pub_date = kept->pub_date,
      .notes = kept->notes,
      .package_url = selected->url,
      .signature = selected->signature,
      .with_elevated_task = selected->with_elevated_task,
      .request_headers = std::move(headers),
      .request_timeout = std::nullopt,
  };
}

}  // namespace tirvon::update
