#pragma once
// Hosts the web engine of one window: prepares its configuration (profile
// folder, engine arguments, document-start scripts), starts it in the order
// the engine expects, and sorts what documents send: the host's own mouse
// texts stay here, everything else goes on to the bridge. When the engine
// fails it recovers the page by the rules of engine_recovery.hpp.

#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "core/liveness.hpp"
#include "platform/platform.hpp"
#include "window/engine_recovery.hpp"
#include "window/window_options.hpp"

namespace tirvon::window {

class WebViewHost final : public platform::WebViewHandler {
 public:
  // What the host reports to the window it sits in.
  class Client {
   public:
    virtual ~Client() = default;
    // A text posted by a document, other than the host's mouse texts, with
    // the URL of the document that posted it.
    virtual void page_message(std::string_view text, std::string_view sender_url) = 0;
    [[nodiscard]] virtual std::optional<platform::LocalOriginResponse> local_origin(
        const platform::LocalOriginRequest& request) = 0;
    // A page called window.close().
    virtual void page_close() = 0;
    // The one line each recovery writes, and the lines about page
    // messages dropped unread (one a second at most).
    virtual void diagnostic(std::string_view line) = 0;
    // The engine made anew after its main process ended is ready, or could
    // not be made. Called last, so it may release the host.
    virtual void restart_ended() = 0;
  };

  // Creates the web view in `window` with `config` (from make_config) and
  // navigates to the first URL: set bounds to the client area, focus the
  // page when the window is focused at creation, navigate, then make it
  // visible. `poster` brings the host's later work (a web view made anew,
  // the user's answer) back to the main thread.
  [[nodiscard]] static std::expected<std::unique_ptr<WebViewHost>, platform::PlatformError> create(
      platform::Platform& platform, platform::NativeWindow& window, platform::MainThreadPoster poster,
      const platform::WebViewConfig& config, const WebViewOptions& options, Client& client);

  // The engine configuration for `options`; fails when the profile folder
  // has to be computed and the local application-data folder is unknown.
  // Made before the native window exists, so such a failure shows nothing.
  [[nodiscard]] static std::expected<platform::WebViewConfig, platform::PlatformError> make_config(
      const platform::Platform& platform, const WebViewOptions& options, std::string_view identifier);

  ~WebViewHost() override;

  // Null while the engine is being made anew after its main process ended,
  // and after that failed.
  [[nodiscard]] platform::WebView* web_view() { return web_view_.get(); }
  // Keeps the page filling the client area exactly.
  void fit_to(platform::PhysicalSize client_size);
  // True while the engine is being made anew. The wait for it lets the
  // thread's messages through, so the window may hear a close meanwhile;
  // it must not release the host then, only after restart_ended.
  [[nodiscard]] bool starting_again() const { return starting_again_; }

  void on_message(std::string_view text, std::string_view sender_url) override;
  void on_page_close_request() override;
  [[nodiscard]] std::optional<platform::LocalOriginResponse> on_local_request(
      const platform::LocalOriginRequest& request) override;
  void on_engine_failure(const platform::EngineFailure& failure) override;
  void on_messages_dropped(std::string_view line) override;
  // A start page of the ERP that cannot be reached gives way to the
  // browser rules' page on the local origin, which tries it again.
  [[nodiscard]] bool on_load_problem(platform::LoadProblem problem, std::string_view url) override;
  void on_page_arrived(std::string_view url) override;
  void on_network_back() override;

 private:
  WebViewHost(platform::Platform& platform, platform::NativeWindow& window, platform::MainThreadPoster poster,
              const platform::WebViewConfig& config, const WebViewOptions& options, Client& client);
  // Start-up and a start after the engine's main process ended alike.
  [[nodiscard]] std::expected<void, platform::PlatformError> start(std::string_view url);
  void on_mouse_text(std::string_view text);
  void recover_page(const platform::EngineFailure& failure);
  void ask_whether_to_wait(const platform::EngineFailure& failure);
  void ask_whether_to_send_again(const platform::EngineFailure& failure);
  void recover_engine(const platform::EngineFailure& failure);
  // Where the failure page's button leads: the ERP login page.
  [[nodiscard]] const std::string& start_url() const;
  [[nodiscard]] std::string failure_page_url() const;
  [[nodiscard]] std::string unreachable_page_url() const;
  void diagnose(const std::string& line);

  platform::Platform& platform_;
  platform::NativeWindow& window_;
  platform::MainThreadPoster poster_;
  platform::WebViewConfig config_;
  WebViewOptions options_;
  Client& client_;
  std::unique_ptr<platform::WebView> web_view_;
  RecoveryPolicy policy_;
  // The last URL the host sent the view to, for an engine that forgot its own.
  std::string last_url_;
  bool asking_ = false;
  // Loads of the ERP that failed in a row, the last one's problem, and
  // whether the page that says so is on show.
  unsigned unreachable_attempts_ = 0;
  platform::LoadProblem unreachable_problem_ = platform::LoadProblem::Other;
  bool unreachable_shown_ = false;
  // Set from the engine's failure until the view made anew replaces the old one.
  bool restarting_ = false;
  // Set while the view made anew is being created.
  bool starting_again_ = false;
  // Work posted for later checks that the host still exists (on the main thread).
  core::Liveness liveness_;
};

}  // namespace tirvon::window
