#pragma once
// The error of the window layer's own lookups. The engine-facing work of a
// window reports platform errors; this is for what the window layer decides
// itself, with the text that diagnostics show.

#include <string>
#include <utility>

namespace tirvon::window {

enum class WindowErrorKind {
  AssetNotFound,  // no embedded asset answers the requested path
};

struct WindowError {
  WindowErrorKind kind = WindowErrorKind::AssetNotFound;
  std::string message;

  [[nodiscard]] static WindowError asset_not_found(std::string message) {
    return {WindowErrorKind::AssetNotFound, std::move(message)};
  }

  friend bool operator==(const WindowError&, const WindowError&) = default;
};

}  // namespace tirvon::window
