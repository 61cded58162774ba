#pragma once
// The Dialog module's "askDialog": the question it puts to the user. The
// module's other commands are disabled, each with its operation name.

#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "platform/ask_dialog.hpp"

namespace tirvon::bridge::modules {

inline constexpr std::pair<std::string_view, std::string_view> dialog_disabled_operations[] = {
    {"openDialog", "dialog > open"},
    {"saveDialog", "dialog > save"},
    {"messageDialog", "dialog > message"},
    {"confirmDialog", "dialog > confirm"},
};

// "warning" and "error", in any letter case, pick their levels; any other
// type, or none, is information.
[[nodiscard]] platform::DialogLevel dialog_level(const std::optional<std::string>& type);

// The request for an "askDialog" call; the title defaults to the product name.
[[nodiscard]] platform::AskRequest ask_dialog_request(std::string message, std::optional<std::string> title,
                                                      const std::optional<std::string>& type,
                                                      std::optional<std::pair<std::string, std::string>> labels,
                                                      const std::string& product_name);

}  // namespace tirvon::bridge::modules
