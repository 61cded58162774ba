#include "window/local_origin_forms.hpp"

namespace tirvon::window {

LocalOriginForms::LocalOriginForms(bool custom_scheme, bool use_http_scheme, std::string_view label)
    : custom_scheme_(custom_scheme),
      label_(label),
      scheme_(use_http_scheme ? "http" : "https"),
      internal_root_(label_ + "://localhost/"),
      filtered_root_(scheme_ + "://" + label_ + ".localhost/") {}

std::string LocalOriginForms::origin_of(const core::Url& url) const {
  const std::string& scheme = url.scheme();
  if (scheme == "http" || scheme == "https") return scheme + "://" + url.host();
  return scheme_ + "://" + scheme + ".localhost";
}

}  // namespace tirvon::window
