/*
 * Turns stored lines of site answers into something that can be asked and changed, and keeps them
 * in a file. Parsing fills a list of lines, which is what gets written back, and two maps beside
 * it: one from origin to answer, one from origin to its place in the list. A new answer has to
 * change all three together. The store loads its file on construction and rewrites it whole after
 * each accepted answer.
 */
#include "platform/site_permissions.hpp"

#include <cerrno>
#include <fstream>
#include <iostream>
#include <iterator>
#include <system_error>

namespace tirvon::platform {
namespace {

constexpr std::string_view allow_word = "allow ";
constexpr std::string_view deny_word = "deny ";

// White space would break the line format: an origin holding a line feed would come back as two
// lines.
bool storable(std::string_view origin) {
  return !origin.empty() && origin.find_first_of(" \t\r\n\v\f") == std::string_view::npos;
}

std::string answer_line(std::string_view origin, bool allowed) {
  return std::string(allowed ? allow_word : deny_word) + std::string(origin);
}

}  // namespace

SitePermissions SitePermissions::parse(std::string_view text, std::vector<std::string>* unreadable) {
  SitePermissions permissions;
  std::size_t number = 0;
  while (!text.empty()) {
    const auto end = text.find('\n');
    std::string_view line = text.substr(0, end);
    // The last line may lack its line feed. npos + 1 wraps to 0, so without this case that line
    // would be read again forever.
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    ++number;
    if (line.empty()) continue;
    std::optional<bool> allowed;
    std::string_view origin;
    if (line.starts_with(allow_word)) {
      allowed = true;
      origin = line.substr(allow_word.size());
    } else if (line.starts_with(deny_word)) {
      allowed = false;
      origin = line.substr(deny_word.size());
    }
    if (allowed && storable(origin)) {
      // A later line for the same site wins, as the later answer would.
      permissions.remember(origin, *allowed);
      continue;
    }
    if (unreadable) unreadable->push_back("line " + std::to_string(number) + ": " + std::string(line));
    // No map points at this line, so no answer can overwrite it and text() writes it back in its
    // place.
    permissions.lines_.emplace_back(line);
  }
  return permissions;
}

std::optional<bool> SitePermissions::answer(std::string_view origin) const {
  const auto found = answers_.find(origin);
  if (found == answers_.end()) return std::nullopt;
  return found->second;
}

bool SitePermissions::remember(std::string_view origin, bool allowed) {
  if (!storable(origin)) return false;
  // Places stay valid because lines are replaced or appended, never removed. "allow a", "x", "deny
  // a" becomes "deny a", "x".
  if (const auto found = line_of_.find(origin); found != line_of_.end()) {
    lines_[found->second] = answer_line(origin, allowed);
  } else {
    // The size is taken before the push, when it equals the new line's index.
    line_of_.emplace(std::string(origin), lines_.size());
    lines_.push_back(answer_line(origin, allowed));
  }
  answers_.insert_or_assign(std::string(origin), allowed);
  return true;
}

std::string SitePermissions::text() const {
  std::string text;
  for (const auto& line : lines_) text += line + "\n";
  return text;
}

SitePermissionStore::SitePermissionStore(const std::filesystem::path& profile)
    : file_(profile / "notification-permissions") {
  std::ifstream in(file_, std::ios::binary);
  if (!in) return;  // never asked yet
  const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  std::vector<std::string> unreadable;
  answers_ = SitePermissions::parse(text, &unreadable);
  for (const auto& line : unreadable) std::cerr << "Kept unread in " << file_.string() << ", " << line << "\n";
}

void SitePermissionStore::remember(std::string_view origin, bool allowed) {
  if (!answers_.remember(origin, allowed)) return;
  std::error_code ignored;
  std::filesystem::create_directories(file_.parent_path(), ignored);
  std::filesystem::path fresh = file_;
  fresh += ".new";
  const std::string text = answers_.text();
  std::error_code error;
  {
    std::ofstream out(fresh, std::ios::binary | std::ios::trunc);
    if (out) out.write(text.data(), static_cast<std::streamsize>(text.size()));
    // Buffered bytes may reach the disk only here, so the stream is checked after closing.
    out.close();
    // An error code of 0 would count as success, hence EIO when errno says nothing.
    if (!out) error = std::error_code(errno != 0 ? errno : EIO, std::generic_category());
  }
  if (!error) std::filesystem::rename(fresh, file_, error);
  if (!error) return;
  // Uses the other error code, so the reason printed next survives.
  std::filesystem::remove(fresh, ignored);
  std::cerr << "The notification answers could not be kept in " << file_.string() << ": " << error.message() << "\n";
}

}  // namespace tirvon::platform
