#include "update/prompt.hpp"

#include <atomic>
#include <memory>

#include "update/check.hpp"
#include "update/install_package.hpp"

namespace tirvon::update {

std::string_view status_text(UpdateStatus status) {
  switch (status) {
    case UpdateStatus::UpToDate: return "UPTODATE";
    case UpdateStatus::Error: return "ERROR";
    case UpdateStatus::Downloaded: return "DOWNLOADED";
  }
  return "ERROR";
}

nlohmann::ordered_json status_payload(UpdateStatus status, const std::optional<std::string>& error) {
  nlohmann::ordered_json payload = nlohmann::ordered_json::object();
  payload["status"] = status_text(status);
  // The key is present even without an error, with null as its value, so a reader can rely on both
  // fields. The ordered object keeps "status" first.
  payload["error"] = error ? nlohmann::ordered_json(*error) : nlohmann::ordered_json(nullptr);
  return payload;
}

nlohmann::ordered_json progress_payload(std::size_t chunk_length, std::optional<std::uint64_t> content_length) {
  nlohmann::ordered_json payload = nlohmann::ordered_json::object();
  payload["chunkLength"] = chunk_length;
  // Null stands for an unknown total, which keeps it apart from a known length of 0.
  payload["contentLength"] = content_length ? nlohmann::ordered_json(*content_length) : nlohmann::ordered_json(nullptr);
  return payload;
}

UpdateQuestion update_question(std::string_view product_name, const ReleaseInfo& release) {
  const std::string product(product_name);
  UpdateQuestion question;
  question.title = "A new version of " + product + " is available! ";
  // With product App, release 2.0.0 and an installed version printed as 1.4.0, the text begins
  // "App 2.0.0 is now available -- you have 1.4.0." Without notes, the "Release Notes:" heading
  // stays and nothing follows it.
  question.message = product + " " + release.version + " is now available -- you have " +
                     release.installed_version.to_string() +
                     ".\n\nWould you like to install it now?\n\nRelease Notes:\n" + release.notes.value_or("");
  return question;
}

namespace {

// What one flow keeps from the check to its end, which it tells when it goes.
struct Flow {
  PromptSettings settings;
  std::shared_ptr<PromptServices> services;
  Flow(PromptSettings s, std::shared_ptr<PromptServices> v) : settings(std::move(s)), services(std::move(v)) {}
  Flow(const Flow&) = delete;
  Flow& operator=(const Flow&) = delete;
  ~Flow() { services->ended(); }
};

// After a Yes: the download, the verification and the installation, with the
// progress window following them.
void download_accepted(const Flow& flow, const ReleaseInfo& release) {
  const PromptSettings& settings = flow.settings;
  PromptServices& services = *flow.services;
  // Shared with the window's Cancel, which may still be pressed after the
  // flow has ended.
  const auto cancel = std::make_shared<std::atomic<bool>>(false);
  DownloadProgress progress(
      services.show_progress(progress_request(settings.product_name, release), [cancel] { *cancel = true; }),
      services.clock());

  if (auto installable = services.can_install(); !installable) {
    const std::string display = installable.error().display();
    progress.failed(display);
    services.report_status(UpdateStatus::Error, display);
    return;
  }

  const auto installed = download_and_install(
      release, settings.public_key,
      [&](std::size_t chunk_length, std::optional<std::uint64_t> content_length) {
        services.report_progress(chunk_length, content_length);
        progress.received(chunk_length, content_length);
      },
      [&] {
        services.report_status(UpdateStatus::Downloaded, std::nullopt);
        progress.verifying_and_starting();
      },
      [&services](std::span<const std::uint8_t> package, bool with_elevated_task) {
        return services.install(package, with_elevated_task);
      },
      services.transports(), [&cancel] { return cancel->load(); });
  // A returned outcome is an abandoned hand-over, which has already said
  // what went wrong on its diagnostic line; pages hear nothing of it, and
  // the window goes with `progress`.
  if (installed) return;
  // The window shows the outcome before pages hear of it, so whatever a
  // page does on the status (even closing the application) comes after the
  // user has been told.
  const std::string display = installed.error().display();
  if (installed.error().kind == UpdateErrorKind::Cancelled) {
    progress.cancelled();
  } else {
    progress.failed(display);
  }
  services.report_status(UpdateStatus::Error, display);
}

}  // namespace

void check_and_prompt(const PromptSettings& prompt_settings, std::shared_ptr<PromptServices> prompt_services) {
  const auto flow = std::make_shared<const Flow>(prompt_settings, std::move(prompt_services));
  const PromptSettings& settings = flow->settings;
  PromptServices& services = *flow->services;
  if (!settings.endpoints) return;

  const auto release =
      check_for_update(*settings.endpoints, settings.installed_version, services.transports(), settings.target);
  if (!release) {
    if (release.error().kind == UpdateErrorKind::UpToDate) {
      services.report_status(UpdateStatus::UpToDate, std::nullopt);
    } else {
      services.report_status(UpdateStatus::Error, release.error().display());
    }
    return;
  }
  if (!release->is_newer) {
    services.report_status(UpdateStatus::UpToDate, std::nullopt);
    return;
  }

  // The worker goes back to the task runner while the user thinks.
  services.ask(update_question(settings.product_name, *release), [flow, release = *release](bool accepted) {
    if (accepted) download_accepted(*flow, release);
  });
}

PackageInstaller refuse_installation() {
  return [](std::span<const std::uint8_t> package, bool) -> std::expected<InstallOutcome, UpdateError> {
    const auto format = classify_package(package);
    if (!format) return std::unexpected(UpdateError::invalid_updater_format());
    std::string_view kind;
    switch (*format) {
      case PackageFormat::Zip: kind = "a zip archive"; break;
      case PackageFormat::Executable: kind = "a Windows installer program"; break;
      case PackageFormat::WindowsInstaller: kind = "a Windows Installer package"; break;
    }
    return std::unexpected(
        UpdateError::io("the update package is " + std::string(kind) + ", which cannot be installed on this system"));
  };
}

}  // namespace tirvon::update
