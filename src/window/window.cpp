#include "window/window.hpp"

#include "window/placement.hpp"
#include "window/window_events.hpp"

namespace tirvon::window {

namespace ev = platform::native_event;

std::expected<std::unique_ptr<Window>, platform::PlatformError> Window::create(WindowContext context,
                                                                               WindowOptions options,
                                                                               WebViewOptions web_view_options) {
  // Everything that can fail without the window comes first, so a failure
  // there never shows a window that disappears again.
  auto config = WebViewHost::make_config(context.platform, web_view_options, context.identifier);
  if (!config) return std::unexpected(config.error());
  // The engine's own start-up runs beside the window's.
  context.platform.prepare_web_engine(*config);
  std::unique_ptr<Window> window(new Window(std::move(context), std::move(options)));
  if (auto created = window->create_native(); !created) return std::unexpected(created.error());
  if (auto created = window->create_web_view(*config, web_view_options); !created) {
    return std::unexpected(created.error());
  }
  return window;
}

Window::Window(WindowContext context, WindowOptions options)
    : context_(std::move(context)), options_(std::move(options)) {}

Window::~Window() {
  // The engine must let go of the window before the window goes.
  host_.reset();
  native_.reset();
}

std::expected<void, platform::PlatformError> Window::create_native() {
  auto native = context_.platform.create_window(context_.loop, {options_.title, options_.style}, *this);
  if (!native) return std::unexpected(native.error());
  native_ = std::move(*native);

  // The scale factor of the monitor the system put the window on decides
  // every conversion below; the limits are re-converted when it changes.
  scale_factor_ = native_->scale_factor();
  apply_size_limits();
  native_->set_theme(options_.theme);
  native_->set_taskbar_visible(options_.style.on_taskbar);
  if (context_.icon) {
    if (auto set = native_->set_icon(*context_.icon); !set) return std::unexpected(set.error());
  }
  native_->set_inner_size(platform::to_physical(options_.inner_size, scale_factor_));
  if (options_.position) native_->set_outer_position(platform::to_physical(*options_.position, scale_factor_));
  // After sizing, because setting the size leaves the maximised state.
  if (options_.maximized) native_->maximize();
  if (options_.capture_protected) native_->set_capture_protected(true);
  if (options_.visible) native_->show(/*activate=*/true);
  native_->set_closable(options_.style.closable);
  if (options_.centered) {
    // No monitor information: the window stays where it is. A maximised
    // window stays where the system put it (moved by the difference between
    // monitor and client size, its edges would leave the monitor): the
    // rectangle it returns to is centred instead, by the client size it
    // returns to, so un-maximising shows it centred.
    if (const auto monitor = native_->current_monitor()) {
      native_->set_restored_position(centred_position(*monitor, native_->restored_inner_size()));
    }
  }
  return {};
}

std::expected<void, platform::PlatformError> Window::create_web_view(const platform::WebViewConfig& config,
                                                                     const WebViewOptions& options) {
  auto host = WebViewHost::create(context_.platform, *native_, context_.loop.poster(), config, options, *this);
  if (!host) return std::unexpected(host.error());
  host_ = std::move(*host);
  return {};
}

std::optional<platform::PhysicalSize> Window::min_inner_size_physical() const {
  if (!options_.min_inner_size) return std::nullopt;
  return platform::to_physical(*options_.min_inner_size, scale_factor_);
}

std::optional<platform::PhysicalSize> Window::max_inner_size_physical() const {
  if (!options_.max_inner_size) return std::nullopt;
  return platform::to_physical(*options_.max_inner_size, scale_factor_);
}

void Window::apply_size_limits() { native_->set_size_limits(min_inner_size_physical(), max_inner_size_physical()); }

bool Window::put_off_while_engine_starts() {
  // The wait for an engine made anew lets the thread's messages through,
  // with the host's code on the stack below: releasing the host or
  // destroying the window there would free both under it. The release
  // comes when the wait is over (restart_ended).
  if (!host_ || !host_->starting_again()) return false;
  release_pending_ = true;
  return true;
}

void Window::release() {
  if (put_off_while_engine_starts()) return;
  release_pending_ = false;
  host_.reset();
  if (native_) native_->destroy();
}

void Window::page_message(std::string_view text, std::string_view sender_url) {
  context_.owner.page_message(label(), text, sender_url);
}

std::optional<platform::LocalOriginResponse> Window::local_origin(const platform::LocalOriginRequest& request) {
  return context_.owner.local_origin(label(), request);
}

void Window::diagnostic(std::string_view line) { context_.owner.diagnostic(label(), line); }

void Window::restart_ended() {
  if (release_pending_) release();
}

void Window::page_close() {
  // The page agreed at once to the user's close: the window goes once that
  // question has returned, web view first, as a close without a question.
  if (asking_page_) {
    page_let_go_ = true;
    return;
  }
  if (put_off_while_engine_starts()) return;
  // window.close() skips the close-requested step: nobody is asked and no
  // page can keep the window open. So does the page's later yes to the
  // user's close, the leave-page question answered. The web view goes with
  // the window later, not here, because this runs inside one of its own
  // callbacks.
  if (native_) native_->destroy();
}

std::expected<void, platform::FatalError> Window::notify(const platform::NativeWindowEvent& event,
                                                         const nlohmann::ordered_json& payload) {
  if (auto observed = context_.owner.observe(label(), event); !observed) return observed;
  context_.owner.emit_to_pages(label(), name_of(event), payload);
  return {};
}

std::expected<void, platform::FatalError> Window::on_close_requested(const platform::NativeWindowEvent& event) {
  if (auto notified = notify(event, nullptr); !notified) return notified;
  // A page that listens for the close request takes over: it closes the
  // window itself, through the bridge, when it is ready.
  if (context_.owner.page_listens(label(), event_name::close_requested)) return {};
  // What the user typed is the page's to keep: its leave-page handlers are
  // asked first, as a browser asks when a tab is closed, and the answer
  // decides. Staying keeps the window and the page as they were. Without a
  // page to ask (its engine is being made anew) the window goes at once.
  platform::WebView* view = web_view();
  if (!view) {
    release();
    return {};
  }
  asking_page_ = true;
  page_let_go_ = false;
  view->ask_page_to_close();
  asking_page_ = false;
  if (page_let_go_) release();
  return {};
}

std::expected<void, platform::FatalError> Window::on_window_event(platform::NativeWindow&,
                                                                  const platform::NativeWindowEvent& event) {
  if (std::holds_alternative<ev::CloseRequested>(event)) return on_close_requested(event);

  if (std::holds_alternative<ev::Destroyed>(event)) {
    auto notified = notify(event, nullptr);
    // Removal from the registry may end the process; it comes last.
    context_.owner.destroyed(label());
    return notified;
  }

  if (const auto* resized = std::get_if<ev::Resized>(&event)) {
    if (host_) host_->fit_to(resized->inner_size);
    return notify(event, payload_of(event));
  }

  if (const auto* scale = std::get_if<ev::ScaleChanged>(&event)) {
    // Keep the logical size: the limits given in logical pixels are
    // converted again, and the window takes the rectangle the system
    // suggests (it keeps the logical size and stays under the cursor that
    // dragged it; a size of our own making would not fit the monitor the
    // system measured, and the window would bounce between two monitors).
    // Without a suggestion, the physical size follows the new factor. A
    // maximised window keeps filling its monitor.
    const bool maximized = native_->is_maximized();
    auto inner = native_->inner_size();
    const double old_scale = scale_factor_;
    scale_factor_ = scale->scale_factor;
    apply_size_limits();
    if (!maximized && scale->suggested_outer) {
      native_->set_outer_rect(*scale->suggested_outer);
      inner = native_->inner_size();
    } else if (!maximized) {
      inner = rescaled_inner_size(inner, old_scale, scale->scale_factor);
      native_->set_inner_size(inner);
    }
    return notify(event, payload_of(event, inner));
  }

  if (std::holds_alternative<ev::ThemeChanged>(event)) {
    // A window with its own theme does not follow the system.
    if (options_.theme) return {};
    native_->set_theme(std::nullopt);
    return notify(event, payload_of(event));
  }

  return notify(event, payload_of(event));
}

}  // namespace tirvon::window
