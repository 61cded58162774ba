#pragma once
// The origin scope for documents that are not of the application's own
// origin: which foreign documents may use the bridge, from which windows,
// with which plug-ins and whether they may call the built-in modules.

#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "core/url/url.hpp"

namespace tirvon::bridge {

struct RemoteScope {
  // Empty: any scheme.
  std::string scheme;
  std::string domain;
  std::vector<std::string> windows;
  std::vector<std::string> plugins;
  // Whether the built-in modules may be called.
  bool enable_api = false;
};

// The two documentation links that end every scope refusal.
inline constexpr std::string_view scope_documentation_links =
    "https://erp-tirvonplus.com/desktop/docs/bridge-scope#windows and "
    "https://erp-tirvonplus.com/desktop/docs/bridge-scope#urls";

// The first entry that matches both the window and the document's domain,
// or the refusal text that says what matched nothing. `document_url` is the
// document's full URL text and `document` its reading, null when it cannot
// be read; a host that is an IP address never matches.
[[nodiscard]] std::variant<const RemoteScope*, std::string> find_remote_scope(const std::vector<RemoteScope>& scopes,
                                                                              std::string_view window_label,
                                                                              const core::Url* document,
                                                                              std::string_view document_url);

}  // namespace tirvon::bridge
