#pragma once
// What the user sees of an accepted update: the progress window's contents
// through the download, the signature check and the installer's start, or
// the failure that ended it. The window itself is drawn by the platform
// (platform/progress_window.hpp); this model decides what it shows and how
// often, so every backend shows the same.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/progress_window.hpp"
#include "update/release_info.hpp"

namespace tirvon::update {

enum class DownloadPhase {
  Downloading,
  VerifyingAndStarting,  // the whole package is here; it can no longer be called off
  Failed,
  Cancelled,
};

// While bytes arrive the window is redrawn at most once in this interval:
// a fast download delivers thousands of chunks a second, and each redraw
// is a task on the main thread.
inline constexpr std::chrono::milliseconds progress_redraw_interval{100};

using SteadyClock = std::function<std::chrono::steady_clock::time_point()>;

// The window of an accepted release: caption "<product> update", heading
// "Updating <product> to <version>".
[[nodiscard]] platform::ProgressRequest progress_request(std::string_view product_name, const ReleaseInfo& release);

// The bar's fraction, none when the total is unknown (or zero, which
// leaves nothing to divide); never above 1, since the announced length is
// not enforced.
[[nodiscard]] std::optional<double> progress_fraction(std::uint64_t received, std::optional<std::uint64_t> total);
// The line under the bar: "Downloaded 1.5 MB of 3.0 MB", or without a
// total "Downloaded 1.5 MB"; "Waiting for the server" before any byte.
[[nodiscard]] std::string progress_detail(std::uint64_t received, std::optional<std::uint64_t> total);

// The text shown while the package is checked and its installer started.
[[nodiscard]] std::string verifying_text();

// One download's window from the worker thread that downloads: it adds up
// the chunks, redraws at most once per progress_redraw_interval, and
// switches the window's stage as the update moves on. A null window draws
// nothing but keeps the count.
class DownloadProgress {
 public:
  explicit DownloadProgress(std::unique_ptr<platform::ProgressWindow> window,
                            SteadyClock clock = std::chrono::steady_clock::now);
  // Releases the window: a failed one stays for the user to read and
  // close, any other goes (a hand-over that was abandoned, say).
  ~DownloadProgress();
  DownloadProgress(const DownloadProgress&) = delete;
  DownloadProgress& operator=(const DownloadProgress&) = delete;

  // A chunk arrived; `content_length` is the announced total, if any.
  void received(std::size_t chunk_length, std::optional<std::uint64_t> content_length);
  void verifying_and_starting();
  // The window shows `display_text` with a Close button.
  void failed(const std::string& display_text);
  // The user called the download off: the window goes.
  void cancelled();

  [[nodiscard]] DownloadPhase phase() const { return phase_; }
  [[nodiscard]] std::uint64_t received_bytes() const { return received_; }

 private:
  std::unique_ptr<platform::ProgressWindow> window_;
  SteadyClock clock_;
  DownloadPhase phase_ = DownloadPhase::Downloading;
  std::uint64_t received_ = 0;
  std::optional<std::chrono::steady_clock::time_point> last_redraw_;
};

}  // namespace tirvon::update
