#pragma once
// Assets by key ("/index.html") -> their brotli-compressed bytes, which
// live elsewhere (compiled into the program) and are only referred to here.
// Immutable once filled and shared by every thread without locks.

#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace tirvon::core {

class AssetMap {
 public:
  AssetMap() = default;

  void insert(std::string key, std::span<const std::uint8_t> compressed) { assets_[std::move(key)] = compressed; }

  // The stored (compressed) bytes of `key`, if present.
  std::optional<std::span<const std::uint8_t>> find(std::string_view key) const {
    auto found = assets_.find(key);
    if (found == assets_.end()) return std::nullopt;
    return found->second;
  }

  const std::map<std::string, std::span<const std::uint8_t>, std::less<>>& entries() const { return assets_; }

 private:
  std::map<std::string, std::span<const std::uint8_t>, std::less<>> assets_;
};

}  // namespace tirvon::core
