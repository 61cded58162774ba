// The driver of the basic URL parser and the states up to the port: scheme,
// relative references and the authority. The file, path, query and fragment
// states are in url_parser_path.cpp.

#include "core/url/url_parser.hpp"

#include "core/url/code_points.hpp"
#include "core/url/percent_encoding.hpp"
#include "core/url/scheme_defaults.hpp"

namespace tirvon::core::url {

namespace {

std::unexpected<Error> fail(const char* reason) {
  return std::unexpected(Error::malformed(std::string("invalid URL: ") + reason));
}

// Leading and trailing C0 controls and spaces are dropped, and tabs and
// newlines anywhere, so that URLs copied with stray whitespace or wrapped
// across lines still parse. These are the basic URL parser's steps 1 to 3;
// steps 4 to 8 are the parser's member initialisers (there is no encoding
// other than UTF-8, so step 5 has nothing to do).
std::u32string preprocess(std::string_view input) {
  std::u32string code_points = decode_utf8(input);
  std::size_t begin = 0;
  std::size_t end = code_points.size();
  // 1.3
  while (begin < end && is_c0_control_or_space(code_points[begin])) ++begin;
  while (end > begin && is_c0_control_or_space(code_points[end - 1])) --end;
  std::u32string out;
  out.reserve(end - begin);
  for (std::size_t i = begin; i < end; ++i) {  // 3
    if (!is_ascii_tab_or_newline(code_points[i])) out.push_back(code_points[i]);
  }
  return out;
}

}  // namespace

std::expected<Url, Error> BasicParser::parse(std::string_view input, const Url* base) {
  BasicParser parser(preprocess(input), base);
  return parser.run();
}

std::expected<Url, Error> BasicParser::run() {
  const auto end = static_cast<std::ptrdiff_t>(input_.size());
  for (;;) {  // 9
    if (auto step = run_state(at(pointer_)); !step) return std::unexpected(std::move(step.error()));
    // A state that stepped back from the end of input gets to look at the
    // last code point again; otherwise the end of input ends the loop.
    if (pointer_ >= end) break;
    ++pointer_;
  }
  return std::move(url_);  // 10
}

BasicParser::Step BasicParser::run_state(char32_t c) {
  switch (state_) {
    case State::SchemeStart: return scheme_start_state(c);
    case State::Scheme: return scheme_state(c);
    case State::NoScheme: return no_scheme_state(c);
    case State::SpecialRelativeOrAuthority: return special_relative_or_authority_state(c);
    case State::PathOrAuthority: return path_or_authority_state(c);
    case State::Relative: return relative_state(c);
    case State::RelativeSlash: return relative_slash_state(c);
    case State::SpecialAuthoritySlashes: return special_authority_slashes_state(c);
    case State::SpecialAuthorityIgnoreSlashes: return special_authority_ignore_slashes_state(c);
    case State::Authority: return authority_state(c);
    case State::Host: return host_state(c);
    case State::Port: return port_state(c);
    case State::File: return file_state(c);
    case State::FileSlash: return file_slash_state(c);
    case State::FileHost: return file_host_state(c);
    case State::PathStart: return path_start_state(c);
    case State::Path: return path_state(c);
    case State::OpaquePath: return opaque_path_state(c);
    case State::Query: return query_state(c);
    case State::Fragment: return fragment_state(c);
  }
  return fail("internal parser state");
}

char32_t BasicParser::at(std::ptrdiff_t index) const {
  if (index < 0 || index >= static_cast<std::ptrdiff_t>(input_.size())) return end_of_input;
  return input_[static_cast<std::size_t>(index)];
}

bool BasicParser::remaining_starts_with(std::u32string_view text) const {
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (at(pointer_ + 1 + static_cast<std::ptrdiff_t>(i)) != text[i]) return false;
  }
  return true;
}

BasicParser::Step BasicParser::scheme_start_state(char32_t c) {
  // scheme start state
  if (is_ascii_alpha(c)) {  // 1
    buffer_.push_back(ascii_lowercase(c));
    state_ = State::Scheme;
  } else {  // 2
    state_ = State::NoScheme;
    decrease_pointer();
  }
  return {};
}

BasicParser::Step BasicParser::scheme_state(char32_t c) {
  // scheme state
  if (is_ascii_alphanumeric(c) || c == U'+' || c == U'-' || c == U'.') {  // 1
    buffer_.push_back(ascii_lowercase(c));
    return {};
  }
  if (c != U':') {  // 3 (ahead of 2, so that 2 needs no nesting)
    // Not a scheme after all ("a/b", "c?d"): read the whole input again as
    // a reference relative to the base.
    buffer_.clear();
    state_ = State::NoScheme;
    pointer_ = -1;
    return {};
  }
  // 2: c is ":"
  url_.scheme_ = encode_utf8(buffer_);  // 2.2
  buffer_.clear();                      // 2.4
  if (url_.scheme_ == "file") {         // 2.5
    state_ = State::File;
  } else if (url_.is_special() && base_ && base_->scheme_ == url_.scheme_) {  // 2.6
    // "http:foo" against an http base is relative to that base.
    state_ = State::SpecialRelativeOrAuthority;
  } else if (url_.is_special()) {  // 2.7
    state_ = State::SpecialAuthoritySlashes;
  } else if (remaining_starts_with(U"/")) {  // 2.8
    state_ = State::PathOrAuthority;
    ++pointer_;
  } else {  // 2.9
    url_.path_ = std::string();
    state_ = State::OpaquePath;
  }
  return {};
}

BasicParser::Step BasicParser::no_scheme_state(char32_t c) {
  // no scheme state
  if (!base_ || (base_->has_opaque_path() && c != U'#')) return fail("relative URL without a base");  // 1
  if (base_->has_opaque_path()) {  // 2 (c is "#", or 1 would have failed)
    // Only a fragment can be resolved against a URL like "mailto:x".
    url_.scheme_ = base_->scheme_;
    url_.path_ = base_->path_;
    url_.query_ = base_->query_;
    url_.fragment_ = std::string();
    state_ = State::Fragment;
  } else if (base_->scheme_ != "file") {  // 3
    state_ = State::Relative;
    decrease_pointer();
  } else {  // 4
    state_ = State::File;
    decrease_pointer();
  }
  return {};
}

BasicParser::Step BasicParser::special_relative_or_authority_state(char32_t c) {
  // special relative or authority state
  if (c == U'/' && remaining_starts_with(U"/")) {  // 1
    state_ = State::SpecialAuthorityIgnoreSlashes;
    ++pointer_;
  } else {  // 2
    state_ = State::Relative;
    decrease_pointer();
  }
  return {};
}

BasicParser::Step BasicParser::path_or_authority_state(char32_t c) {
  // path or authority state
  if (c == U'/') {  // 1
    state_ = State::Authority;
  } else {  // 2
    state_ = State::Path;
    decrease_pointer();
  }
  return {};
}

BasicParser::Step BasicParser::relative_state(char32_t c) {
  // relative state
  url_.scheme_ = base_->scheme_;  // 2
  if (c == U'/') {                // 3
    state_ = State::RelativeSlash;
  } else if (url_.is_special() && c == U'\\') {  // 4
    state_ = State::RelativeSlash;
  } else {  // 5
    // 5.1
    url_.username_ = base_->username_;
    url_.password_ = base_->password_;
    url_.host_ = base_->host_;
    url_.port_ = base_->port_;
    url_.path_ = base_->path_;
    url_.query_ = base_->query_;
    if (c == U'?') {  // 5.2
      url_.query_ = std::string();
      state_ = State::Query;
    } else if (c == U'#') {  // 5.3
      url_.fragment_ = std::string();
      state_ = State::Fragment;
    } else if (c != end_of_input) {  // 5.4
      url_.query_.reset();
      shorten_path();
      state_ = State::Path;
      decrease_pointer();
    }
  }
  return {};
}

BasicParser::Step BasicParser::relative_slash_state(char32_t c) {
  // relative slash state
  if (url_.is_special() && (c == U'/' || c == U'\\')) {  // 1
    state_ = State::SpecialAuthorityIgnoreSlashes;
  } else if (c == U'/') {  // 2
    state_ = State::Authority;
  } else {  // 3
    url_.username_ = base_->username_;
    url_.password_ = base_->password_;
    url_.host_ = base_->host_;
    url_.port_ = base_->port_;
    state_ = State::Path;
    decrease_pointer();
  }
  return {};
}

BasicParser::Step BasicParser::special_authority_slashes_state(char32_t c) {
  // special authority slashes state
  if (c == U'/' && remaining_starts_with(U"/")) {  // 1
    state_ = State::SpecialAuthorityIgnoreSlashes;
    ++pointer_;
  } else {  // 2
    state_ = State::SpecialAuthorityIgnoreSlashes;
    decrease_pointer();
  }
  return {};
}

BasicParser::Step BasicParser::special_authority_ignore_slashes_state(char32_t c) {
  // special authority ignore slashes state
  // Any number of slashes (and backslashes) may stand before the authority.
  if (c != U'/' && c != U'\\') {  // 1
    state_ = State::Authority;
    decrease_pointer();
  }
  return {};
}

BasicParser::Step BasicParser::authority_state(char32_t c) {
  // authority state
  if (c == U'@') {  // 1
    // Only the last "@" ends the credentials; earlier ones belong to them.
    if (at_sign_seen_) buffer_.insert(0, U"%40");         // 1.2
    at_sign_seen_ = true;                                 // 1.3
    for (char32_t code_point : buffer_) {                 // 1.4
      if (code_point == U':' && !password_token_seen_) {  // 1.4.1
        password_token_seen_ = true;
        continue;
      }
      // 1.4.2 to 1.4.4 in one call, which picks password or username.
      append_percent_encoded(password_token_seen_ ? url_.password_ : url_.username_, code_point,
                             PercentEncodeSet::Userinfo);
    }
    buffer_.clear();                                                                                           // 1.5
  } else if (c == end_of_input || c == U'/' || c == U'?' || c == U'#' || (url_.is_special() && c == U'\\')) {  // 2
    if (at_sign_seen_ && buffer_.empty()) return fail("credentials without a host");                           // 2.1
    // 2.2: go back to the start of what followed the credentials and read
    // it again as host and port.
    decrease_pointer(static_cast<std::ptrdiff_t>(buffer_.size()) + 1);
    buffer_.clear();
    state_ = State::Host;
  } else {  // 3
    buffer_.push_back(c);
  }
  return {};
}

BasicParser::Step BasicParser::host_state(char32_t c) {
  // host state
  if (c == U':' && !inside_brackets_) {                                 // 2
    if (buffer_.empty()) return fail("missing host");                   // 2.1
    auto host = Host::parse(encode_utf8(buffer_), !url_.is_special());  // 2.3
    if (!host) return std::unexpected(std::move(host.error()));         // 2.4
    // 2.5
    url_.host_ = std::move(*host);
    buffer_.clear();
    state_ = State::Port;
  } else if (c == end_of_input || c == U'/' || c == U'?' || c == U'#' || (url_.is_special() && c == U'\\')) {  // 3
    decrease_pointer();
    if (url_.is_special() && buffer_.empty()) return fail("missing host");  // 3.1
    auto host = Host::parse(encode_utf8(buffer_), !url_.is_special());      // 3.3
    if (!host) return std::unexpected(std::move(host.error()));             // 3.4
    // 3.5
    url_.host_ = std::move(*host);
    buffer_.clear();
    state_ = State::PathStart;
  } else {  // 4
    // A ":" between brackets is part of an IPv6 address, not a port.
    if (c == U'[') inside_brackets_ = true;   // 4.1
    if (c == U']') inside_brackets_ = false;  // 4.2
    buffer_.push_back(c);                     // 4.3
  }
  return {};
}

BasicParser::Step BasicParser::port_state(char32_t c) {
  // port state
  if (is_ascii_digit(c)) {  // 1
    buffer_.push_back(c);
    return {};
  }
  if (c == end_of_input || c == U'/' || c == U'?' || c == U'#' || (url_.is_special() && c == U'\\')) {  // 2
    if (!buffer_.empty()) {                                                                             // 2.1
      // 2.1.1 and 2.1.2 in one pass. Leading zeros are allowed, so the digit
      // count says nothing; stop accumulating once the value is out of range.
      std::uint32_t port = 0;
      for (char32_t digit : buffer_) {
        port = port * 10 + static_cast<std::uint32_t>(digit - U'0');
        if (port > 65535) return fail("invalid port number");
      }
      const auto value = static_cast<std::uint16_t>(port);
      if (default_port(url_.scheme_) == value) {  // 2.1.3
        url_.port_.reset();
      } else {
        url_.port_ = value;
      }
      buffer_.clear();  // 2.1.4
    }
    // 2.3
    state_ = State::PathStart;
    decrease_pointer();
    return {};
  }
  return fail("invalid port number");  // 3
}

}  // namespace tirvon::core::url
