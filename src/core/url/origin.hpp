#pragma once

// The origin of a URL: a (scheme, host, port) tuple for the network schemes
// and an opaque origin for everything else. Only the web schemes get a tuple;
// "file" URLs are opaque, which is the safe choice for anything that compares
// origins to decide what to trust.

#include "core/url/host.hpp"

#include <cstdint>
#include <optional>
#include <string>

namespace tirvon::core {
class Url;
}

namespace tirvon::core::url {

class Origin {
 public:
  [[nodiscard]] static Origin opaque() { return Origin(); }
  [[nodiscard]] static Origin tuple(std::string scheme, Host host, std::optional<std::uint16_t> port);
  [[nodiscard]] static Origin of(const Url& url);

  [[nodiscard]] bool is_opaque() const { return !tuple_.has_value(); }

  // ASCII serialisation: "scheme://host[:port]", or "null" when opaque.
  [[nodiscard]] std::string serialize() const;

  // Two opaque origins made separately are never the same origin, so this
  // is false whenever either side is opaque.
  [[nodiscard]] bool is_same_origin(const Origin& other) const;

 private:
  struct Tuple {
    std::string scheme;
    Host host;
    std::optional<std::uint16_t> port;
    friend bool operator==(const Tuple&, const Tuple&) = default;
  };

  Origin() = default;

  std::optional<Tuple> tuple_;
};

}  // namespace tirvon::core::url
