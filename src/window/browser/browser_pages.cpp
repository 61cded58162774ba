// The pages and windows the browser features open: the page that says why
// a certificate failed, shown in place of the page at its address (so that
// a reload tries the site again) with no way on, since the connection is
// never used without the user seeing that it failed; and the pop-up
// window a page's new-window request opens.

#include <string>

#include "core/markup.hpp"
#include "core/url/url.hpp"
#include "window/browser/browser_rules.hpp"
#include "window/browser/browser_texts.hpp"

namespace tirvon::window::browser {
namespace {

using platform::CertificateProblem;

// Why the system does not trust the certificate, in the user's terms.
std::string reasons(platform::CertificateProblems problems) {
  struct Reason {
    CertificateProblem problem;
    std::string_view text;
  };
  static constexpr Reason all[] = {
      {CertificateProblem::UnknownAuthority, text::unknown_authority},
      {CertificateProblem::BadIdentity, text::bad_identity},
      {CertificateProblem::NotActivated, text::not_activated},
      {CertificateProblem::Expired, text::expired},
      {CertificateProblem::Revoked, text::revoked},
      {CertificateProblem::Insecure, text::insecure},
      {CertificateProblem::Unchecked, text::unchecked},
  };
  std::string list;
  for (const auto& reason : all) {
    if (!(problems & static_cast<platform::CertificateProblems>(reason.problem))) continue;
    list += std::string(list.empty() ? "<li>" : "</li><li>") + std::string(reason.text);
  }
  return list.empty() ? "<li>" + std::string(text::unchecked) + "</li>" : list + "</li>";
}

// The site as the user knows it: the host, or the whole address without one.
std::string site_of(std::string_view url) {
  const auto parsed = core::Url::parse(url);
  if (!parsed) return std::string(url);
  std::string host = parsed->hostname();
  return host.empty() ? std::string(url) : host;
}

}  // namespace

std::optional<std::string> BrowserRules::certificate_error_page(std::string_view url,
                                                                platform::CertificateProblems problems) const {
  const std::string title(text::not_secure);
  return "<!doctype html><html><head><meta charset=\"utf-8\"><title>" + title +
         "</title>"
         "<style>body{font:16px sans-serif;max-width:40em;margin:4em auto;padding:0 1em;color:#333}"
         "h1{font-size:1.5em}</style></head><body><h1>" +
         title + "</h1><p>" + core::markup_escaped(site_of(url)) + std::string(text::not_proven) + "</p><ul>" +
         reasons(problems) + "</ul><p>" + std::string(text::try_later) + "</p></body></html>";
}

platform::PopupSize BrowserRules::popup_size() const { return {900, 700}; }

std::string BrowserRules::popup_title(std::string_view page_title, std::string_view url) const {
  return std::string(page_title.empty() ? url : page_title);
}

std::shared_ptr<const platform::BrowserFeatures> browser_rules() {
  static const auto rules = std::make_shared<const BrowserRules>();
  return rules;
}

}  // namespace tirvon::window::browser
