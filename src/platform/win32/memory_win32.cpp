// Reservations and commits are the system's own two steps of VirtualAlloc;
// committed pages are charged to the commit limit but take physical memory
// only when first written.

#include <windows.h>

#include "platform/memory.hpp"
#include "platform/win32/wide_text.hpp"

namespace tirvon::platform {
namespace {

std::string error_text(DWORD code) {
  std::string message = win32::system_error_text(code);
  if (message.empty()) message = "system error";
  return message + " (error " + std::to_string(code) + ")";
}

}  // namespace

std::size_t memory_page_size() {
  static const std::size_t size = [] {
    SYSTEM_INFO info;
    ::GetSystemInfo(&info);
    return static_cast<std::size_t>(info.dwPageSize);
  }();
  return size;
}

std::expected<std::uint8_t*, PlatformError> reserve_address_space(std::size_t bytes) {
  void* base = ::VirtualAlloc(nullptr, bytes, MEM_RESERVE, PAGE_NOACCESS);
  if (base == nullptr) return std::unexpected(PlatformError{PlatformErrorKind::Memory, error_text(::GetLastError())});
  return static_cast<std::uint8_t*>(base);
}

std::expected<void, PlatformError> commit_memory(std::uint8_t* at, std::size_t bytes) {
  if (::VirtualAlloc(at, bytes, MEM_COMMIT, PAGE_READWRITE) == nullptr) {
    return std::unexpected(PlatformError{PlatformErrorKind::Memory, error_text(::GetLastError())});
  }
  return {};
}

void release_address_space(std::uint8_t* base, std::size_t /*bytes*/) { ::VirtualFree(base, 0, MEM_RELEASE); }

}  // namespace tirvon::platform
