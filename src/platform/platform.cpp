/*
 * Runs the checks that do not depend on the backend, then hands the call to the matching virtual
 * `_impl` method. A loop asked for off the main thread, or a web view for a destroyed window, ends
 * here with an error and the backend is not called. Dialogs go on without such an owner instead. A
 * window needs a loop first, and a web view needs a window.
 */
#include "platform/platform.hpp"

#include "platform/main_thread.hpp"

namespace tirvon::platform {

// The flag belongs to this object, so a second Platform would run its own step again. Threads that
// call together wait for the one running it; if it throws, the next call tries anew.
void Platform::make_process_dpi_aware() {
  std::call_once(dpi_awareness_, [this] { make_process_dpi_aware_impl(); });
}

std::expected<std::unique_ptr<EventLoop>, PlatformError> Platform::create_event_loop() {
  if (!is_main_thread()) {
    return std::unexpected(
        PlatformError{PlatformErrorKind::EventLoopOffMainThread,
                      "initialising the event loop outside the main thread is a cross-platform compatibility hazard: "
                      "create it on the thread that started the process"});
  }
  return create_event_loop_impl();
}

std::expected<std::unique_ptr<NativeWindow>, PlatformError> Platform::create_window(EventLoop& loop,
                                                                                    const NativeWindowConfig& config,
                                                                                    NativeWindowHandler& handler) {
  return create_window_impl(loop, config, handler);
}

std::expected<std::unique_ptr<WebView>, PlatformError> Platform::create_web_view(NativeWindow& window,
                                                                                 const WebViewConfig& config,
                                                                                 WebViewHandler& handler) {
  if (window.is_destroyed()) {
    // `engine` stays empty here, so the error carries no engine cause or failure code.
    return std::unexpected(
        PlatformError{PlatformErrorKind::WebViewCreation, "the window was destroyed before its web view was made"});
  }
  return create_web_view_impl(window, config, handler);
}

void Platform::ask(NativeWindow* owner, AskRequest request, AskAnswer on_answer) {
  // A window on its way out cannot own a dialog; asking without an owner
  // still reaches the user.
  if (owner && owner->is_destroyed()) owner = nullptr;
  ask_impl(owner, std::move(request), std::move(on_answer));
}

std::unique_ptr<ProgressWindow> Platform::show_progress(NativeWindow* owner, ProgressRequest request,
                                                        ProgressCancel on_cancel) {
  // As for a question: a window on its way out cannot own it.
  if (owner && owner->is_destroyed()) owner = nullptr;
  // A null result passes through unchanged, so callers test the pointer before using it.
  return show_progress_impl(owner, std::move(request), std::move(on_cancel));
}

}  // namespace tirvon::platform
