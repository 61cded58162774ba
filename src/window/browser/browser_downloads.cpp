// Downloads: a response the engine cannot show asks the user where to save
// it, with the name the server suggests, and then shows its progress and
// its end. A download that is cancelled or fails leaves nothing under the
// chosen name: the engine writes beside it and renames only a finished
// transfer, and a body the server broke off before its announced length,
// which the engine takes as finished, is no more the file than any other
// partial one, so it is removed.

#include <array>
#include <charconv>
#include <string>

#include "window/browser/browser_rules.hpp"
#include "window/browser/browser_texts.hpp"

namespace tirvon::window::browser {

std::string readable_size(std::uint64_t bytes) {
  if (bytes < 1000) return std::to_string(bytes) + (bytes == 1 ? " byte" : " bytes");
  static constexpr const char* units[] = {"kB", "MB", "GB", "TB", "PB", "EB"};
  double value = static_cast<double>(bytes) / 1000.0;
  std::size_t unit = 0;
  while (unit + 1 < std::size(units) && value >= 1000.0) {
    value /= 1000.0;
    ++unit;
  }
  std::array<char, 32> digits{};
  const auto written = std::to_chars(digits.data(), digits.data() + digits.size(), value, std::chars_format::fixed, 1);
  return std::string(digits.data(), written.ptr) + " " + units[unit];
}

std::optional<platform::DownloadQuestion> BrowserRules::download_question(std::string_view suggested_name) const {
  return platform::DownloadQuestion{std::string(text::save_file), std::string(text::cancel), std::string(text::save),
                                    std::string(suggested_name.empty() ? text::unnamed_download : suggested_name)};
}

platform::DownloadTexts BrowserRules::download_texts() const {
  return {std::string(text::downloads), std::string(text::starting), std::string(text::cancel)};
}

std::string BrowserRules::download_progress(std::uint64_t received, std::uint64_t announced) const {
  std::string shown = readable_size(received);
  if (announced > 0) shown += std::string(text::of) + readable_size(announced);
  return shown;
}

platform::DownloadEnd BrowserRules::download_finished(std::uint64_t received, std::uint64_t announced,
                                                      std::string_view destination) const {
  if (announced > 0 && received != announced) {
    return {true, !destination.empty(),
            std::string(text::cut_short_sent) + std::to_string(received) + std::string(text::cut_short_of) +
                std::to_string(announced) + std::string(text::cut_short_end)};
  }
  return {false, false, std::string(text::saved_to) + std::string(destination)};
}

platform::DownloadEnd BrowserRules::download_failed(platform::DownloadFailure why, bool cancelled_here,
                                                    std::string_view engine_message) const {
  // Whatever the chosen name held before is still there: leave it be.
  std::string status;
  switch (why) {
    case platform::DownloadFailure::CancelledByUser:
      status = cancelled_here ? text::cancelled : text::cancelled_by_page;
      break;
    case platform::DownloadFailure::Destination:
      status = std::string(text::not_written) + std::string(engine_message) + std::string(text::reason_end);
      break;
    case platform::DownloadFailure::Network:
      status = std::string(text::broke_off) + std::string(engine_message) + std::string(text::reason_end);
      break;
  }
  return {true, false, status};
}

}  // namespace tirvon::window::browser
