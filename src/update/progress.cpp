/*
 * Turns a running byte count and an optional total into the fraction and the line of text a
 * progress window shows. DownloadProgress feeds both from the chunks it is told of. Its phase
 * gates the drawing: once it leaves Downloading, later chunks still add to the count but no longer
 * touch the window. At destruction the phase also decides whether the window is closed.
 */
#include "update/progress.hpp"

#include <utility>

#include "core/texts.hpp"

namespace tirvon::update {
namespace {

std::string byte_size(std::uint64_t bytes) { return core::readable_size(bytes, core::language_in_use()); }

}  // namespace

std::string verifying_text() { return std::string(core::text(core::Text::UpdateVerifying)); }

platform::ProgressRequest progress_request(std::string_view product_name, const ReleaseInfo& release) {
  return platform::ProgressRequest{
      .title = core::fill(core::text(core::Text::UpdateWindowTitle), {{"product", product_name}}),
      .heading =
          core::fill(core::text(core::Text::UpdateHeading), {{"product", product_name}, {"version", release.version}})};
}

std::optional<double> progress_fraction(std::uint64_t received, std::optional<std::uint64_t> total) {
  if (!total || *total == 0) return std::nullopt;
  // With a total of 200, 50 bytes give 0.25, while 250 bytes give 1.0 rather than 1.25.
  if (received >= *total) return 1.0;
  return static_cast<double>(received) / static_cast<double>(*total);
}

std::string progress_detail(std::uint64_t received, std::optional<std::uint64_t> total) {
  using core::Text;
  // A known total skips this text even at zero bytes, so the line then counts from zero.
  if (received == 0 && !total) return std::string(core::text(Text::UpdateWaitingForServer));
  if (!total) return core::fill(core::text(Text::UpdateDownloaded), {{"received", byte_size(received)}});
  return core::fill(core::text(Text::UpdateDownloadedOf),
                    {{"received", byte_size(received)}, {"total", byte_size(*total)}});
}

DownloadProgress::DownloadProgress(std::unique_ptr<platform::ProgressWindow> window, SteadyClock clock)
    : window_(std::move(window)), clock_(std::move(clock)) {
  // This draw leaves last_redraw_ empty, so the first chunk redraws at once.
  if (window_) window_->update(std::nullopt, progress_detail(0, std::nullopt));
}

DownloadProgress::~DownloadProgress() {
  if (window_ && phase_ != DownloadPhase::Failed) window_->close();
}

void DownloadProgress::received(std::size_t chunk_length, std::optional<std::uint64_t> content_length) {
  received_ += chunk_length;
  if (!window_ || phase_ != DownloadPhase::Downloading) return;
  const auto now = clock_();
  // With chunks at 0, 40 and 100 ms, the second is skipped and its bytes appear with the third; no
  // later redraw is scheduled for a skipped chunk.
  if (last_redraw_ && now - *last_redraw_ < progress_redraw_interval) return;
  last_redraw_ = now;
  window_->update(progress_fraction(received_, content_length), progress_detail(received_, content_length));
}

void DownloadProgress::verifying_and_starting() {
  phase_ = DownloadPhase::VerifyingAndStarting;
  if (window_) window_->set_stage(platform::ProgressStage::Finishing, verifying_text());
}

void DownloadProgress::failed(const std::string& display_text) {
  phase_ = DownloadPhase::Failed;
  if (window_) window_->set_stage(platform::ProgressStage::Failed, display_text);
}

void DownloadProgress::cancelled() {
  phase_ = DownloadPhase::Cancelled;
  if (window_) window_->close();
  // Dropping the pointer keeps the destructor from closing the window a second time.
  window_.reset();
}

}  // namespace tirvon::update
