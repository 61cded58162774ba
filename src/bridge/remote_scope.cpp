#include "bridge/remote_scope.hpp"

#include <algorithm>

namespace tirvon::bridge {
namespace {

bool lists(const std::vector<std::string>& names, std::string_view name) {
  return std::find(names.begin(), names.end(), name) != names.end();
}

}  // namespace

std::variant<const RemoteScope*, std::string> find_remote_scope(const std::vector<RemoteScope>& scopes,
                                                                std::string_view window_label,
                                                                const core::Url* document,
                                                                std::string_view document_url) {
  const std::string* domain = nullptr;
  const auto* host = document && document->host_record() ? &*document->host_record() : nullptr;
  if (host && host->is_domain()) domain = &std::get<core::url::Host::Domain>(host->value()).name;

  bool window_matched = false;
  bool domain_matched = false;
  for (const auto& scope : scopes) {
    const bool matches_window = lists(scope.windows, window_label);
    const bool matches_domain =
        domain && *domain == scope.domain && (scope.scheme.empty() || scope.scheme == document->scheme());
    if (matches_window && matches_domain) return &scope;
    window_matched = window_matched || matches_window;
    domain_matched = domain_matched || matches_domain;
  }

  const std::string links(scope_documentation_links);
  if (window_matched) return "Scope not defined for URL `" + std::string(document_url) + "`. See " + links;
  if (domain_matched) return "Scope not defined for window `" + std::string(window_label) + "`. See " + links;
  return "Scope not defined for window `" + std::string(window_label) + "` and URL `" + std::string(document_url) +
         "`. See " + links;
}

}  // namespace tirvon::bridge
