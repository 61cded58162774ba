#pragma once
// The answers a user gave to sites that asked for a permission, kept in the
// web engine's profile folder so that each site asks once. The text has one
// line per site: "allow " or "deny ", then the site's origin. A line this
// version cannot read (a hand edit, a later version's entry) is kept as it
// is and written back unchanged, so nothing the file held is ever lost.

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tirvon::platform {

class SitePermissions {
 public:
  // Reads the stored text. Each line that is no answer is kept and, when
  // `unreadable` is given, added to it with its line number.
  [[nodiscard]] static SitePermissions parse(std::string_view text, std::vector<std::string>* unreadable = nullptr);

  // The user's answer for `origin`: true for allowed, nothing when never asked.
  [[nodiscard]] std::optional<bool> answer(std::string_view origin) const;
  // Keeps the answer, replacing an earlier one for the same origin. An
  // origin that is empty or holds white space cannot be stored: false.
  bool remember(std::string_view origin, bool allowed);
  [[nodiscard]] const std::map<std::string, bool, std::less<>>& answers() const { return answers_; }
  // The text to store: the lines in their order, each ending in a line feed.
  [[nodiscard]] std::string text() const;

 private:
  std::vector<std::string> lines_;
  std::map<std::string, bool, std::less<>> answers_;
  std::map<std::string, std::size_t, std::less<>> line_of_;
};

// The answers of one profile, kept in its folder: read when the profile is
// first used, written whole to a new file that then takes the old one's
// place after each new answer. What cannot be read or written is said on
// the process's standard error; an answer that could not be written still
// holds for the rest of the run.
class SitePermissionStore {
 public:
  explicit SitePermissionStore(const std::filesystem::path& profile);

  [[nodiscard]] const SitePermissions& answers() const { return answers_; }
  void remember(std::string_view origin, bool allowed);
  [[nodiscard]] const std::filesystem::path& file() const { return file_; }

 private:
  std::filesystem::path file_;
  SitePermissions answers_;
};

}  // namespace tirvon::platform
