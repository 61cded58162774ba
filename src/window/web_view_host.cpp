#include "window/web_view_host.hpp"

#include <algorithm>
#include <cstdlib>

#include "core/texts.hpp"
#include "core/url/url.hpp"
#include "window/browser/browser_rules.hpp"
#include "window/channel_script.hpp"
#include "window/local_origin.hpp"
#include "window/placement.hpp"

namespace tirvon::window {
namespace {

// The path on the local origin that answers with the page of an ERP that
// cannot be reached.
constexpr std::string_view unreachable_page_path = "erp-unreachable.html";

std::string origin_of(std::string_view url) {
  const auto parsed = core::Url::parse(url);
  return parsed ? parsed->origin() : std::string();
}

std::string_view problem_name(platform::LoadProblem problem) {
  switch (problem) {
    case platform::LoadProblem::Refused: return "the connection was refused";
    case platform::LoadProblem::NameNotFound: return "its name was not found";
    case platform::LoadProblem::TimedOut: return "it did not answer in time";
    case platform::LoadProblem::NoNetwork: return "there is no network";
    case platform::LoadProblem::ServerFailed: return "it failed without a page";
    case platform::LoadProblem::Other: break;
  }
  return "it failed";
}

}  // namespace

std::expected<platform::WebViewConfig, platform::PlatformError> WebViewHost::make_config(
    const platform::Platform& platform, const WebViewOptions& options, std::string_view identifier) {
  platform::WebViewConfig config;
  if (options.user_data_folder) {
    config.user_data_folder = *options.user_data_folder;
  } else {
    auto local_app_data = platform.local_app_data_folder();
    if (!local_app_data) {
      return std::unexpected(platform::PlatformError{platform::PlatformErrorKind::WebViewCreation,
                                                     "no user data folder: " + local_app_data.error().message});
    }
    config.user_data_folder = user_data_folder(*local_app_data, identifier);
  }
  config.engine_arguments = options.extra_engine_arguments.value_or(std::string(default_engine_arguments));
  config.user_agent = options.user_agent;
  config.document_start_scripts = document_start_scripts(platform.channel_target(), options.initialization_scripts);
  config.dev_tools = options.dev_tools;
  config.zoom_control = options.zoom_control;
  config.browser_accelerator_keys = options.browser_accelerator_keys;
  config.local_origin_label = options.local_origin.label();
  config.local_origin_scheme = options.local_origin.scheme();
  const char* automation = std::getenv(std::string(automation_variable).c_str());
  config.automation = automation != nullptr && std::string_view(automation) == "true";
  // The language every window, dialog and page of the application speaks.
  config.browser = browser::browser_rules(core::language_in_use());
  return config;
}

std::expected<std::unique_ptr<WebViewHost>, platform::PlatformError> WebViewHost::create(
    platform::Platform& platform, platform::NativeWindow& window, platform::MainThreadPoster poster,
    const platform::WebViewConfig& config, const WebViewOptions& options, Client& client) {
  std::unique_ptr<WebViewHost> host(new WebViewHost(platform, window, std::move(poster), config, options, client));
  if (auto started = host->start(options.first_url); !started) return std::unexpected(started.error());
  return host;
}

WebViewHost::WebViewHost(platform::Platform& platform, platform::NativeWindow& window,
                         platform::MainThreadPoster poster, const platform::WebViewConfig& config,
                         const WebViewOptions& options, Client& client)
    : platform_(platform),
      window_(window),
      poster_(std::move(poster)),
      config_(config),
      options_(options),
      client_(client) {}

// Ends the web view while callbacks_ is still alive, because the web view was given this object as
// its handler.
WebViewHost::~WebViewHost() { web_view_.reset(); }

std::expected<void, platform::PlatformError> WebViewHost::start(std::string_view url) {
  auto web_view = platform_.create_web_view(window_, config_, *this);
  if (!web_view) return std::unexpected(web_view.error());
  web_view_ = std::move(*web_view);
  fit_to(window_.inner_size());
  // A new window always takes focus, so its page gets the keyboard.
  if (options_.focused) web_view_->focus();
  last_url_ = url;
  web_view_->navigate(url);
  web_view_->set_visible(true);
  return {};
}

void WebViewHost::fit_to(platform::PhysicalSize client_size) {
  if (web_view_) web_view_->set_bounds(platform::PhysicalRect{{0, 0}, client_size});
}

void WebViewHost::on_message(std::string_view text, std::string_view sender_url) {
  if (is_host_mouse_text(text)) {
    on_mouse_text(text);
    return;
  }
  client_.page_message(text, sender_url);
}

void WebViewHost::on_mouse_text(std::string_view text) {
  // Only an undecorated window needs the page to stand in for its frame;
  // a maximised one cannot be resized by dragging.
  const auto& style = window_.style();
  if (style.decorated || !style.resizable || window_.is_maximized()) return;
  const auto cursor = window_.cursor_position();
  if (!cursor) return;
  // At scale 1.5 the border is 5 * 1.5 = 7.5, rounded to 8 pixels, so a cursor at x = 7 is on the
  // left edge and one at x = 8 is not.
  const auto edge = resize_edge_at(*cursor, window_.inner_size(), resize_border(window_.scale_factor()));
  // Called for None too, so the window also learns that the cursor has left the border.
  window_.set_resize_cursor(edge);
  if (text == left_mouse_down_text && edge != platform::ResizeEdge::None) window_.begin_resize_drag(edge);
}

void WebViewHost::on_page_close_request() { client_.page_close(); }

void WebViewHost::on_messages_dropped(std::string_view line) { client_.diagnostic(line); }

std::optional<platform::LocalOriginResponse> WebViewHost::on_local_request(
    const platform::LocalOriginRequest& request) {
  // The host's own page, before any asset of the same name.
  const std::string path = requested_path(request.url);
  if (path == failure_page_path) return failure_page_response(start_url());
  if (path == unreachable_page_path && config_.browser) {
    if (auto page =
            config_.browser->unreachable_page(unreachable_problem_, std::max(unreachable_attempts_, 1u), start_url())) {
      return platform::LocalOriginResponse{
          200, {{"Content-Type", "text/html; charset=utf-8"}}, std::vector<std::uint8_t>(page->begin(), page->end())};
    }
  }
  return client_.local_origin(request);
}

void WebViewHost::on_engine_failure(const platform::EngineFailure& failure) {
  // The view that is about to be replaced has nothing more to recover.
  if (restarting_) return;
  switch (failure.kind) {
    case platform::EngineFailureKind::PageProcessEnded: recover_page(failure); return;
    case platform::EngineFailureKind::PageUnresponsive: ask_whether_to_wait(failure); return;
    case platform::EngineFailureKind::EngineProcessEnded: recover_engine(failure); return;
  }
}

bool WebViewHost::on_load_problem(platform::LoadProblem problem, std::string_view url) {
  // Only the ERP's own pages: another site that is down is the engine's to tell.
  if (!web_view_ || !config_.browser || origin_of(url).empty() || origin_of(url) != origin_of(start_url())) {
    return false;
  }
  const unsigned attempt = unreachable_attempts_ + 1;
  if (!config_.browser->unreachable_page(problem, attempt, start_url())) return false;
  unreachable_attempts_ = attempt;
  unreachable_problem_ = problem;
  const std::string page = unreachable_page_url();
  const std::uint32_t delay = config_.browser->retry_delay_ms(attempt);
  diagnose("The ERP could not be reached at " + std::string(url) + ": " + std::string(problem_name(problem)) +
           "; showing " + page + " and trying again in " + std::to_string((delay + 999) / 1000) + " s");
  last_url_ = page;
  web_view_->navigate(page);
  return true;
}

void WebViewHost::on_page_arrived(std::string_view url) {
  if (url.starts_with(unreachable_page_url())) {
    unreachable_shown_ = true;
    return;
  }
  unreachable_shown_ = false;
  // A page of the ERP came: the next failure is the first of its row.
  if (origin_of(url) == origin_of(start_url())) unreachable_attempts_ = 0;
}

void WebViewHost::on_network_back() {
  if (!unreachable_shown_ || !web_view_) return;
  diagnose("The network is back; trying the ERP again at " + start_url());
  unreachable_shown_ = false;
  last_url_ = start_url();
  web_view_->navigate(start_url());
}

void WebViewHost::recover_page(const platform::EngineFailure& failure) {
  if (!web_view_) return;
  if (policy_.process_ended(RecoveryPolicy::Clock::now()) == RecoveryPolicy::Step::Retry) {
    // A reload would send the page's form again, unasked: its address is
    // loaded instead.
    if (failure.answered_form && !failure.url.empty()) {
      diagnose(recovery_line(failure, "loading its address again without sending its form"));
      last_url_ = failure.url;
      web_view_->navigate(failure.url);
      return;
    }
    diagnose(recovery_line(failure, "reloading it"));
    web_view_->reload();
    return;
  }
  const std::string page = failure_page_url();
  diagnose(recovery_line(failure, "it ended again soon after the last failure, so showing " + page));
  last_url_ = page;
  web_view_->navigate(page);
}

void WebViewHost::ask_whether_to_wait(const platform::EngineFailure& failure) {
  // One question at a time: the page keeps saying so while it hangs.
  if (asking_ || !web_view_) return;
  asking_ = true;
  platform::AskRequest request;
  request.title = core::text(core::Text::NotRespondingTitle);
  request.message = core::text(core::Text::NotRespondingText);
  request.level = platform::DialogLevel::Warning;
  // Closing the question waits, as its declining button, the default, does.
  request.button_labels =
      std::pair<std::string, std::string>{core::text(core::Text::ReloadButton), core::text(core::Text::WaitButton)};
  request.decline_by_default = true;
  const auto host = liveness_.watch();
  platform_.ask(&window_, std::move(request), [this, host, poster = poster_, failure](bool reload) {
    poster.post([this, host, failure, reload] {
      if (!host.alive()) return;
      asking_ = false;
      if (!reload || !web_view_) {
        diagnose(recovery_line(failure, "waiting for it, as the user chose"));
        return;
      }
      if (failure.answered_form) {
        ask_whether_to_send_again(failure);
        return;
      }
      diagnose(recovery_line(failure, "reloading it, as the user chose"));
      web_view_->reload();
    });
  });
}

void WebViewHost::ask_whether_to_send_again(const platform::EngineFailure& failure) {
  asking_ = true;
  const auto host = liveness_.watch();
  platform_.ask(&window_, send_form_again_question(), [this, host, poster = poster_, failure](bool send) {
    poster.post([this, host, failure, send] {
      if (!host.alive()) return;
      asking_ = false;
      if (!web_view_) return;
      if (send) {
        diagnose(recovery_line(failure, "reloading it and sending its form again, as the user chose"));
        web_view_->reload();
      } else if (!failure.url.empty()) {
        // The user still asked for the page back: its address, without the form.
        diagnose(recovery_line(failure, "loading its address again without sending its form, as the user chose"));
        last_url_ = failure.url;
        web_view_->navigate(failure.url);
      }
    });
  });
}

void WebViewHost::recover_engine(const platform::EngineFailure& failure) {
  const bool retry = policy_.process_ended(RecoveryPolicy::Clock::now()) == RecoveryPolicy::Step::Retry;
  std::string url = !retry ? failure_page_url() : !failure.url.empty() ? failure.url : last_url_;
  // The view that reported it cannot be released inside its own callback.
  restarting_ = true;
  const auto host = liveness_.watch();
  poster_.post([this, host, failure, retry, url = std::move(url)] {
    if (!host.alive()) return;
    restarting_ = false;
    web_view_.reset();
    starting_again_ = true;
    const auto started = start(url);
    starting_again_ = false;
    if (!started) {
      diagnose(recovery_line(failure, "the web engine could not be started again: " + started.error().message));
    } else {
      diagnose(recovery_line(failure, retry ? "started the web engine again at " + url
                                            : "it ended again soon after the last failure, so started the web "
                                              "engine again with " +
                                                  url));
    }
    // Last: the window may release this host now.
    client_.restart_ended();
  });
}

const std::string& WebViewHost::start_url() const {
  return options_.recovery_url.empty() ? options_.first_url : options_.recovery_url;
}

std::string WebViewHost::failure_page_url() const {
  return options_.local_origin.root() + std::string(failure_page_path);
}

std::string WebViewHost::unreachable_page_url() const {
  return options_.local_origin.root() + std::string(unreachable_page_path);
}

void WebViewHost::diagnose(const std::string& line) { client_.diagnostic(line); }

}  // namespace tirvon::window
