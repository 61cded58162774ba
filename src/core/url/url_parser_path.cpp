// The basic URL parser's states from "file" onwards: file URLs with their
// drive-letter rules, the path, opaque paths, the query and the fragment.

#include "core/url/url_parser.hpp"

#include "core/url/code_points.hpp"
#include "core/url/percent_encoding.hpp"

namespace tirvon::core::url {

namespace {

// "C:" or "C|": drive letters survive in file URLs because file paths on
// Windows start with them, and "|" is their old spelling.
bool is_windows_drive_letter(std::u32string_view s) {
  return s.size() == 2 && is_ascii_alpha(s[0]) && (s[1] == U':' || s[1] == U'|');
}

bool is_normalized_windows_drive_letter(std::string_view s) {
  return s.size() == 2 && is_ascii_alpha(static_cast<unsigned char>(s[0])) && s[1] == ':';
}

bool equals_ignoring_ascii_case(std::u32string_view a, std::u32string_view lowercase) {
  if (a.size() != lowercase.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (ascii_lowercase(a[i]) != lowercase[i]) return false;
  }
  return true;
}

// "." and ".." may arrive percent-encoded; they still navigate.
bool is_single_dot_segment(std::u32string_view s) {
  return s == U"." || equals_ignoring_ascii_case(s, U"%2e");
}

bool is_double_dot_segment(std::u32string_view s) {
  return s == U".." || equals_ignoring_ascii_case(s, U".%2e") || equals_ignoring_ascii_case(s, U"%2e.") ||
         equals_ignoring_ascii_case(s, U"%2e%2e");
}

} // namespace

bool BasicParser::rest_starts_with_windows_drive_letter() const {
  const char32_t first = at(pointer_);
  const char32_t second = at(pointer_ + 1);
  if (first == kEndOfInput || second == kEndOfInput) return false;
  if (!is_windows_drive_letter(std::u32string{first, second})) return false;
  const char32_t third = at(pointer_ + 2);
  return third == kEndOfInput || third == U'/' || third == U'\\' || third == U'?' || third == U'#';
}

std::vector<std::string>& BasicParser::path_list() {
  return std::get<std::vector<std::string>>(url_.path_);
}

void BasicParser::shorten_path() {
  auto& path = path_list();
  // ".." never climbs above a drive letter: "file:///C:/.." stays on C:.
  if (url_.scheme_ == "file" && path.size() == 1 && is_normalized_windows_drive_letter(path.front())) return;
  if (!path.empty()) path.pop_back();
}

BasicParser::Step BasicParser::file_state(char32_t c) {
  url_.scheme_ = "file";
  url_.host_ = Host();
  if (c == U'/' || c == U'\\') {
    state_ = State::FileSlash;
  } else if (base_ && base_->scheme_ == "file") {
    url_.host_ = base_->host_;
    url_.path_ = base_->path_;
    url_.query_ = base_->query_;
    if (c == U'?') {
      url_.query_ = std::string();
      state_ = State::Query;
    } else if (c == U'#') {
      url_.fragment_ = std::string();
      state_ = State::Fragment;
    } else if (c != kEndOfInput) {
      url_.query_.reset();
      // A relative reference that names a drive replaces the base's path.
      if (!rest_starts_with_windows_drive_letter()) {
        shorten_path();
      } else {
        path_list().clear();
      }
      state_ = State::Path;
      step_back();
    }
  } else {
    state_ = State::Path;
    step_back();
  }
  return {};
}

BasicParser::Step BasicParser::file_slash_state(char32_t c) {
  if (c == U'/' || c == U'\\') {
    state_ = State::FileHost;
    return {};
  }
  if (base_ && base_->scheme_ == "file") {
    url_.host_ = base_->host_;
    // "/x" against "file:///C:/a" stays on drive C:.
    const auto& base_path = base_->path_segments();
    if (!rest_starts_with_windows_drive_letter() && !base_path.empty() &&
        is_normalized_windows_drive_letter(base_path.front())) {
      path_list().push_back(base_path.front());
    }
  }
  state_ = State::Path;
  step_back();
  return {};
}

BasicParser::Step BasicParser::file_host_state(char32_t c) {
  if (c != kEndOfInput && c != U'/' && c != U'\\' && c != U'?' && c != U'#') {
    buffer_.push_back(c);
    return {};
  }
  step_back();
  if (is_windows_drive_letter(buffer_)) {
    // "file://C:/x" names a drive, not a host; the buffer becomes the first
    // path segment.
    state_ = State::Path;
  } else if (buffer_.empty()) {
    url_.host_ = Host();
    state_ = State::PathStart;
  } else {
    auto host = Host::parse(encode_utf8(buffer_), false);
    if (!host) return std::unexpected(std::move(host.error()));
    if (const auto* domain = std::get_if<Host::Domain>(&host->value()); domain && domain->name == "localhost") {
      *host = Host();
    }
    url_.host_ = std::move(*host);
    buffer_.clear();
    state_ = State::PathStart;
  }
  return {};
}

BasicParser::Step BasicParser::path_start_state(char32_t c) {
  if (url_.is_special()) {
    state_ = State::Path;
    if (c != U'/' && c != U'\\') step_back();
  } else if (c == U'?') {
    url_.query_ = std::string();
    state_ = State::Query;
  } else if (c == U'#') {
    url_.fragment_ = std::string();
    state_ = State::Fragment;
  } else if (c != kEndOfInput) {
    state_ = State::Path;
    if (c != U'/') step_back();
  }
  return {};
}

BasicParser::Step BasicParser::path_state(char32_t c) {
  const bool slash = c == U'/' || (url_.is_special() && c == U'\\');
  if (!slash && c != kEndOfInput && c != U'?' && c != U'#') {
    std::string encoded;
    append_percent_encoded(encoded, c, PercentEncodeSet::Path);
    for (char ch : encoded) buffer_.push_back(static_cast<unsigned char>(ch));
    return {};
  }
  auto& path = path_list();
  if (is_double_dot_segment(buffer_)) {
    shorten_path();
    // "/a/.." ends in a directory, so it keeps a trailing empty segment.
    if (!slash) path.emplace_back();
  } else if (is_single_dot_segment(buffer_)) {
    if (!slash) path.emplace_back();
  } else {
    if (url_.scheme_ == "file" && path.empty() && is_windows_drive_letter(buffer_)) buffer_[1] = U':';
    path.push_back(encode_utf8(buffer_));
  }
  buffer_.clear();
  if (c == U'?') {
    url_.query_ = std::string();
    state_ = State::Query;
  } else if (c == U'#') {
    url_.fragment_ = std::string();
    state_ = State::Fragment;
  }
  return {};
}

BasicParser::Step BasicParser::opaque_path_state(char32_t c) {
  if (c == U'?') {
    url_.query_ = std::string();
    state_ = State::Query;
  } else if (c == U'#') {
    url_.fragment_ = std::string();
    state_ = State::Fragment;
  } else if (c != kEndOfInput) {
    append_percent_encoded(std::get<std::string>(url_.path_), c, PercentEncodeSet::C0Control);
  }
  return {};
}

BasicParser::Step BasicParser::query_state(char32_t c) {
  if (c == U'#' || c == kEndOfInput) {
    // The query is encoded as a whole once it is complete; "'" is escaped
    // only for special schemes, where it has always been.
    const auto set = url_.is_special() ? PercentEncodeSet::SpecialQuery : PercentEncodeSet::Query;
    *url_.query_ += utf8_percent_encode(encode_utf8(buffer_), set);
    buffer_.clear();
    if (c == U'#') {
      url_.fragment_ = std::string();
      state_ = State::Fragment;
    }
  } else {
    buffer_.push_back(c);
  }
  return {};
}

BasicParser::Step BasicParser::fragment_state(char32_t c) {
  if (c != kEndOfInput) append_percent_encoded(*url_.fragment_, c, PercentEncodeSet::Fragment);
  return {};
}

} // namespace tirvon::core::url
