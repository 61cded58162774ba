/*
 * Copies the pixels of a viewable window from the X server into RGB triples, which can then be
 * measured, searched by colour or written as a PNG assembled by hand over zlib. The copy does all
 * the X work and closes its connection before it returns, so later calls need only the stored
 * pixels. The PNG writer relies on width times height entries, row after row.
 */
#include "screenshot.hpp"

#include <X11/Xutil.h>
#include <zlib.h>

#include <cstdlib>
#include <fstream>
#include <string>

namespace tirvon::e2e {
namespace {

// The channel value of `pixel` under `mask`, scaled to 8 bits.
std::uint8_t channel(unsigned long pixel, unsigned long mask) {
  // A zero mask has no set bit for the loop below to stop at.
  if (mask == 0) return 0;
  int shift = 0;
  while (((mask >> shift) & 1UL) == 0) ++shift;
  const unsigned long max = mask >> shift;
  // Mask 0xF800 gives shift 11 and max 31, so a field of 16 becomes 16 * 255 / 31 = 131; an 8-bit
  // mask has max 255 and keeps its value.
  return static_cast<std::uint8_t>(((pixel & mask) >> shift) * 255 / max);
}

// PNG integers go most significant byte first, whatever the machine's own order: 13 becomes 00 00
// 00 0D.
void put_u32(std::string& out, std::uint32_t value) {
  out += static_cast<char>(value >> 24);
  out += static_cast<char>(value >> 16);
  out += static_cast<char>(value >> 8);
  out += static_cast<char>(value);
}

// `type` must hold four characters. The length counts `data` alone, while the CRC covers type and
// data, hence the joined string.
void put_chunk(std::string& out, const char* type, const std::string& data) {
  put_u32(out, static_cast<std::uint32_t>(data.size()));
  const std::string typed = std::string(type, 4) + data;
  out += typed;
  put_u32(out, static_cast<std::uint32_t>(
                   crc32(0, reinterpret_cast<const Bytef*>(typed.data()), static_cast<uInt>(typed.size()))));
}

}  // namespace

std::optional<Screenshot> Screenshot::of(Window window) {
  Display* display = XOpenDisplay(nullptr);
  if (!display) return std::nullopt;
  std::optional<Screenshot> shot;
  XWindowAttributes attributes{};
  // XGetImage on an unmapped window is an X error, which by default ends the process, so the map
  // state is checked first.
  if (XGetWindowAttributes(display, window, &attributes) && attributes.map_state == IsViewable) {
    XImage* image = XGetImage(display, window, 0, 0, attributes.width, attributes.height, AllPlanes, ZPixmap);
    if (image) {
      Screenshot s;
      s.width_ = attributes.width;
      s.height_ = attributes.height;
      s.pixels_.reserve(static_cast<std::size_t>(s.width_) * s.height_);
      for (int y = 0; y < s.height_; ++y) {
        for (int x = 0; x < s.width_; ++x) {
          const unsigned long pixel = XGetPixel(image, x, y);
          s.pixels_.push_back(
              {channel(pixel, image->red_mask), channel(pixel, image->green_mask), channel(pixel, image->blue_mask)});
        }
      }
      XDestroyImage(image);
      shot = std::move(s);
    }
  }
  XCloseDisplay(display);
  return shot;
}

double Screenshot::share_of(Rgb colour) const {
  // Without this an empty picture would divide 0 by 0 and give NaN.
  if (pixels_.empty()) return 0.0;
  std::size_t count = 0;
  for (const auto& pixel : pixels_) count += pixel == colour ? 1 : 0;
  return static_cast<double>(count) / static_cast<double>(pixels_.size());
}

bool Screenshot::shows(Rgb colour, int tolerance) const {
  for (const auto& pixel : pixels_) {
    if (std::abs(pixel.r - colour.r) <= tolerance && std::abs(pixel.g - colour.g) <= tolerance &&
        std::abs(pixel.b - colour.b) <= tolerance) {
      return true;
    }
  }
  return false;
}

bool Screenshot::save_png(const std::filesystem::path& path) const {
  // Each row starts with filter type 0 (none).
  std::string raw;
  // One filter byte and three bytes a pixel: a row 2 pixels wide takes 7.
  raw.reserve(static_cast<std::size_t>(width_ * 3 + 1) * height_);
  for (int y = 0; y < height_; ++y) {
    raw += '\0';
    for (int x = 0; x < width_; ++x) {
      const Rgb& p = pixels_[static_cast<std::size_t>(y) * width_ + x];
      raw += static_cast<char>(p.r);
      raw += static_cast<char>(p.g);
      raw += static_cast<char>(p.b);
    }
  }
  // The worst-case size goes in as the capacity; compress2 overwrites it with the length used, to
  // which the buffer is then cut.
  uLongf packed_size = compressBound(static_cast<uLong>(raw.size()));
  std::string packed(packed_size, '\0');
  if (compress2(reinterpret_cast<Bytef*>(packed.data()), &packed_size, reinterpret_cast<const Bytef*>(raw.data()),
                static_cast<uLong>(raw.size()), Z_BEST_SPEED) != Z_OK) {
    return false;
  }
  packed.resize(packed_size);

  std::string header;
  put_u32(header, static_cast<std::uint32_t>(width_));
  put_u32(header, static_cast<std::uint32_t>(height_));
  // The explicit length keeps the zero bytes, at which a plain C string would end.
  header += std::string("\x08\x02\x00\x00\x00", 5);  // 8 bits, truecolour, deflate, no filter set, no interlace

  std::string png("\x89PNG\r\n\x1A\n", 8);
  put_chunk(png, "IHDR", header);
  put_chunk(png, "IDAT", packed);
  put_chunk(png, "IEND", "");
  std::filesystem::create_directories(path.parent_path());
  std::ofstream file(path, std::ios::binary);
  file.write(png.data(), static_cast<std::streamsize>(png.size()));
  return static_cast<bool>(file);
}

}  // namespace tirvon::e2e
