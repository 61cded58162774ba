#pragma once
// The local origin's forms, decided once at start-up by what the engine can
// serve and by the settings' scheme, and handed to everyone who spells one:
// the root a window opens, the filter the engine registers, the internal
// form requests arrive in, and the origin a window's URL has. An engine that
// cannot answer https itself loads the local origin as the custom scheme
// "<label>://localhost"; the others as "<scheme>://<label>.localhost",
// answered through a request filter.

#include <string>
#include <string_view>

#include "core/url/url.hpp"

namespace tirvon::window {

// The reserved label of the local origin's host.
inline constexpr std::string_view local_origin_label = "tirvon";

class LocalOriginForms {
 public:
  // The filtered form over https.
  LocalOriginForms() : LocalOriginForms(false, false) {}
  // `custom_scheme`: the engine loads the custom-scheme form. `use_http_scheme`:
  // the filtered form, and the origin of a window on another scheme, use
  // "http" in place of "https".
  LocalOriginForms(bool custom_scheme, bool use_http_scheme, std::string_view label = local_origin_label);

  [[nodiscard]] bool custom_scheme() const { return custom_scheme_; }
  [[nodiscard]] const std::string& label() const { return label_; }
  // "https", or "http" with the settings' http scheme.
  [[nodiscard]] const std::string& scheme() const { return scheme_; }

  // The root URL in the form the engine loads: "<label>://localhost/" or
  // "<scheme>://<label>.localhost/".
  [[nodiscard]] const std::string& root() const { return custom_scheme_ ? internal_root_ : filtered_root_; }
  // "<scheme>://<label>.localhost/", whatever the engine loads.
  [[nodiscard]] const std::string& filtered_root() const { return filtered_root_; }
  // "<label>://localhost", the form requests are handed over in.
  [[nodiscard]] std::string_view internal() const {
    return std::string_view(internal_root_).substr(0, internal_root_.size() - 1);
  }

  // The origin that answers to a window carry: for an http or https URL its
  // scheme, host and explicit port; for any other scheme the local origin's
  // scheme, "://", that scheme and ".localhost".
  [[nodiscard]] std::string origin_of(const core::Url& url) const;

  friend bool operator==(const LocalOriginForms&, const LocalOriginForms&) = default;

 private:
  bool custom_scheme_;
  std::string label_;
  std::string scheme_;
  std::string internal_root_;
  std::string filtered_root_;
};

}  // namespace tirvon::window
