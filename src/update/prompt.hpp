#pragma once

// The self-update as the running application does it: check for a release,
// ask the user whether to install a newer one, and on Yes download, verify
// and install it. The flow tells pages how it went only through the events
// below; the user sees the question and, after a Yes, the progress window
// with the outcome. Everything it reaches outside (the dialogs, event
// sending, the installer, HTTP) comes in through PromptServices, so the
// flow runs the same in the application and in tests.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/semver.hpp"
#include "core/url/url.hpp"
#include "net/transport.hpp"
#include "platform/progress_window.hpp"
#include "update/download.hpp"
#include "update/progress.hpp"
#include "update/release_info.hpp"
#include "update/update_target.hpp"

namespace tirvon::update {

// The events of the flow. Status and progress go to every window with no
// source window; a page sends the check request to start another flow.
inline constexpr std::string_view update_status_event = "tirvon://update-status";
inline constexpr std::string_view download_progress_event = "tirvon://update-download-progress";
inline constexpr std::string_view check_request_event = "tirvon://update-check";

enum class UpdateStatus {
  UpToDate,    // "UPTODATE": nothing newer on offer
  Error,       // "ERROR": the check, download, verification or installation failed
  Downloaded,  // "DOWNLOADED": the whole package has arrived, not yet verified
};

[[nodiscard]] std::string_view status_text(UpdateStatus status);

// {"status": ..., "error": <display text or null>}, in that order.
[[nodiscard]] nlohmann::ordered_json status_payload(UpdateStatus status, const std::optional<std::string>& error);
// {"chunkLength": ..., "contentLength": <announced total or null>}, in that order.
[[nodiscard]] nlohmann::ordered_json progress_payload(std::size_t chunk_length,
                                                      std::optional<std::uint64_t> content_length);

// The Yes/No question about an offered release.
struct UpdateQuestion {
  std::string title;
  std::string message;

  friend bool operator==(const UpdateQuestion&, const UpdateQuestion&) = default;
};

// Title "A new version of <product> is available! " (with its trailing
// space); the message names both versions in normal form and ends with the
// release notes exactly as the manifest has them (nothing when it has none).
[[nodiscard]] UpdateQuestion update_question(std::string_view product_name, const ReleaseInfo& release);

// What one flow reads: the product, the installed version and the update
// settings.
struct PromptSettings {
  std::string product_name;
  core::SemVer installed_version;
  std::optional<std::vector<core::Url>> endpoints;
  std::string public_key;
  UpdateTarget target = this_build_target();
};

// What one flow reaches outside itself, implemented by the application and
// by the tests' fakes. The flow holds it until it ends, calling it from the
// checking worker and then from wherever `ask` answers.
class PromptServices {
 public:
  virtual ~PromptServices() = default;

  // Shows the question and returns at once: nobody waits for the user.
  // `answered` hears the answer exactly once (true only for Yes) and goes on
  // with the flow, so it must be called where the download may run (a
  // worker thread, or the caller's own).
  virtual void ask(const UpdateQuestion& question, std::function<void(bool accepted)> answered) = 0;
  // Sends the update-status event; `error` only with UpdateStatus::Error.
  virtual void report_status(UpdateStatus status, const std::optional<std::string>& error) = 0;
  // Sends the download-progress event.
  virtual void report_progress(std::size_t chunk_length, std::optional<std::uint64_t> content_length) = 0;
  // Shows the progress window of an accepted release, whose Cancel calls
  // `on_cancel` (from any thread, possibly after the flow has ended). A null
  // window: the update goes on with nothing shown.
  [[nodiscard]] virtual std::unique_ptr<platform::ProgressWindow> show_progress(
      const platform::ProgressRequest& /*request*/, platform::ProgressCancel /*on_cancel*/) {
    return nullptr;
  }
  // Paces the progress window's redraws.
  [[nodiscard]] virtual SteadyClock clock() { return std::chrono::steady_clock::now; }
  // Installs a verified package; with the system's installer a success ends
  // the process.
  [[nodiscard]] virtual std::expected<InstallOutcome, UpdateError> install(std::span<const std::uint8_t> package,
                                                                           bool with_elevated_task) = 0;
  // Asked after the Yes, before the download: an error when this process
  // could not install the update at all (a standard user and an
  // installation for every user), which the progress window then shows.
  // By default every update can be installed.
  [[nodiscard]] virtual std::expected<void, UpdateError> can_install() { return {}; }
  [[nodiscard]] virtual net::TransportFactory transports() { return net::make_system_transport; }
  // Told once when the flow has ended, whichever way.
  virtual void ended() {}
};

// One flow, start to end. The check runs on the calling (worker) thread,
// which the flow leaves once the question is asked; after the answer it goes
// on where `services->ask` answers, for the whole download. The settings
// are copied and both are kept until the flow ends. Its outcome is told
// through `services`: no endpoints, a No, or an installation abandoned by
// the hand-over send nothing; UpToDate or an offer that is not newer sends
// one "UPTODATE"; any other failure one "ERROR" with the error's display
// text. After a Yes the progress window follows the download; a failure
// stays in it for the user to read, a Cancel (one "ERROR" saying so)
// closes it.
void check_and_prompt(const PromptSettings& settings, std::shared_ptr<PromptServices> services);

// The installer a build whose target starts no installers uses: it names
// the kind of package it was given and refuses it (kind Io; unknown bytes
// are InvalidUpdaterFormat, as on Windows), and writes nothing.
[[nodiscard]] PackageInstaller refuse_installation();

}  // namespace tirvon::update
