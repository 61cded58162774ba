// A start that cannot reach the ERP explains itself: in place of the
// engine's error (or of the blank page a failed server sends without a
// body) the window shows a page of the local origin that says what
// happened, in the user's language, and tries again by itself, waiting
// longer each time up to a minute, so that a server back from maintenance
// or a network that returns finds the login page without anyone's help.
// The page also tries again at once when the engine hears the network come
// back, and on its button.

#include <algorithm>
#include <string>

#include "core/markup.hpp"
#include "window/browser/browser_rules.hpp"
#include "window/browser/browser_texts.hpp"

namespace tirvon::window::browser {
namespace {

constexpr std::uint32_t first_retry_ms = 3'000;
constexpr std::uint32_t longest_retry_ms = 60'000;
// A first page that a working server sends draws well within this.
constexpr std::uint32_t loading_after_ms = 2'500;

std::optional<Text> what_happened(platform::LoadProblem problem) {
  switch (problem) {
    case platform::LoadProblem::Refused: return Text::UnreachableRefused;
    case platform::LoadProblem::NameNotFound: return Text::UnreachableNameNotFound;
    case platform::LoadProblem::TimedOut: return Text::UnreachableTimedOut;
    case platform::LoadProblem::NoNetwork: return Text::UnreachableNoNetwork;
    case platform::LoadProblem::ServerFailed: return Text::UnreachableServerFailed;
    case platform::LoadProblem::Other: break;
  }
  return std::nullopt;
}

}  // namespace

std::uint32_t BrowserRules::retry_delay_ms(unsigned attempt) const {
  // 3, 6, 12, 24, 48 s, then every minute.
  std::uint64_t delay = first_retry_ms;
  for (unsigned step = 1; step < attempt && delay < longest_retry_ms; ++step) delay *= 2;
  return static_cast<std::uint32_t>(std::min<std::uint64_t>(delay, longest_retry_ms));
}

std::optional<std::string> BrowserRules::unreachable_page(platform::LoadProblem problem, unsigned attempt,
                                                          std::string_view retry_url) const {
  const auto why = what_happened(problem);
  if (!why) return std::nullopt;
  // The catalogue's texts are text in the page, never markup of their own.
  const auto shown = [&](Text key) { return core::markup_escaped(core::text(key, language_)); };
  const std::string title = shown(Text::UnreachableTitle);
  const std::string seconds = std::to_string((retry_delay_ms(std::max(attempt, 1u)) + 999) / 1000);
  const std::string next_try =
      core::fill(shown(Text::UnreachableNextTry), {{"seconds", "<span id=\"seconds\">" + seconds + "</span>"}});
  // The looks of the loader page; the button is focused, so Enter works too.
  return "<!DOCTYPE html>\n<html lang=\"" + std::string(core::language_tag(language_)) +
         "\">\n<head>\n<meta charset=\"UTF-8\">\n"
         "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1.0\">\n<title>" +
         title +
         "</title>\n<style>\n"
         "* { margin: 0; padding: 0; box-sizing: border-box; }\n"
         "html, body { width: 100%; height: 100%; display: flex; justify-content: center; align-items: center;"
         " background-color: #f5f5f5; font-family: Arial, sans-serif; }\n"
         ".card { max-width: 34em; text-align: center; padding: 40px; background: white; border-radius: 8px;"
         " box-shadow: 0 2px 10px rgba(0, 0, 0, 0.1); }\n"
         "h1 { color: #333; font-size: 24px; margin-bottom: 12px; }\n"
         "p { color: #666; font-size: 14px; margin-bottom: 12px; }\n"
         "#when { margin-bottom: 24px; }\n"
         "button { padding: 10px 24px; font-size: 14px; color: white; background: #3498db; border: none;"
         " border-radius: 4px; cursor: pointer; }\n"
         "</style>\n</head>\n<body>\n<div class=\"card\">\n<h1>" +
         title + "</h1>\n<p id=\"why\">" + shown(*why) + "</p>\n<p id=\"when\">" + next_try +
         "</p>\n<button id=\"retry\" type=\"button\" autofocus data-url=\"" + core::markup_escaped(retry_url) +
         "\" data-trying=\"" + shown(Text::UnreachableTrying) + "\">" + shown(Text::TryAgainButton) +
         "</button>\n</div>\n<script>\n"
         "const retry = document.getElementById('retry');\n"
         "const seconds = document.getElementById('seconds');\n"
         "let left = Number(seconds.textContent);\n"
         "let timer = 0;\n"
         "function again() {\n"
         "  clearInterval(timer);\n"
         "  document.getElementById('when').textContent = retry.dataset.trying;\n"
         "  window.location.replace(retry.dataset.url);\n"
         "}\n"
         "timer = setInterval(() => { left -= 1; if (left <= 0) again(); else seconds.textContent = left; }, 1000);\n"
         "retry.addEventListener('click', again);\n"
         "window.addEventListener('online', again);\n"
         "retry.focus();\n"
         "</script>\n</body>\n</html>\n";
}

std::optional<platform::LoadingView> BrowserRules::loading_view() const {
  return platform::LoadingView{loading_after_ms, std::string(core::language_tag(language_)),
                               std::string(core::text(Text::LoadingErp, language_))};
}

}  // namespace tirvon::window::browser
