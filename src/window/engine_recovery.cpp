/*
 * Turns the end of a web engine process into a decision and the texts that go with it. The
 * policy's time of the last failure is the only state kept between calls; the other functions
 * build their results afresh from their arguments and the application's texts. The failure page is
 * built as one string, then wrapped as a local-origin answer, and its button leads back to the
 * start address.
 */
#include "window/engine_recovery.hpp"

#include "core/markup.hpp"
#include "core/texts.hpp"

namespace tirvon::window {
namespace {

std::string_view process_name(platform::EngineFailureKind kind) {
  switch (kind) {
    case platform::EngineFailureKind::PageProcessEnded:
    case platform::EngineFailureKind::PageUnresponsive: return "The page process";
    case platform::EngineFailureKind::EngineProcessEnded: return "The web engine's main process";
  }
  // Reached only by a value outside the enumerators, so the diagnostic line still has a subject.
  return "The web engine";
}

}  // namespace

RecoveryPolicy::Step RecoveryPolicy::process_ended(Clock::time_point now) {
  // Must be compared before the next line stores `now`, or every failure would look like a repeat.
  // Each failure restarts the window: ends at 0, 9 and 18 s give Retry, ShowFailurePage,
  // ShowFailurePage, while a gap of exactly 10 s gives Retry.
  const bool again_soon = last_failure_ && now - *last_failure_ < repeat_failure_window;
  last_failure_ = now;
  return again_soon ? Step::ShowFailurePage : Step::Retry;
}

std::string failure_page_html(std::string_view start_url) {
  // The looks of the loader page; the button is focused, so Enter works too.
  using core::Text;
  const std::string title = core::markup_escaped(core::text(Text::FailurePageTitle));
  // `start_url` goes into a data attribute that the script reads through `dataset`, so it never
  // becomes part of the script's own text.
  return "<!DOCTYPE html>\n<html lang=\"" + std::string(core::language_tag(core::language_in_use())) +
         "\">\n<head>\n<meta charset=\"UTF-8\">\n"
         "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1.0\">\n"
         "<title>" +
         title +
         "</title>\n<style>\n"
         "* { margin: 0; padding: 0; box-sizing: border-box; }\n"
         "html, body { width: 100%; height: 100%; display: flex; justify-content: center; align-items: center;"
         " background-color: #f5f5f5; font-family: Arial, sans-serif; }\n"
         ".card { max-width: 32em; text-align: center; padding: 40px; background: white; border-radius: 8px;"
         " box-shadow: 0 2px 10px rgba(0, 0, 0, 0.1); }\n"
         "h1 { color: #333; font-size: 24px; margin-bottom: 10px; }\n"
         "p { color: #666; font-size: 14px; margin-bottom: 24px; }\n"
         "button { padding: 10px 24px; font-size: 14px; color: white; background: #3498db; border: none;"
         " border-radius: 4px; cursor: pointer; }\n"
         "</style>\n</head>\n<body>\n<div class=\"card\">\n"
         "<h1>" +
         title + "</h1>\n<p>" + core::markup_escaped(core::text(Text::FailurePageText)) +
         "</p>\n"
         "<button id=\"start\" type=\"button\" autofocus data-url=\"" +
         core::markup_escaped(start_url) + "\">" + core::markup_escaped(core::text(Text::FailurePageButton)) +
         "</button>\n</div>\n<script>\n"
         "const start = document.getElementById('start');\n"
         "start.addEventListener('click', () => { window.location.href = start.dataset.url; });\n"
         "start.focus();\n"
         "</script>\n</body>\n</html>\n";
}

platform::LocalOriginResponse failure_page_response(std::string_view start_url) {
  const std::string page = failure_page_html(start_url);
  // The body is a copy of the bytes, so it outlives `page`.
  return platform::LocalOriginResponse{
      200, {{"Content-Type", "text/html; charset=utf-8"}}, std::vector<std::uint8_t>(page.begin(), page.end())};
}

std::string recovery_line(const platform::EngineFailure& failure, std::string_view action) {
  std::string line(process_name(failure.kind));
  line += ' ';
  // An empty reason becomes "ended" and an empty address drops the "at" part: with both empty and
  // the action "reloading it", a page process gives "The page process ended; reloading it". No
  // line break is added.
  line += failure.reason.empty() ? std::string("ended") : failure.reason;
  if (!failure.url.empty()) line += " at " + failure.url;
  line += "; ";
  line += action;
  return line;
}

platform::AskRequest send_form_again_question() {
  platform::AskRequest request;
  request.title = core::text(core::Text::SendFormAgain);
  request.message = core::text(core::Text::SendFormAgainDetail);
  request.level = platform::DialogLevel::Warning;
  // Sending a form twice can repeat what it did on the server, so agreeing has to be a deliberate
  // choice.
  request.decline_by_default = true;
  return request;
}

}  // namespace tirvon::window
