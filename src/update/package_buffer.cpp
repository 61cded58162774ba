#include "update/package_buffer.hpp"

#include <algorithm>
#include <cstring>
#include <limits>
#include <optional>
#include <system_error>
#include <utility>

#include "platform/memory.hpp"

namespace tirvon::update {
namespace {

// Committing a little ahead keeps the number of system calls small for a
// stream of small chunks; it costs no memory, because untouched committed
// pages take none. The step grows with the buffer (an eighth of it), within
// these bounds.
constexpr std::size_t min_commit_step = std::size_t{1} << 20;
constexpr std::size_t max_commit_step = std::size_t{64} << 20;
// Committed ranges end on this boundary (when the reservation reaches it),
// so that every 2 MiB block is committed whole and the system may back it
// with one large page instead of 512 small ones.
constexpr std::size_t commit_boundary = std::size_t{2} << 20;

// `value` rounded up to a multiple of `unit`, or nothing on overflow.
std::optional<std::size_t> round_up(std::size_t value, std::size_t unit) {
  const std::size_t rest = value % unit;
  if (rest == 0) return value;
  if (value > std::numeric_limits<std::size_t>::max() - (unit - rest)) return std::nullopt;
  return value + (unit - rest);
}

}  // namespace

PackageBuffer::PackageBuffer(std::size_t reservation) : first_reservation_(reservation) {}

PackageBuffer::~PackageBuffer() { release(); }

PackageBuffer::PackageBuffer(PackageBuffer&& other) noexcept
    : first_reservation_(other.first_reservation_),
      base_(std::exchange(other.base_, nullptr)),
      reserved_(std::exchange(other.reserved_, 0)),
      committed_(std::exchange(other.committed_, 0)),
      size_(std::exchange(other.size_, 0)) {}

PackageBuffer& PackageBuffer::operator=(PackageBuffer&& other) noexcept {
  if (this != &other) {
    release();
    first_reservation_ = other.first_reservation_;
    base_ = std::exchange(other.base_, nullptr);
    reserved_ = std::exchange(other.reserved_, 0);
    committed_ = std::exchange(other.committed_, 0);
    size_ = std::exchange(other.size_, 0);
  }
  return *this;
}

void PackageBuffer::release() {
  if (base_ != nullptr) platform::release_address_space(base_, reserved_);
  base_ = nullptr;
  reserved_ = 0;
  committed_ = 0;
  size_ = 0;
}

std::expected<void, UpdateError> PackageBuffer::append(std::span<const std::uint8_t> bytes) {
  if (bytes.empty()) return {};
  if (bytes.size() > std::numeric_limits<std::size_t>::max() - size_) {
    return std::unexpected(UpdateError::io("the package does not fit in the address space"));
  }
  if (auto room = make_room(size_ + bytes.size()); !room) return room;
  std::memcpy(base_ + size_, bytes.data(), bytes.size());
  size_ += bytes.size();
  return {};
}

std::expected<void, UpdateError> PackageBuffer::make_room(std::size_t needed) {
  if (needed <= committed_) return {};
  const std::size_t page = platform::memory_page_size();
  const auto needed_pages = round_up(needed, page);
  if (!needed_pages) return std::unexpected(UpdateError::io("the package does not fit in the address space"));

  if (*needed_pages > reserved_) {
    // A fresh reservation: the first one, or a larger one when the package
    // outgrew it. Moving happens at most once per doubling, so even then
    // each byte is copied a bounded number of times. When the system
    // refuses a large reservation (a limit on address space), smaller ones
    // are tried down to what is needed now.
    std::size_t want = std::max(*needed_pages, reserved_ == 0 ? first_reservation_ : reserved_ * 2);
    want = round_up(want, page).value_or(*needed_pages);
    std::expected<std::uint8_t*, platform::PlatformError> fresh = platform::reserve_address_space(want);
    while (!fresh && want / 2 >= *needed_pages) {
      want = round_up(want / 2, page).value_or(*needed_pages);
      fresh = platform::reserve_address_space(want);
    }
    if (!fresh)
      return std::unexpected(UpdateError::io("cannot reserve address space for the package: " + fresh.error().message));

    const std::size_t carried =
        std::min(round_up(std::max(*needed_pages, committed_), commit_boundary).value_or(want), want);
    if (auto committed = platform::commit_memory(*fresh, carried); !committed) {
      platform::release_address_space(*fresh, want);
      return std::unexpected(UpdateError::io("cannot commit memory for the package: " + committed.error().message));
    }
    if (size_ > 0) std::memcpy(*fresh, base_, size_);
    if (base_ != nullptr) platform::release_address_space(base_, reserved_);
    base_ = *fresh;
    reserved_ = want;
    committed_ = carried;
    return {};
  }

  const std::size_t step = std::clamp(committed_ / 8, min_commit_step, max_commit_step);
  std::size_t target = std::max(*needed_pages, committed_ + std::min(step, reserved_ - committed_));
  target = std::min(round_up(target, commit_boundary).value_or(reserved_), reserved_);
  if (auto committed = platform::commit_memory(base_ + committed_, target - committed_); !committed) {
    // Asking ahead may be what the system refused; what is needed may
    // still fit.
    target = *needed_pages;
    if (auto exact = platform::commit_memory(base_ + committed_, target - committed_); !exact) {
      return std::unexpected(UpdateError::io("cannot commit memory for the package: " + exact.error().message));
    }
  }
  committed_ = target;
  return {};
}

// Hashing in steps of this size keeps catch_up() and finish() waiting for
// at most one step beyond the bytes already hashed, and the bytes still in
// the cache from their copy.
constexpr std::size_t digest_step = std::size_t{256} << 10;

PackageBufferDigest::PackageBufferDigest(const PackageBuffer& buffer) : buffer_(buffer) {
  try {
    thread_ = std::thread([this] { hash_while_filled(); });
  } catch (const std::system_error&) {
    // No thread: filled() hashes on the receiving thread instead.
  }
}

PackageBufferDigest::~PackageBufferDigest() {
  if (!thread_.joinable()) return;
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  changed_.notify_all();
  thread_.join();
}

void PackageBufferDigest::filled() {
  if (!thread_.joinable()) {
    digest_.update(buffer_.bytes().subspan(hashed_));
    hashed_ = buffer_.size();
    return;
  }
  {
    std::lock_guard lock(mutex_);
    filled_ = buffer_.bytes();
  }
  changed_.notify_all();
}

void PackageBufferDigest::catch_up() {
  if (!thread_.joinable()) return;
  std::unique_lock lock(mutex_);
  changed_.wait(lock, [this] { return hashed_ == filled_.size(); });
}

PackageDigestBytes PackageBufferDigest::finish() {
  catch_up();
  return digest_.finish();
}

void PackageBufferDigest::hash_while_filled() {
  std::unique_lock lock(mutex_);
  for (;;) {
    changed_.wait(lock, [this] { return stopping_ || hashed_ < filled_.size(); });
    if (stopping_) return;
    const auto step = filled_.subspan(hashed_, std::min(filled_.size() - hashed_, digest_step));
    // The bytes up to filled_.size() stay where they are until this thread
    // has caught up, so they are read without the lock.
    lock.unlock();
    digest_.update(step);
    lock.lock();
    hashed_ += step.size();
    if (hashed_ == filled_.size()) changed_.notify_all();
  }
}

}  // namespace tirvon::update
