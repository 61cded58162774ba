/*
 * Turns the arguments of a dialog question into the platform's request, working out its level from
 * the type text on the way.
 */
#include "bridge/modules/dialog_module.hpp"

#include <algorithm>
#include <cctype>

namespace tirvon::bridge::modules {

platform::DialogLevel dialog_level(const std::optional<std::string>& type) {
  if (!type) return platform::DialogLevel::Info;
  std::string lower = *type;
  // The lambda takes unsigned char because std::tolower is undefined for negative values, which
  // bytes above 127 can be as plain char.
  std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
  if (lower == "warning") return platform::DialogLevel::Warning;
  if (lower == "error") return platform::DialogLevel::Error;
  return platform::DialogLevel::Info;
}

platform::AskRequest ask_dialog_request(std::string message, std::optional<std::string> title,
                                        const std::optional<std::string>& type,
                                        std::optional<std::pair<std::string, std::string>> labels,
                                        const std::string& product_name) {
  // Only a missing title gives way to the product name; one that is present but empty is kept.
  return platform::AskRequest{title ? std::move(*title) : product_name, std::move(message), dialog_level(type),
                              std::move(labels)};
}

}  // namespace tirvon::bridge::modules
