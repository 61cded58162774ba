// How a window looks and where it shows: colour mode, icon, taskbar tab,
// capture protection and the resize cursor of an undecorated window.

#include <dwmapi.h>
#include <shobjidl.h>
#include <uxtheme.h>

#include <utility>
#include <vector>

#include "platform/win32/dpi.hpp"
#include "platform/win32/win32_backend.hpp"

namespace tirvon::platform::win32 {
namespace {

// DWMWA_USE_IMMERSIVE_DARK_MODE; Windows 10 builds before 20H1 used 19.
constexpr DWORD immersive_dark_mode = 20;
constexpr DWORD immersive_dark_mode_before_20h1 = 19;

void set_dark_caption(HWND window, bool dark) {
  const BOOL value = dark ? TRUE : FALSE;
  if (FAILED(DwmSetWindowAttribute(window, immersive_dark_mode, &value, sizeof(value)))) {
    DwmSetWindowAttribute(window, immersive_dark_mode_before_20h1, &value, sizeof(value));
  }
}

// The cursor resources are numbers, the same in both character sets.
LPCWSTR cursor_for(ResizeEdge edge) {
  switch (edge) {
    case ResizeEdge::Left:
    case ResizeEdge::Right: return reinterpret_cast<LPCWSTR>(IDC_SIZEWE);
    case ResizeEdge::Top:
    case ResizeEdge::Bottom: return reinterpret_cast<LPCWSTR>(IDC_SIZENS);
    case ResizeEdge::TopLeft:
    case ResizeEdge::BottomRight: return reinterpret_cast<LPCWSTR>(IDC_SIZENWSE);
    case ResizeEdge::TopRight:
    case ResizeEdge::BottomLeft: return reinterpret_cast<LPCWSTR>(IDC_SIZENESW);
    case ResizeEdge::None: break;
  }
  return reinterpret_cast<LPCWSTR>(IDC_ARROW);
}

WPARAM hit_test_for(ResizeEdge edge) {
  switch (edge) {
    case ResizeEdge::Left: return HTLEFT;
    case ResizeEdge::Right: return HTRIGHT;
    case ResizeEdge::Top: return HTTOP;
    case ResizeEdge::Bottom: return HTBOTTOM;
    case ResizeEdge::TopLeft: return HTTOPLEFT;
    case ResizeEdge::TopRight: return HTTOPRIGHT;
    case ResizeEdge::BottomLeft: return HTBOTTOMLEFT;
    case ResizeEdge::BottomRight: return HTBOTTOMRIGHT;
    case ResizeEdge::None: break;
  }
  return HTCLIENT;
}

}  // namespace

bool high_contrast_active() {
  HIGHCONTRASTW contrast{};
  contrast.cbSize = sizeof(contrast);
  return SystemParametersInfoW(SPI_GETHIGHCONTRAST, sizeof(contrast), &contrast, 0) &&
         (contrast.dwFlags & HCF_HIGHCONTRASTON) != 0;
}

Theme system_app_theme() {
  if (high_contrast_active()) return Theme::Light;
  DWORD light = 1;
  DWORD bytes = sizeof(light);
  const LSTATUS status =
      RegGetValueW(HKEY_CURRENT_USER, L"Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize",
                   L"AppsUseLightTheme", RRF_RT_REG_DWORD, nullptr, &light, &bytes);
  // No value: the system predates dark mode, so it is light.
  return status == ERROR_SUCCESS && light == 0 ? Theme::Dark : Theme::Light;
}

HICON icon_from_rgba(const core::RgbaImage& image) {
  const auto width = static_cast<LONG>(image.width);
  const auto height = static_cast<LONG>(image.height);
  BITMAPV5HEADER header{};
  header.bV5Size = sizeof(header);
  header.bV5Width = width;
  header.bV5Height = -height;  // rows top to bottom, as the image has them
  header.bV5Planes = 1;
  header.bV5BitCount = 32;
  header.bV5Compression = BI_BITFIELDS;
  header.bV5RedMask = 0x00FF0000;
  header.bV5GreenMask = 0x0000FF00;
  header.bV5BlueMask = 0x000000FF;
  header.bV5AlphaMask = 0xFF000000;

  void* bits = nullptr;
  HDC screen = GetDC(nullptr);
  HBITMAP colour =
      CreateDIBSection(screen, reinterpret_cast<const BITMAPINFO*>(&header), DIB_RGB_COLORS, &bits, nullptr, 0);
  ReleaseDC(nullptr, screen);
  if (!colour || !bits) return nullptr;
  auto* pixels = static_cast<std::uint8_t*>(bits);
  for (std::size_t i = 0; i + 3 < image.rgba.size(); i += 4) {
    pixels[i + 0] = image.rgba[i + 2];
    pixels[i + 1] = image.rgba[i + 1];
    pixels[i + 2] = image.rgba[i + 0];
    pixels[i + 3] = image.rgba[i + 3];
  }
  // The alpha channel decides transparency; the mask only has to exist.
  const std::size_t mask_stride = ((static_cast<std::size_t>(width) + 15) / 16) * 2;
  std::vector<std::uint8_t> mask_bits(mask_stride * static_cast<std::size_t>(height), 0);
  HBITMAP mask = CreateBitmap(width, height, 1, 1, mask_bits.data());

  ICONINFO info{};
  info.fIcon = TRUE;
  info.hbmMask = mask;
  info.hbmColor = colour;
  HICON icon = mask ? CreateIconIndirect(&info) : nullptr;
  if (mask) DeleteObject(mask);
  DeleteObject(colour);
  return icon;
}

bool Win32NativeWindow::apply_icons() {
  if (!icon_image_) return true;
  // The caption's and the taskbar's sizes at this window's DPI, each made
  // once from the image, so the system does not scale a large image down
  // at every draw.
  const auto made_at = [&](int metric_x, int metric_y) -> HICON {
    const int width = system_metric_for_dpi(metric_x, dpi_);
    const int height = system_metric_for_dpi(metric_y, dpi_);
    if (width <= 0 || height <= 0) return icon_from_rgba(*icon_image_);
    if (static_cast<std::uint32_t>(width) == icon_image_->width &&
        static_cast<std::uint32_t>(height) == icon_image_->height) {
      return icon_from_rgba(*icon_image_);
    }
    return icon_from_rgba(
        core::scaled(*icon_image_, static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height)));
  };
  HICON small = made_at(SM_CXSMICON, SM_CYSMICON);
  HICON big = made_at(SM_CXICON, SM_CYICON);
  if (!small || !big) {
    if (small) DestroyIcon(small);
    if (big) DestroyIcon(big);
    return false;
  }
  SendMessageW(hwnd_, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(small));
  SendMessageW(hwnd_, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(big));
  if (small_icon_) DestroyIcon(small_icon_);
  if (big_icon_) DestroyIcon(big_icon_);
  small_icon_ = small;
  big_icon_ = big;
  return true;
}

std::expected<void, PlatformError> Win32NativeWindow::set_icon_impl(const core::RgbaImage& icon) {
  auto previous = std::exchange(icon_image_, icon);
  if (!apply_icons()) {
    icon_image_ = std::move(previous);
    return std::unexpected(PlatformError{PlatformErrorKind::InvalidIcon, "the icon could not be converted (error " +
                                                                             std::to_string(GetLastError()) + ")"});
  }
  return {};
}

void Win32NativeWindow::set_theme_impl(std::optional<Theme> theme) {
  theme_ = theme;
  // High contrast wins over any choice: its colours come from the default theme.
  const bool dark = !high_contrast_active() && theme.value_or(system_app_theme()) == Theme::Dark;
  SetWindowTheme(hwnd_, dark ? L"DarkMode_Explorer" : L"", nullptr);
  set_dark_caption(hwnd_, dark);
}

void Win32NativeWindow::set_taskbar_visible_impl(bool visible) {
  ITaskbarList* list = nullptr;
  if (FAILED(CoCreateInstance(CLSID_TaskbarList, nullptr, CLSCTX_INPROC_SERVER, IID_ITaskbarList,
                              reinterpret_cast<void**>(&list))) ||
      !list) {
    return;
  }
  if (SUCCEEDED(list->HrInit())) {
    if (visible) {
      list->AddTab(hwnd_);
    } else {
      list->DeleteTab(hwnd_);
    }
  }
  list->Release();
}

void Win32NativeWindow::set_capture_protected_impl(bool enabled) {
  // Excluding the window from captures needs Windows 10 2004; older
  // systems can at least black it out.
  if (!SetWindowDisplayAffinity(hwnd_, enabled ? WDA_EXCLUDEFROMCAPTURE : WDA_NONE) && enabled) {
    SetWindowDisplayAffinity(hwnd_, WDA_MONITOR);
  }
}

void Win32NativeWindow::set_resize_cursor_impl(ResizeEdge edge) { SetCursor(LoadCursorW(nullptr, cursor_for(edge))); }

void Win32NativeWindow::begin_resize_drag_impl(ResizeEdge edge) {
  POINT cursor{};
  GetCursorPos(&cursor);
  // The system runs the sizing loop as if the frame's edge had been grabbed.
  ReleaseCapture();
  PostMessageW(hwnd_, WM_NCLBUTTONDOWN, hit_test_for(edge), MAKELPARAM(cursor.x, cursor.y));
}

}  // namespace tirvon::platform::win32
