#pragma once
// The embedded web engine inside a native window, filling its client area.
// The host (src/window) decides the scripts, the first URL and what happens
// with what pages send; a backend starts the engine and carries the calls out.
// A web view lives exactly as long as its window and is released first.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/browser_features.hpp"
#include "platform/geometry.hpp"
#include "platform/message_bound.hpp"

namespace tirvon::platform {

// Everything the engine needs before the first navigation. Engines that
// create their web view asynchronously wait for it inside creation, keeping
// the main thread's messages flowing, so creation returns a working view.
struct WebViewConfig {
  // The engine's profile folder; the engine creates it on first use.
  std::filesystem::path user_data_folder;
  // The engine's command-line argument text (engines without one ignore it).
  std::string engine_arguments;
  std::optional<std::string> user_agent;
  // Run at the start of every document, in this order, whatever its origin.
  std::vector<std::string> document_start_scripts;
  bool dev_tools = false;
  bool zoom_control = false;
  bool browser_accelerator_keys = true;
  // The local origin: "<scheme>://<label>.localhost" where the engine lets
  // a filter answer https requests (local_origin_filter), else the custom
  // scheme "<label>://localhost".
  std::string local_origin_label;
  std::string local_origin_scheme = "https";
  // Web views share one engine context marked for automation.
  bool automation = false;
  // The browser features' rules, for the engines that leave them to the
  // application; none leaves everything to the engine.
  std::shared_ptr<const BrowserFeatures> browser;
};

// The request filter an engine that answers https requests through a
// filter registers for the local origin: "<scheme>://<label>.localhost/*".
// Only that one host is ours. Another host under the label, such as
// "<label>.example.com", is somebody else's site, so the filter leaves it to
// the network and deliver_local_request refuses it too.
[[nodiscard]] std::string local_origin_filter(std::string_view scheme, std::string_view label);

struct LocalOriginRequest {
  // In the internal form "<label>://localhost/...", whatever the engine saw.
  std::string url;
  std::string method;
  std::vector<std::pair<std::string, std::string>> headers;
};

struct LocalOriginResponse {
  std::uint16_t status = 200;
  std::vector<std::pair<std::string, std::string>> headers;
  std::vector<std::uint8_t> body;
};

// What went wrong with the engine's processes, as the backend heard it.
// Failures of the processes that only help the engine (graphics, utilities)
// are the engine's own to recover and never reported.
enum class EngineFailureKind {
  // The process that ran the page exited: it crashed, was killed, or went
  // over its memory limit. The view stays and can load again.
  PageProcessEnded,
  // The page's process stopped answering; it may yet come back.
  PageUnresponsive,
  // The engine's main process exited and took the whole view with it: only
  // a view made anew shows anything again.
  EngineProcessEnded,
};

struct EngineFailure {
  EngineFailureKind kind = EngineFailureKind::PageProcessEnded;
  // The engine's own word for it ("crashed", "exceeded its memory limit").
  std::string reason;
  // The document on show when it failed, as far as the engine still knows
  // it; empty when it does not.
  std::string url;
  // That document is the answer to a form the page sent (a POST): loading
  // it again would send the form again.
  bool answered_form = false;
};

class WebViewHandler {
 public:
  virtual ~WebViewHandler() = default;
  // Main thread. A text that a document posted through the channel, with
  // the URL of that document as the engine reports the sender: the document
  // on show may already be another one.
  virtual void on_message(std::string_view text, std::string_view sender_url) = 0;
  // Main thread. A page called window.close(), or the page agreed to go
  // when asked (WebView::ask_page_to_close).
  virtual void on_page_close_request() = 0;
  // A request to the local origin; no response makes the engine fail the request.
  [[nodiscard]] virtual std::optional<LocalOriginResponse> on_local_request(const LocalOriginRequest& request) = 0;
  // Main thread, inside an engine callback: so the view must not be
  // released before it returns.
  virtual void on_engine_failure(const EngineFailure& failure) = 0;
  // Main thread. Texts that documents posted were dropped unread, beyond
  // the bound of message_bound.hpp: one line at most each second.
  virtual void on_messages_dropped(std::string_view /*line*/) {}
  // Main thread. The main frame's document from `url` could not be
  // loaded; true when the host shows a page of its own in its place, so
  // the engine shows none.
  [[nodiscard]] virtual bool on_load_problem(LoadProblem, std::string_view /*url*/) { return false; }
  // Main thread. A document from `url` arrived in the main frame.
  virtual void on_page_arrived(std::string_view /*url*/) {}
  // Main thread. The system has a network again after it had none.
  virtual void on_network_back() {}
};

class WebView {
 public:
  virtual ~WebView();
  WebView(const WebView&) = delete;
  WebView& operator=(const WebView&) = delete;

  // All on the main thread.
  void navigate(std::string_view url);
  // Loads the document on show again, in a fresh page process when the
  // current one has ended or stopped answering.
  void reload();
  // Runs a script in the current document; a script that cannot be
  // delivered (document gone, error in the script) is dropped silently.
  void evaluate_script(std::string_view script);
  // Bounds inside the window's client area.
  void set_bounds(PhysicalRect bounds);
  void focus();
  void set_visible(bool visible);
  // Asks the page whether it may go, as a browser asks when its tab is
  // closed: the page's leave-page handlers run and may put the leave-page
  // question to the user. When the page may go, on_page_close_request
  // follows, at once or later from the engine; when the user stays, nothing
  // follows and the page is as it was. A page that cannot answer (no
  // document, a page process that ended or stopped answering) goes at once.
  void ask_page_to_close();

 protected:
  WebView(WebViewHandler& handler, std::string local_origin_label, std::string local_origin_scheme);

  // For the backend: what documents and the engine report.
  // `sender_url`: the URL of the document that posted `text`, as the engine
  // tells it with the message, never the URL the view happens to show.
  void deliver_message(std::string_view text, std::string_view sender_url);
  // Before the backend copies a posted text out of the engine: its length
  // and that of its sender's URL, in the engine's units, and the engine's
  // number for the document (0 where only the one on show can post). False:
  // leave it unread; it was counted as dropped.
  [[nodiscard]] bool admit_message(std::uint64_t document, std::size_t text_length, std::size_t url_length);
  // The clock the bound reads; a test's own in place of the steady clock.
  void set_message_clock(std::function<core::SteadyClock::time_point()> clock) { clock_ = std::move(clock); }
  void deliver_page_close_request();
  void deliver_engine_failure(const EngineFailure& failure);
  [[nodiscard]] bool deliver_load_problem(LoadProblem problem, std::string_view url);
  void deliver_page_arrived(std::string_view url);
  void deliver_network_back();
  // Takes the URL as the engine saw it: "<scheme>://<label>.localhost/..."
  // becomes the internal "<label>://localhost/..."; the custom-scheme form
  // "<label>://localhost..." passes unchanged. Any other URL (another host,
  // a port, another scheme) is not the local origin: nothing answers it.
  [[nodiscard]] std::optional<LocalOriginResponse> deliver_local_request(LocalOriginRequest request);
  // For the backend's destructor: from here on nothing reaches the host
  // (but the count of the last drops, which no line has told of yet).
  void detach();

  virtual void navigate_impl(std::string_view url) = 0;
  virtual void reload_impl() = 0;
  virtual void evaluate_script_impl(std::string_view script) = 0;
  virtual void set_bounds_impl(PhysicalRect bounds) = 0;
  virtual void focus_impl() = 0;
  virtual void set_visible_impl(bool visible) = 0;
  // Engines that cannot run the page's leave-page handlers before their
  // view goes let the page go at once.
  virtual void ask_page_to_close_impl() { deliver_page_close_request(); }

 private:
  WebViewHandler& handler_;
  std::string local_origin_label_;
  std::string local_origin_scheme_;
  MessageBound bound_;
  std::function<core::SteadyClock::time_point()> clock_ = [] { return core::SteadyClock::now(); };
  bool detached_ = false;
};

}  // namespace tirvon::platform
