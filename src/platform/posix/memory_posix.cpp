// Reservations are anonymous private mappings without access and without
// swap reservation; committing turns access on for a range, and the kernel
// supplies zero pages as they are first written.

#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/memory.hpp"

namespace tirvon::platform {
namespace {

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

std::expected<std::uint8_t*, std::string> reserve_address_space(std::size_t bytes) {
  void* base = ::mmap(nullptr, bytes, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  if (base == MAP_FAILED) return std::unexpected(errno_text(errno));
  return static_cast<std::uint8_t*>(base);
}

std::expected<void, std::string> commit_memory(std::uint8_t* at, std::size_t bytes) {
  if (::mprotect(at, bytes, PROT_READ | PROT_WRITE) != 0) return std::unexpected(errno_text(errno));
  return {};
}

void release_address_space(std::uint8_t* base, std::size_t bytes) { ::munmap(base, bytes); }

}  // namespace tirvon::platform
