// The driver of the basic URL parser and the states up to the port: scheme,
// relative references and the authority. The file, path, query and fragment
// states are in url_parser_path.cpp.

#include "core/url/url_parser.hpp"

#include "core/url/code_points.hpp"
#include "core/url/percent_encoding.hpp"
#include "core/url/scheme_defaults.hpp"

namespace tirvon::core::url {

namespace {

std::unexpected<std::string> fail(const char* reason) {
  return std::unexpected(std::string("invalid URL: ") + reason);
}

// Leading and trailing C0 controls and spaces are dropped, and tabs and
// newlines anywhere, so that URLs copied with stray whitespace or wrapped
// across lines still parse.
std::u32string preprocess(std::string_view input) {
  std::u32string code_points = decode_utf8(input);
  std::size_t begin = 0;
  std::size_t end = code_points.size();
  while (begin < end && is_c0_control_or_space(code_points[begin])) ++begin;
  while (end > begin && is_c0_control_or_space(code_points[end - 1])) --end;
  std::u32string out;
  out.reserve(end - begin);
  for (std::size_t i = begin; i < end; ++i) {
    if (!is_ascii_tab_or_newline(code_points[i])) out.push_back(code_points[i]);
  }
  return out;
}

} // namespace

std::expected<Url, std::string> BasicParser::parse(std::string_view input, const Url* base) {
  BasicParser parser(preprocess(input), base);
  return parser.run();
}

std::expected<Url, std::string> BasicParser::run() {
  const auto end = static_cast<std::ptrdiff_t>(input_.size());
  for (;;) {
    if (auto step = run_state(at(pointer_)); !step) return std::unexpected(std::move(step.error()));
    // A state that stepped back from the end of input gets to look at the
    // last code point again; otherwise the end of input ends the loop.
    if (pointer_ >= end) break;
    ++pointer_;
  }
  return std::move(url_);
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
  if (index < 0 || index >= static_cast<std::ptrdiff_t>(input_.size())) return kEndOfInput;
  return input_[static_cast<std::size_t>(index)];
}

bool BasicParser::remaining_starts_with(std::u32string_view text) const {
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (at(pointer_ + 1 + static_cast<std::ptrdiff_t>(i)) != text[i]) return false;
  }
  return true;
}

BasicParser::Step BasicParser::scheme_start_state(char32_t c) {
  if (is_ascii_alpha(c)) {
    buffer_.push_back(ascii_lowercase(c));
    state_ = State::Scheme;
  } else {
    state_ = State::NoScheme;
    step_back();
  }
  return {};
}

BasicParser::Step BasicParser::scheme_state(char32_t c) {
  if (is_ascii_alphanumeric(c) || c == U'+' || c == U'-' || c == U'.') {
    buffer_.push_back(ascii_lowercase(c));
    return {};
  }
  if (c != U':') {
    // Not a scheme after all ("a/b", "c?d"): read the whole input again as
    // a reference relative to the base.
    buffer_.clear();
    state_ = State::NoScheme;
    pointer_ = -1;
    return {};
  }
  url_.scheme_ = encode_utf8(buffer_);
  buffer_.clear();
  if (url_.scheme_ == "file") {
    state_ = State::File;
  } else if (url_.is_special() && base_ && base_->scheme_ == url_.scheme_) {
    // "http:foo" against an http base is relative to that base.
    state_ = State::SpecialRelativeOrAuthority;
  } else if (url_.is_special()) {
    state_ = State::SpecialAuthoritySlashes;
  } else if (remaining_starts_with(U"/")) {
    state_ = State::PathOrAuthority;
    ++pointer_;
  } else {
    url_.path_ = std::string();
    state_ = State::OpaquePath;
  }
  return {};
}

BasicParser::Step BasicParser::no_scheme_state(char32_t c) {
  if (!base_ || (base_->has_opaque_path() && c != U'#')) return fail("relative URL without a base");
  if (base_->has_opaque_path()) {
    // Only a fragment can be resolved against a URL like "mailto:x".
    url_.scheme_ = base_->scheme_;
    url_.path_ = base_->path_;
    url_.query_ = base_->query_;
    url_.fragment_ = std::string();
    state_ = State::Fragment;
  } else if (base_->scheme_ != "file") {
    state_ = State::Relative;
    step_back();
  } else {
    state_ = State::File;
    step_back();
  }
  return {};
}

BasicParser::Step BasicParser::special_relative_or_authority_state(char32_t c) {
  if (c == U'/' && remaining_starts_with(U"/")) {
    state_ = State::SpecialAuthorityIgnoreSlashes;
    ++pointer_;
  } else {
    state_ = State::Relative;
    step_back();
  }
  return {};
}

BasicParser::Step BasicParser::path_or_authority_state(char32_t c) {
  if (c == U'/') {
    state_ = State::Authority;
  } else {
    state_ = State::Path;
    step_back();
  }
  return {};
}

BasicParser::Step BasicParser::relative_state(char32_t c) {
  url_.scheme_ = base_->scheme_;
  if (c == U'/') {
    state_ = State::RelativeSlash;
  } else if (url_.is_special() && c == U'\\') {
    state_ = State::RelativeSlash;
  } else {
    url_.username_ = base_->username_;
    url_.password_ = base_->password_;
    url_.host_ = base_->host_;
    url_.port_ = base_->port_;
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
      shorten_path();
      state_ = State::Path;
      step_back();
    }
  }
  return {};
}

BasicParser::Step BasicParser::relative_slash_state(char32_t c) {
  if (url_.is_special() && (c == U'/' || c == U'\\')) {
    state_ = State::SpecialAuthorityIgnoreSlashes;
  } else if (c == U'/') {
    state_ = State::Authority;
  } else {
    url_.username_ = base_->username_;
    url_.password_ = base_->password_;
    url_.host_ = base_->host_;
    url_.port_ = base_->port_;
    state_ = State::Path;
    step_back();
  }
  return {};
}

BasicParser::Step BasicParser::special_authority_slashes_state(char32_t c) {
  if (c == U'/' && remaining_starts_with(U"/")) {
    state_ = State::SpecialAuthorityIgnoreSlashes;
    ++pointer_;
  } else {
    state_ = State::SpecialAuthorityIgnoreSlashes;
    step_back();
  }
  return {};
}

BasicParser::Step BasicParser::special_authority_ignore_slashes_state(char32_t c) {
  // Any number of slashes (and backslashes) may stand before the authority.
  if (c != U'/' && c != U'\\') {
    state_ = State::Authority;
    step_back();
  }
  return {};
}

BasicParser::Step BasicParser::authority_state(char32_t c) {
  if (c == U'@') {
    // Only the last "@" ends the credentials; earlier ones belong to them.
    if (at_sign_seen_) buffer_.insert(0, U"%40");
    at_sign_seen_ = true;
    for (char32_t code_point : buffer_) {
      if (code_point == U':' && !password_token_seen_) {
        password_token_seen_ = true;
        continue;
      }
      append_percent_encoded(password_token_seen_ ? url_.password_ : url_.username_, code_point,
                             PercentEncodeSet::Userinfo);
    }
    buffer_.clear();
  } else if (c == kEndOfInput || c == U'/' || c == U'?' || c == U'#' || (url_.is_special() && c == U'\\')) {
    if (at_sign_seen_ && buffer_.empty()) return fail("credentials without a host");
    // Go back to the start of what followed the credentials and read it
    // again as host and port.
    step_back(static_cast<std::ptrdiff_t>(buffer_.size()) + 1);
    buffer_.clear();
    state_ = State::Host;
  } else {
    buffer_.push_back(c);
  }
  return {};
}

BasicParser::Step BasicParser::host_state(char32_t c) {
  if (c == U':' && !inside_brackets_) {
    if (buffer_.empty()) return fail("missing host");
    auto host = Host::parse(encode_utf8(buffer_), !url_.is_special());
    if (!host) return std::unexpected(std::move(host.error()));
    url_.host_ = std::move(*host);
    buffer_.clear();
    state_ = State::Port;
  } else if (c == kEndOfInput || c == U'/' || c == U'?' || c == U'#' || (url_.is_special() && c == U'\\')) {
    step_back();
    if (url_.is_special() && buffer_.empty()) return fail("missing host");
    auto host = Host::parse(encode_utf8(buffer_), !url_.is_special());
    if (!host) return std::unexpected(std::move(host.error()));
    url_.host_ = std::move(*host);
    buffer_.clear();
    state_ = State::PathStart;
  } else {
    // A ":" between brackets is part of an IPv6 address, not a port.
    if (c == U'[') inside_brackets_ = true;
    if (c == U']') inside_brackets_ = false;
    buffer_.push_back(c);
  }
  return {};
}

BasicParser::Step BasicParser::port_state(char32_t c) {
  if (is_ascii_digit(c)) {
    buffer_.push_back(c);
    return {};
  }
  if (c == kEndOfInput || c == U'/' || c == U'?' || c == U'#' || (url_.is_special() && c == U'\\')) {
    if (!buffer_.empty()) {
      // Leading zeros are allowed, so the digit count says nothing; stop
      // accumulating once the value is out of range.
      std::uint32_t port = 0;
      for (char32_t digit : buffer_) {
        port = port * 10 + static_cast<std::uint32_t>(digit - U'0');
        if (port > 65535) return fail("invalid port number");
      }
      const auto value = static_cast<std::uint16_t>(port);
      if (default_port(url_.scheme_) == value) {
        url_.port_.reset();
      } else {
        url_.port_ = value;
      }
      buffer_.clear();
    }
    state_ = State::PathStart;
    step_back();
    return {};
  }
  return fail("invalid port number");
}

} // namespace tirvon::core::url
