// Downloads: a response the engine cannot show asks the user where to save
// it, with the name the server suggests (cleaned of what would hide its
// real type), and then shows its progress and its end. A download the user
// did not start by a click or key press first asks whether to save it at
// all, with Cancel as the default. A download that is cancelled or fails leaves nothing under the
// chosen name: the engine writes beside it and renames only a finished
// transfer, and a body the server broke off before its announced length,
// which the engine takes as finished, is no more the file than any other
// partial one, so it is removed.

#include <string>
#include <utility>

#include "window/browser/browser_rules.hpp"
#include "window/browser/browser_texts.hpp"
#include "window/browser/file_name_limit.hpp"

namespace tirvon::window::browser {

std::string BrowserRules::words(Text key,
                                std::initializer_list<std::pair<std::string_view, std::string_view>> values) const {
  return core::fill(core::text(key, language_), values);
}

namespace {

// Characters that change the order or the visibility of what follows them:
// a name could show "reportexe.pdf" and be "report\u202Efdp.exe".
bool hides_text(char32_t c) {
  return (c >= 0x200B && c <= 0x200F) || (c >= 0x202A && c <= 0x202E) || (c >= 0x2060 && c <= 0x2069) || c == 0x061C ||
         c == 0xFEFF || c == 0x180E || c == 0x00AD;
}

bool is_space(char32_t c) { return c == ' ' || c == 0x00A0 || c == 0x3000 || (c >= 0x2000 && c <= 0x200A); }

// The next code point of UTF-8 text and its length; bad bytes count as one
// replacement character each.
std::pair<char32_t, std::size_t> next_code_point(std::string_view text, std::size_t at) {
  const auto byte = static_cast<unsigned char>(text[at]);
  std::size_t length = byte < 0x80 ? 1 : (byte >> 5) == 0x6 ? 2 : (byte >> 4) == 0xE ? 3 : (byte >> 3) == 0x1E ? 4 : 0;
  if (length == 0 || at + length > text.size()) return {0xFFFD, 1};
  char32_t c = length == 1 ? byte : byte & (0x7F >> length);
  for (std::size_t i = 1; i < length; ++i) {
    const auto more = static_cast<unsigned char>(text[at + i]);
    if ((more & 0xC0) != 0x80) return {0xFFFD, 1};
    c = (c << 6) | (more & 0x3F);
  }
  return {c, length};
}

}  // namespace

std::string offered_file_name(std::string_view suggested, core::Language language) {
  std::string name;
  bool space = false;
  for (std::size_t at = 0; at < suggested.size();) {
    const auto [c, length] = next_code_point(suggested, at);
    const std::string_view bytes =
        c == 0xFFFD && length == 1 ? std::string_view("\uFFFD") : suggested.substr(at, length);
    at += length;
    if (hides_text(c)) continue;
    if (is_space(c) || c < 0x20 || c == 0x7F || (c >= 0x80 && c < 0xA0)) {
      space = true;
      continue;
    }
    if (space && !name.empty()) name += ' ';
    space = false;
    if (c == '/' || c == '\\') {
      name += '_';
    } else if (c == '.' && name.empty()) {
      continue;  // a leading dot hides the file
    } else {
      name += bytes;
    }
  }
  return name.empty() ? std::string(core::text(Text::UnnamedDownload, language)) : name;
}

std::optional<platform::DownloadQuestion> BrowserRules::download_question(
    const platform::DownloadRequest& request) const {
  platform::DownloadQuestion question{
      words(Text::SaveFile),
      words(Text::CancelButton),
      words(Text::SaveButton),
      shortened_file_name(offered_file_name(request.suggested_name, language_), download_file_names),
      {},
      {}};
  if (!request.user_gesture) {
    question.first_question = words(Text::UnaskedDownload, {{"file", question.file_name}});
    question.go_on_label = words(Text::ChooseWhereToSave);
  }
  return question;
}

platform::DownloadTexts BrowserRules::download_texts() const {
  return {words(Text::DownloadsTitle), words(Text::DownloadStarting), words(Text::CancelButton)};
}

std::string BrowserRules::download_progress(std::uint64_t received, std::uint64_t announced) const {
  const std::string shown = core::readable_size(received, language_);
  if (announced == 0) return shown;
  return words(Text::DownloadOf, {{"received", shown}, {"total", core::readable_size(announced, language_)}});
}

platform::DownloadEnd BrowserRules::download_finished(std::uint64_t received, std::uint64_t announced,
                                                      std::string_view destination) const {
  if (announced > 0 && received != announced) {
    return {
        true, !destination.empty(),
        words(Text::DownloadCutShort, {{"received", std::to_string(received)}, {"total", std::to_string(announced)}})};
  }
  return {false, false, words(Text::SavedTo, {{"path", destination}})};
}

platform::DownloadEnd BrowserRules::download_failed(platform::DownloadFailure why, bool cancelled_here,
                                                    std::string_view engine_message) const {
  // Whatever the chosen name held before is still there: leave it be.
  std::string status;
  switch (why) {
    case platform::DownloadFailure::CancelledByUser:
      status = words(cancelled_here ? Text::DownloadCancelled : Text::DownloadCancelledByPage);
      break;
    case platform::DownloadFailure::Destination:
      status = words(Text::DownloadNotWritten, {{"reason", engine_message}});
      break;
    case platform::DownloadFailure::Network:
      status = words(Text::DownloadBrokeOff, {{"reason", engine_message}});
      break;
  }
  return {true, false, status};
}

}  // namespace tirvon::window::browser
