#pragma once
// What a window does when its web engine fails: the rule that decides
// between trying the page again and giving up on it, the failure page that
// stands in when it gives up, and the line that tells the failure on the
// diagnostics stream. Portable; the host carries the decisions out.

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

#include "platform/ask_dialog.hpp"
#include "platform/web_view.hpp"

namespace tirvon::window {

// A process that ends again this soon after the last failure will end
// again: loading the page once more would only start a loop.
inline constexpr std::chrono::seconds repeat_failure_window{10};

class RecoveryPolicy {
 public:
  using Clock = std::chrono::steady_clock;
  enum class Step {
    Retry,            // load the page again (made anew first if the engine went)
    ShowFailurePage,  // give up on the page and show the failure page instead
  };

  // A page or engine process ended at `now`.
  [[nodiscard]] Step process_ended(Clock::time_point now);

 private:
  std::optional<Clock::time_point> last_failure_;
};

// The path on the local origin that answers with the failure page.
inline constexpr std::string_view failure_page_path = "page-stopped.html";

// The failure page: it says that the page stopped unexpectedly and offers
// one button, which opens `start_url` (the ERP login page).
[[nodiscard]] std::string failure_page_html(std::string_view start_url);

// The local origin's answer with the failure page.
[[nodiscard]] platform::LocalOriginResponse failure_page_response(std::string_view start_url);

// The question before a document that answered a form is loaded again,
// which sends the form again: No, the default, does not.
[[nodiscard]] platform::AskRequest send_form_again_question();

// The one diagnostic line of a recovery: what failed, at which page, and
// what was done, e.g. "The page process crashed at <url>; reloading it".
[[nodiscard]] std::string recovery_line(const platform::EngineFailure& failure, std::string_view action);

}  // namespace tirvon::window
