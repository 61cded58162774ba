#pragma once
// What a window shows on the test's X display, as RGB pixels that a test
// can inspect and keep as a PNG file next to its results.

#include <X11/Xlib.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <vector>

namespace tirvon::e2e {

struct Rgb {
  std::uint8_t r, g, b;
  friend bool operator==(const Rgb&, const Rgb&) = default;
};

class Screenshot {
 public:
  // The window's contents, children included, as they are on screen; read
  // through a connection of its own to $DISPLAY.
  [[nodiscard]] static std::optional<Screenshot> of(Window window);

  [[nodiscard]] int width() const { return width_; }
  [[nodiscard]] int height() const { return height_; }
  // The share of pixels, 0 to 1, that are exactly `colour`.
  [[nodiscard]] double share_of(Rgb colour) const;
  // Whether some pixel is within `tolerance` of `colour` in every channel.
  [[nodiscard]] bool shows(Rgb colour, int tolerance = 0) const;

  // Writes an 8-bit RGB PNG; false when the file cannot be written.
  [[nodiscard]] bool save_png(const std::filesystem::path& path) const;

 private:
  int width_ = 0;
  int height_ = 0;
  std::vector<Rgb> pixels_;  // rows top to bottom
};

}  // namespace tirvon::e2e
