#include "app/ask.hpp"

#include <memory>
#include <mutex>

namespace tirvon::app {
namespace {

// Says No for a question whose dialog never ran, or whose answer was let
// go unsaid (the loop dropped the posted work at its end), so that the
// asker always hears exactly one answer.
class AnswerOnce {
 public:
  explicit AnswerOnce(Answered answered) : answered_(std::move(answered)) {}
  AnswerOnce(const AnswerOnce&) = delete;
  AnswerOnce& operator=(const AnswerOnce&) = delete;
  ~AnswerOnce() { (*this)(false); }

  void operator()(bool accepted) {
    Answered answered;
    {
      std::lock_guard lock(mutex_);
      answered.swap(answered_);
    }
    if (answered) answered(accepted);
  }

 private:
  std::mutex mutex_;
  Answered answered_;
};

}  // namespace

void ask(const AppHandle& app, std::optional<std::string> owner_label, platform::AskRequest request,
         Answered answered) {
  auto once = std::make_shared<AnswerOnce>(std::move(answered));
  // The dialog is made on the main thread, which owns every window; the
  // answer comes back through `once` whenever the user gives it.
  app.post_to_main([app, owner_label = std::move(owner_label), request = std::move(request), once]() mutable {
    platform::Platform* platform = app.platform();
    if (!platform) return;
    platform::NativeWindow* owner = nullptr;
    if (owner_label) {
      if (window::Window* window = app.window(*owner_label)) owner = &window->native();
    }
    platform->ask(owner, std::move(request), [once](bool accepted) { (*once)(accepted); });
  });
}

}  // namespace tirvon::app
