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

bool is_ascii_case_insensitive_match(std::u32string_view a, std::u32string_view lowercase) {
  if (a.size() != lowercase.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (ascii_lowercase(a[i]) != lowercase[i]) return false;
  }
  return true;
}

// "." and ".." may arrive percent-encoded; they still navigate.
bool is_single_dot_url_path_segment(std::u32string_view s) {
  return s == U"." || is_ascii_case_insensitive_match(s, U"%2e");
}

bool is_double_dot_url_path_segment(std::u32string_view s) {
  return s == U".." || is_ascii_case_insensitive_match(s, U".%2e") || is_ascii_case_insensitive_match(s, U"%2e.") ||
         is_ascii_case_insensitive_match(s, U"%2e%2e");
}

}  // namespace

// "Starts with a Windows drive letter", asked of the input from the pointer
// on: a drive letter that is all of it or is followed by a delimiter.
bool BasicParser::input_from_pointer_starts_with_windows_drive_letter() const {
  const char32_t first = at(pointer_);
  const char32_t second = at(pointer_ + 1);
  if (first == end_of_input || second == end_of_input) return false;
  if (!is_windows_drive_letter(std::u32string{first, second})) return false;
  const char32_t third = at(pointer_ + 2);
  return third == end_of_input || third == U'/' || third == U'\\' || third == U'?' || third == U'#';
}

std::vector<std::string>& BasicParser::path_list() { return std::get<std::vector<std::string>>(url_.path_); }

// Shortening a URL's path; step 1's assertion is path_list()'s.
void BasicParser::shorten_path() {
  auto& path = path_list();  // 2
  // 3: ".." never climbs above a drive letter: "file:///C:/.." stays on C:.
  if (url_.scheme_ == "file" && path.size() == 1 && is_normalized_windows_drive_letter(path.front())) return;
  if (!path.empty()) path.pop_back();  // 4
}

BasicParser::Step BasicParser::file_state(char32_t c) {
  // file state
  url_.scheme_ = "file";          // 1
  url_.host_ = Host();            // 2
  if (c == U'/' || c == U'\\') {  // 3
    state_ = State::FileSlash;
  } else if (base_ && base_->scheme_ == "file") {  // 4
    // 4.1
    url_.host_ = base_->host_;
    url_.path_ = base_->path_;
    url_.query_ = base_->query_;
    if (c == U'?') {  // 4.2
      url_.query_ = std::string();
      state_ = State::Query;
    } else if (c == U'#') {  // 4.3
      url_.fragment_ = std::string();
      state_ = State::Fragment;
    } else if (c != end_of_input) {  // 4.4
      url_.query_.reset();           // 4.4.1
      // A relative reference that names a drive replaces the base's path.
      if (!input_from_pointer_starts_with_windows_drive_letter()) {  // 4.4.2
        shorten_path();
      } else {  // 4.4.3
        path_list().clear();
      }
      // 4.4.4
      state_ = State::Path;
      decrease_pointer();
    }
  } else {  // 5
    state_ = State::Path;
    decrease_pointer();
  }
  return {};
}

BasicParser::Step BasicParser::file_slash_state(char32_t c) {
  // file slash state
  if (c == U'/' || c == U'\\') {  // 1
    state_ = State::FileHost;
    return {};
  }
  // 2
  if (base_ && base_->scheme_ == "file") {  // 2.1
    url_.host_ = base_->host_;              // 2.1.1
    // 2.1.2: "/x" against "file:///C:/a" stays on drive C:.
    const auto& base_path = base_->path_segments();
    if (!input_from_pointer_starts_with_windows_drive_letter() && !base_path.empty() &&
        is_normalized_windows_drive_letter(base_path.front())) {
      path_list().push_back(base_path.front());
    }
  }
  // 2.2
  state_ = State::Path;
  decrease_pointer();
  return {};
}

BasicParser::Step BasicParser::file_host_state(char32_t c) {
  // file host state
  if (c != end_of_input && c != U'/' && c != U'\\' && c != U'?' && c != U'#') {
    // 2 (ahead of 1, so that 1 needs no nesting)
    buffer_.push_back(c);
    return {};
  }
  // 1
  decrease_pointer();
  if (is_windows_drive_letter(buffer_)) {  // 1.1
    // "file://C:/x" names a drive, not a host; the buffer becomes the first
    // path segment.
    state_ = State::Path;
  } else if (buffer_.empty()) {                                  // 1.2
    url_.host_ = Host();                                         // 1.2.1
    state_ = State::PathStart;                                   // 1.2.3
  } else {                                                       // 1.3
    auto host = Host::parse(encode_utf8(buffer_), false);        // 1.3.1
    if (!host) return std::unexpected(std::move(host.error()));  // 1.3.2
    if (const auto* domain = std::get_if<Host::Domain>(&host->value()); domain && domain->name == "localhost") {
      // 1.3.3
      *host = Host();
    }
    url_.host_ = std::move(*host);  // 1.3.4
    // 1.3.6
    buffer_.clear();
    state_ = State::PathStart;
  }
  return {};
}

BasicParser::Step BasicParser::path_start_state(char32_t c) {
  // path start state
  if (url_.is_special()) {                            // 1
    state_ = State::Path;                             // 1.2
    if (c != U'/' && c != U'\\') decrease_pointer();  // 1.3
  } else if (c == U'?') {                             // 2
    url_.query_ = std::string();
    state_ = State::Query;
  } else if (c == U'#') {  // 3
    url_.fragment_ = std::string();
    state_ = State::Fragment;
  } else if (c != end_of_input) {       // 4
    state_ = State::Path;               // 4.1
    if (c != U'/') decrease_pointer();  // 4.2
  }
  return {};
}

BasicParser::Step BasicParser::path_state(char32_t c) {
  // path state
  const bool slash = c == U'/' || (url_.is_special() && c == U'\\');
  if (!slash && c != end_of_input && c != U'?' && c != U'#') {  // 2 (ahead of 1, so that 1 needs no nesting)
    // 2.3
    std::string encoded;
    append_percent_encoded(encoded, c, PercentEncodeSet::Path);
    for (char ch : encoded) buffer_.push_back(static_cast<unsigned char>(ch));
    return {};
  }
  // 1
  auto& path = path_list();
  if (is_double_dot_url_path_segment(buffer_)) {  // 1.2
    shorten_path();                               // 1.2.1
    // 1.2.2: "/a/.." ends in a directory, so it keeps a trailing empty segment.
    if (!slash) path.emplace_back();
  } else if (is_single_dot_url_path_segment(buffer_)) {  // 1.3 (its slash test inside, so 1.4 is a plain else)
    if (!slash) path.emplace_back();
  } else {                                                                                              // 1.4
    if (url_.scheme_ == "file" && path.empty() && is_windows_drive_letter(buffer_)) buffer_[1] = U':';  // 1.4.1
    path.push_back(encode_utf8(buffer_));                                                               // 1.4.2
  }
  buffer_.clear();  // 1.5
  if (c == U'?') {  // 1.6
    url_.query_ = std::string();
    state_ = State::Query;
  } else if (c == U'#') {  // 1.7
    url_.fragment_ = std::string();
    state_ = State::Fragment;
  }
  return {};
}

BasicParser::Step BasicParser::opaque_path_state(char32_t c) {
  // opaque path state
  if (c == U'?') {  // 1
    url_.query_ = std::string();
    state_ = State::Query;
  } else if (c == U'#') {  // 2
    url_.fragment_ = std::string();
    state_ = State::Fragment;
  } else if (c != end_of_input) {  // 3.3
    append_percent_encoded(std::get<std::string>(url_.path_), c, PercentEncodeSet::C0Control);
  }
  return {};
}

BasicParser::Step BasicParser::query_state(char32_t c) {
  // query state
  // Step 1 has nothing to do: the encoding is always UTF-8.
  if (c == U'#' || c == end_of_input) {  // 2
    // The query is encoded as a whole once it is complete; "'" is escaped
    // only for special schemes, where it has always been.
    const auto set = url_.is_special() ? PercentEncodeSet::SpecialQuery : PercentEncodeSet::Query;  // 2.1
    *url_.query_ += utf8_percent_encode(encode_utf8(buffer_), set);                                 // 2.2
    buffer_.clear();                                                                                // 2.3
    if (c == U'#') {                                                                                // 2.4
      url_.fragment_ = std::string();
      state_ = State::Fragment;
    }
  } else {                 // 3 (c is not the end of input, or 2 would have run)
    buffer_.push_back(c);  // 3.3
  }
  return {};
}

BasicParser::Step BasicParser::fragment_state(char32_t c) {
  // fragment state
  if (c != end_of_input) append_percent_encoded(*url_.fragment_, c, PercentEncodeSet::Fragment);  // 1
  return {};
}

}  // namespace tirvon::core::url
