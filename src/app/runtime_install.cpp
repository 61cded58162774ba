/*
 * Downloads the installer into the platform's EngineRuntimeSetup, checks its signature, runs it
 * and starts the program again, stopping at the first step that fails. The body goes chunk by
 * chunk from the HTTP client to setup.write and is not gathered in memory here. Variables captured
 * by the two callbacks carry the status, the announced size and a write error out to the checks
 * after send. An empty result means success, otherwise the returned failure holds the dialog's
 * texts.
 */
#include "app/runtime_install.hpp"

#include <charconv>
#include <string>

#include "core/url/url.hpp"
#include "net/headers.hpp"
#include "net/http_client.hpp"

namespace tirvon::app {
namespace {

using core::Text;

// Gives the announced size only if the whole header value is a positive decimal number: "2048"
// gives 2048, while "2048 bytes", "0" or a number too large for 64 bits gives nothing. Refusing
// zero also keeps it from becoming the divisor of the progress fraction.
std::optional<std::uint64_t> content_length(const net::ResponseHead& head) {
  const auto value = net::find_header(head.headers, "Content-Length");
  if (!value) return std::nullopt;
  std::uint64_t length = 0;
  const auto [end, error] = std::from_chars(value->data(), value->data() + value->size(), length);
  if (error != std::errc() || end != value->data() + value->size() || length == 0) return std::nullopt;
  return length;
}

}  // namespace

std::optional<platform::FatalInstallFailure> install_engine_runtime(platform::EngineRuntimeSetup& setup,
                                                                    std::string_view bootstrapper_url,
                                                                    const net::TransportFactory& transport,
                                                                    core::Language language, std::string_view product,
                                                                    const platform::FatalProgress& progress) {
  const auto words = [&](Text key, std::string_view reason = {}) {
    return core::fill(core::text(key, language), {{"product", product}, {"reason", reason}});
  };
  // The step in the user's words, the system's reason for whoever helps them.
  const auto failed = [&](Text step, std::string_view reason = {}) {
    // Failures go through this helper, so the downloaded file is given up whichever step ended the
    // work.
    setup.discard();
    return platform::FatalInstallFailure{words(Text::RuntimeInstallFailedHeading),
                                         words(step) + "\n\n" + words(Text::RuntimeInstallFailedAdvice),
                                         std::string(reason)};
  };

  progress(std::nullopt, words(Text::RuntimeDownloading));
  if (auto begun = setup.begin(); !begun) return failed(Text::RuntimeDownloadFailed, begun.error());
  const auto url = core::Url::parse(bootstrapper_url);
  if (!url) return failed(Text::RuntimeDownloadFailed, url.error().message);
  auto client = net::HttpClient::create(transport);
  if (!client) return failed(Text::RuntimeDownloadFailed, client.error().message);
  net::Request request;
  request.url = *url;
  int status = 0;
  std::optional<std::uint64_t> total;
  std::uint64_t received = 0;
  std::optional<std::string> write_error;
  const auto sent = client->send(
      request,
      [&](const net::ResponseHead& head) {
        status = head.status;
        total = content_length(head);
        // Returning false for a status outside 200 to 299 keeps an error page's body from being
        // taken for the installer; the stored status is judged again after send.
        return status >= 200 && status <= 299;
      },
      [&](std::span<const std::uint8_t> chunk) {
        if (auto written = setup.write(chunk); !written) {
          write_error = written.error();
          return false;
        }
        received += chunk.size();
        // A fraction is reported only while it stays within 0 to 1: 512 of 2048 bytes gives 0.25.
        // Without an announced size, or once more has arrived than announced, the last progress
        // shown stays.
        if (total && received <= *total) {
          progress(static_cast<double>(received) / static_cast<double>(*total),
                   core::fill(core::text(Text::RuntimeDownloadingOf, language),
                              {{"received", core::readable_size(received, language)},
                               {"total", core::readable_size(*total, language)}}));
        }
        return true;
      });
  // Looked at before the result of send, because a failed write is what made the chunk callback
  // stop the transfer, and its own reason says more than an interrupted request would.
  if (write_error) return failed(Text::RuntimeDownloadFailed, *write_error);
  if (!sent) return failed(Text::RuntimeDownloadFailed, sent.error().message);
  if (status < 200 || status > 299) {
    return failed(Text::RuntimeDownloadFailed, "HTTP " + std::to_string(status));
  }

  progress(std::nullopt, words(Text::RuntimeCheckingSignature));
  // Must stay ahead of run_silently: a file with a signature problem is discarded without being
  // started.
  if (const auto problem = setup.signature_problem()) return failed(Text::RuntimeNotSignedByMicrosoft, *problem);

  progress(std::nullopt, words(Text::RuntimeInstalling));
  const auto ran = setup.run_silently();
  if (!ran) return failed(Text::RuntimeInstallerFailed, ran.error());
  if (*ran != 0) return failed(Text::RuntimeInstallerFailed, "exit code " + std::to_string(*ran));
  setup.discard();
  // An exit code of 0 is not taken as proof; the run time itself has to be found before the
  // program is started again.
  if (!setup.runtime_present()) return failed(Text::RuntimeStillMissing);

  progress(std::nullopt, words(Text::RuntimeStartingAgain));
  if (auto started = setup.start_program_again(); !started) return failed(Text::RestartFailed, started.error());
  return std::nullopt;
}

}  // namespace tirvon::app
