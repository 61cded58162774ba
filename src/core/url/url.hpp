#pragma once

// An absolute URL as the WHATWG URL Standard models it, with its parser entry
// point, its serialiser (href) and the getters of the URL API. A Url obtained
// from parse() is valid and normalised, so comparing two of them compares
// their serialisations. A default-constructed Url is only a placeholder (no
// scheme, serialises as ":") for containers that need one.

#include "core/url/host.hpp"

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "core/error.hpp"

namespace tirvon::core {

namespace url {
class BasicParser;
}

class Url {
 public:
  // Parses input (UTF-8) against an optional base. Malformed UTF-8 is read
  // with each bad sequence as U+FFFD, which then gets percent-encoded like
  // any other non-ASCII code point (and fails in a special host).
  // Failure is a short message such as "invalid URL: invalid port number".
  [[nodiscard]] static std::expected<Url, Error> parse(std::string_view input, const Url* base = nullptr);

  [[nodiscard]] std::string href() const { return serialize(); }
  [[nodiscard]] std::string serialize(bool exclude_fragment = false) const;
  // ASCII serialisation of the origin; "null" when opaque.
  [[nodiscard]] std::string origin() const;

  [[nodiscard]] std::string protocol() const { return scheme_ + ":"; }
  [[nodiscard]] const std::string& scheme() const { return scheme_; }
  [[nodiscard]] std::string username() const { return username_; }
  [[nodiscard]] std::string password() const { return password_; }
  // host[:port], "" without a host.
  [[nodiscard]] std::string host() const;
  [[nodiscard]] std::string hostname() const;
  // "" when there is no port or it is the scheme's default.
  [[nodiscard]] std::string port() const;
  [[nodiscard]] std::optional<std::uint16_t> port_number() const { return port_; }
  [[nodiscard]] std::string pathname() const;
  // "?query" / "#fragment", or "" when absent or empty.
  [[nodiscard]] std::string search() const;
  [[nodiscard]] std::string hash() const;

  [[nodiscard]] bool is_special() const;
  [[nodiscard]] bool has_opaque_path() const { return std::holds_alternative<std::string>(path_); }
  [[nodiscard]] bool includes_credentials() const { return !username_.empty() || !password_.empty(); }

  // Raw components, without "?" and "#"; absent is not the same as empty.
  [[nodiscard]] std::optional<std::string> query() const { return query_; }
  [[nodiscard]] std::optional<std::string> fragment() const { return fragment_; }
  [[nodiscard]] const std::optional<url::Host>& host_record() const { return host_; }
  // The path segments; empty for a URL with an opaque path.
  [[nodiscard]] const std::vector<std::string>& path_segments() const;

  friend bool operator==(const Url&, const Url&) = default;

 private:
  friend class url::BasicParser;

  using Path = std::variant<std::vector<std::string>, std::string>;

  std::string scheme_;
  std::string username_;
  std::string password_;
  std::optional<url::Host> host_;
  std::optional<std::uint16_t> port_;
  Path path_;
  std::optional<std::string> query_;
  std::optional<std::string> fragment_;
};

}  // namespace tirvon::core
