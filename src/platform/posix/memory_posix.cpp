// Reservations are anonymous private mappings without access and without
// swap reservation; committing turns access on for a range, and the kernel
// supplies zero pages as they are first written.
//
// A buffer filled at network speed spends most of its time in those first
// writes: one fault per 4 KiB page. A reservation therefore starts on a
// 2 MiB boundary and asks for transparent huge pages, so that the kernel
// can supply 2 MiB at a time; where it has none to give, small pages serve
// exactly as before.

#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>

#include "platform/memory.hpp"

namespace tirvon::platform {
namespace {

constexpr std::size_t huge_page_size = std::size_t{2} << 20;

std::string errno_text(int code) {
  char buffer[256] = {};
  // The GNU strerror_r returns a pointer that may or may not be `buffer`.
  const char* message = ::strerror_r(code, buffer, sizeof buffer);
  return std::string(message) + " (error " + std::to_string(code) + ")";
}

}  // namespace

std::size_t memory_page_size() {
  static const std::size_t size = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
  return size;
}

std::expected<std::uint8_t*, PlatformError> reserve_address_space(std::size_t bytes) {
  // Room for the alignment; the unused head and tail go back at once.
  const std::size_t slack = bytes > SIZE_MAX - huge_page_size ? 0 : huge_page_size;
  void* mapped = ::mmap(nullptr, bytes + slack, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  if (mapped == MAP_FAILED) return std::unexpected(PlatformError{PlatformErrorKind::Memory, errno_text(errno)});
  auto* start = static_cast<std::uint8_t*>(mapped);
  auto* base = start;
  if (slack != 0) {
    const std::uintptr_t address = reinterpret_cast<std::uintptr_t>(start);
    base = start + (huge_page_size - address % huge_page_size) % huge_page_size;
    if (base != start) ::munmap(start, static_cast<std::size_t>(base - start));
    if (const std::size_t tail = slack - static_cast<std::size_t>(base - start); tail != 0) {
      ::munmap(base + bytes, tail);
    }
  }
  // Advice only: a kernel without transparent huge pages refuses it, and
  // the reservation is just as good.
  (void)::madvise(base, bytes, MADV_HUGEPAGE);
  return base;
}

std::expected<void, PlatformError> commit_memory(std::uint8_t* at, std::size_t bytes) {
  if (::mprotect(at, bytes, PROT_READ | PROT_WRITE) != 0)
    return std::unexpected(PlatformError{PlatformErrorKind::Memory, errno_text(errno)});
  return {};
}

void release_address_space(std::uint8_t* base, std::size_t bytes) { ::munmap(base, bytes); }

}  // namespace tirvon::platform
