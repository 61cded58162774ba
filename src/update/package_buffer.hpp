#pragma once

// The one place a downloaded package lives until it has been verified and
// handed to the installation. Its size is only known once the body has
// ended (an announced length is never trusted for sizing), so it grows by
// appending. It reserves a large range of address space up front and
// commits memory as bytes arrive: the bytes already held never move, so a
// package of any size is copied exactly once, on its way in, and the
// process's memory follows the package's real size.

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <mutex>
#include <span>
#include <string>
#include <thread>

#include "update/minisign.hpp"
#include "update/update_error.hpp"

namespace tirvon::update {

class PackageBuffer {
 public:
  // Address space only: no memory stands behind it until bytes arrive.
  static constexpr std::size_t default_reservation = sizeof(void*) >= 8 ? std::size_t{64} << 30 : std::size_t{1} << 30;

  // Reserves nothing until the first append. `reservation` is what the
  // first append asks for (rounded up to whole pages); a package that
  // outgrows it moves once into a reservation twice as large.
  explicit PackageBuffer(std::size_t reservation = default_reservation);
  ~PackageBuffer();
  PackageBuffer(PackageBuffer&& other) noexcept;
  PackageBuffer& operator=(PackageBuffer&& other) noexcept;
  PackageBuffer(const PackageBuffer&) = delete;
  PackageBuffer& operator=(const PackageBuffer&) = delete;

  // Copies `bytes` to the end. Error: an Io error with the system's text when
  // address space or memory runs out; the bytes held before stay as they were.
  [[nodiscard]] std::expected<void, UpdateError> append(std::span<const std::uint8_t> bytes);

  [[nodiscard]] std::span<const std::uint8_t> bytes() const { return {base_, size_}; }
  [[nodiscard]] std::size_t size() const { return size_; }
  // The address space held and the part of it that is committed.
  [[nodiscard]] std::size_t reserved() const { return reserved_; }
  [[nodiscard]] std::size_t committed() const { return committed_; }
  // Whether appending `length` more bytes moves the bytes held to a new place.
  [[nodiscard]] bool append_moves(std::size_t length) const { return base_ != nullptr && length > reserved_ - size_; }

  // Gives address space and memory back; the buffer is empty afterwards and
  // may be appended to again.
  void release();

 private:
  [[nodiscard]] std::expected<void, UpdateError> make_room(std::size_t needed);

  std::size_t first_reservation_;
  std::uint8_t* base_ = nullptr;
  std::size_t reserved_ = 0;
  std::size_t committed_ = 0;
  std::size_t size_ = 0;
};

// The digest of the bytes a PackageBuffer holds, computed on a thread of its
// own while more of them arrive, so that the thread receiving them only
// copies and the digest is ready almost as soon as the last byte is in.
// The owner announces each append with filled(), and calls catch_up()
// before an append that moves the buffer's bytes (append_moves): the
// digest thread reads them in place and must be done with the old place.
// Without a thread of its own (the system refused one), filled() hashes on
// the caller's thread.
class PackageBufferDigest {
 public:
  explicit PackageBufferDigest(const PackageBuffer& buffer);
  // Stops the thread; a digest not finished is dropped.
  ~PackageBufferDigest();
  PackageBufferDigest(const PackageBufferDigest&) = delete;
  PackageBufferDigest& operator=(const PackageBufferDigest&) = delete;

  // The buffer now holds bytes up to its size(); they are hashed in order.
  void filled();
  // Returns once every byte announced so far has been hashed.
  void catch_up();
  // Waits for the last announced byte and ends the digest; call once.
  [[nodiscard]] PackageDigestBytes finish();

 private:
  void hash_while_filled();

  const PackageBuffer& buffer_;
  PackageDigest digest_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::span<const std::uint8_t> filled_;  // as of the last filled()
  std::size_t hashed_ = 0;
  bool stopping_ = false;
  std::thread thread_;
};

}  // namespace tirvon::update
