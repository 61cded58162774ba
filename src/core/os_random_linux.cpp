#include "core/os_random.hpp"

#include <cerrno>
#include <cstring>
#include <sys/random.h>

namespace tirvon::core {

std::expected<void, Error> os_random_fill(std::span<std::uint8_t> out) {
  std::size_t filled = 0;
  while (filled < out.size()) {
    // getrandom may return fewer bytes than asked (large requests, signals),
    // so keep going until the span is full.
    const ssize_t got = ::getrandom(out.data() + filled, out.size() - filled, 0);
    if (got < 0) {
      if (errno == EINTR) continue;
      return std::unexpected(Error::system(std::string("getrandom failed: ") + std::strerror(errno)));
    }
    filled += static_cast<std::size_t>(got);
  }
  return {};
}

}  // namespace tirvon::core
