// The pages and windows the browser features open: the page that says why
// a certificate failed, shown in place of the page at its address (so that
// a reload tries the site again) with no way on, since the connection is
// never used without the user seeing that it failed; and the pop-up
// window a page's new-window request opens.
//
// A pop-up opens on the user's click or key press. Without one, only the
// application's own documents open their own pages (a report window opened
// once its data has arrived): a document of the top-level document's
// origin, for an address of that origin or a blank page it fills itself.
// An embedded page of another site gets nothing without the user, not even
// its own pages, which it could otherwise dress as the application's. At
// most five are open at once per window, and each pop-up's title starts
// with the host it shows, so none can pass for the application's window.

#include <algorithm>
#include <string>

#include "core/markup.hpp"
#include "core/url/url.hpp"
#include "window/browser/browser_rules.hpp"
#include "window/browser/browser_texts.hpp"

namespace tirvon::window::browser {
namespace {

using platform::CertificateProblem;

// Why the system does not trust the certificate, in the user's terms.
std::string reasons(platform::CertificateProblems problems, core::Language language) {
  struct Reason {
    CertificateProblem problem;
    Text text;
  };
  static constexpr Reason all[] = {
      {CertificateProblem::UnknownAuthority, Text::CertUnknownAuthority},
      {CertificateProblem::BadIdentity, Text::CertBadIdentity},
      {CertificateProblem::NotActivated, Text::CertNotActivated},
      {CertificateProblem::Expired, Text::CertExpired},
      {CertificateProblem::Revoked, Text::CertRevoked},
      {CertificateProblem::Insecure, Text::CertInsecure},
      {CertificateProblem::Unchecked, Text::CertUnchecked},
  };
  std::string list;
  for (const auto& reason : all) {
    if (!(problems & static_cast<platform::CertificateProblems>(reason.problem))) continue;
    list += std::string(list.empty() ? "<li>" : "</li><li>") + std::string(core::text(reason.text, language));
  }
  return list.empty() ? "<li>" + std::string(core::text(Text::CertUnchecked, language)) + "</li>" : list + "</li>";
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
  const std::string title = words(Text::NotSecureTitle);
  return "<!doctype html><html lang=\"" + std::string(core::language_tag(language_)) +
         "\"><head><meta charset=\"utf-8\"><title>" + title +
         "</title>"
         "<style>body{font:16px sans-serif;max-width:40em;margin:4em auto;padding:0 1em;color:#333}"
         "h1{font-size:1.5em}</style></head><body><h1>" +
         title + "</h1><p>" + words(Text::NotProven, {{"site", core::markup_escaped(site_of(url))}}) + "</p><ul>" +
         reasons(problems, language_) + "</ul><p>" + words(Text::TryLater) + "</p></body></html>";
}

namespace {

// The origin an address would open a document in; empty for none.
std::string origin_of(std::string_view url) {
  const auto parsed = core::Url::parse(url);
  if (!parsed) return {};
  std::string origin = parsed->origin();
  return origin == "null" ? std::string() : origin;
}

bool is_blank(std::string_view url) { return url.empty() || url == "about:blank"; }

}  // namespace

bool BrowserRules::open_popup(const platform::PopupRequest& request) const {
  if (request.open_now >= most_popups) return false;
  if (request.user_gesture) return true;
  const bool application_document =
      !request.top_origin.empty() && request.top_origin != "null" && request.opener_origin == request.top_origin;
  if (!application_document) return false;
  // A blank page takes its opener's origin.
  return is_blank(request.url) || origin_of(request.url) == request.opener_origin;
}

platform::PopupSize BrowserRules::popup_size(platform::PopupSize asked, platform::PopupSize room) const {
  // A report or lookup window the page sized keeps its size, as in a
  // browser, but never so small that nothing shows, nor larger than the
  // screen; one it did not size gets a size that suits a report.
  constexpr platform::PopupSize unsized{900, 700};
  constexpr platform::PopupSize smallest{200, 150};
  const auto fit = [](int asked_side, int unsized_side, int smallest_side, int room_side) {
    int side = asked_side > 0 ? std::max(asked_side, smallest_side) : unsized_side;
    if (room_side > 0) side = std::min(side, room_side);
    return side;
  };
  return {fit(asked.width, unsized.width, smallest.width, room.width),
          fit(asked.height, unsized.height, smallest.height, room.height)};
}

std::string BrowserRules::popup_title(std::string_view page_title, std::string_view url) const {
  // The host with its port, as two sites on one host differ by it.
  const auto parsed = core::Url::parse(url);
  std::string site = parsed ? parsed->host() : std::string();
  if (site.empty()) site = url;
  if (page_title.empty()) return site;
  return site + std::string(text::title_separator) + std::string(page_title);
}

std::shared_ptr<const platform::BrowserFeatures> browser_rules(core::Language language) {
  static const auto portuguese = std::make_shared<const BrowserRules>(core::Language::PortugueseBrazil);
  static const auto english = std::make_shared<const BrowserRules>(core::Language::English);
  return language == core::Language::PortugueseBrazil ? portuguese : english;
}

}  // namespace tirvon::window::browser
