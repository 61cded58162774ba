#include "app/update_progress.hpp"

#include <functional>

#include "platform/main_thread.hpp"

namespace tirvon::app {
namespace {

// The backend's window, reached on the main thread only.
struct Shown {
  std::unique_ptr<platform::ProgressWindow> window;

  // The last reference goes on a worker only when the loop has ended and
  // its tasks were dropped; the toolkit is out of reach then, and the
  // process on its way out.
  ~Shown() {
    if (!platform::is_main_thread()) static_cast<void>(window.release());
  }
};

class PostedProgressWindow final : public platform::ProgressWindow {
 public:
  PostedProgressWindow(AppHandle app, std::shared_ptr<Shown> shown) : app_(std::move(app)), shown_(std::move(shown)) {}

  ~PostedProgressWindow() override {
    app_.post_to_main([shown = std::move(shown_)] { shown->window.reset(); });
  }

  void update(std::optional<double> fraction, const std::string& detail) override {
    post([fraction, detail](platform::ProgressWindow& window) { window.update(fraction, detail); });
  }
  void set_stage(platform::ProgressStage stage, const std::string& text) override {
    post([stage, text](platform::ProgressWindow& window) { window.set_stage(stage, text); });
  }
  void close() override {
    app_.post_to_main([shown = shown_] {
      if (shown->window) shown->window->close();
      shown->window.reset();
    });
  }

 private:
  void post(std::function<void(platform::ProgressWindow&)> call) {
    app_.post_to_main([shown = shown_, call = std::move(call)] {
      if (shown->window) call(*shown->window);
    });
  }

  AppHandle app_;
  std::shared_ptr<Shown> shown_;
};

}  // namespace

std::unique_ptr<platform::ProgressWindow> show_progress(const AppHandle& app, std::optional<std::string> owner_label,
                                                        platform::ProgressRequest request,
                                                        platform::ProgressCancel on_cancel) {
  auto shown = std::make_shared<Shown>();
  app.post_to_main([app, shown, owner_label = std::move(owner_label), request = std::move(request),
                    on_cancel = std::move(on_cancel)]() mutable {
    platform::Platform* platform = app.platform();
    if (!platform) return;
    platform::NativeWindow* owner = nullptr;
    if (owner_label) {
      if (window::Window* window = app.window(*owner_label)) owner = &window->native();
    }
    shown->window = platform->show_progress(owner, std::move(request), std::move(on_cancel));
  });
  return std::make_unique<PostedProgressWindow>(app, std::move(shown));
}

}  // namespace tirvon::app
