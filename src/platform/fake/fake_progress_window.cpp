// Progress windows of the fake backend: every call becomes a line of the
// window's record, the window's ProgressModel says what it shows, and
// tests press its button through the platform.

#include <array>
#include <charconv>

#include "platform/fake/fake_platform.hpp"

namespace tirvon::platform::fake {

// Handle given to the caller, which turns each call into a line of the record plus a change to the
// model. It holds an index, not a pointer, because the platform's vectors may move their elements
// as they grow; entries are not removed, so the index stays good.
class FakeProgressWindow final : public ProgressWindow {
 public:
  FakeProgressWindow(FakePlatform& platform, std::size_t index) : platform_(platform), index_(index) {}
  ~FakeProgressWindow() override {
    platform_.record_progress(index_, "released", [](ProgressModel& model) { model.release(); });
  }

  void update(std::optional<double> fraction, const std::string& detail) override {
    std::string shown = "moving";
    if (fraction) {
      std::array<char, 32> text{};
      // to_chars ignores the locale and writes no terminator, so the returned end pointer bounds
      // the text: 0.5 becomes "0.500".
      const auto written =
          std::to_chars(text.data(), text.data() + text.size(), *fraction, std::chars_format::fixed, 3);
      shown.assign(text.data(), written.ptr);
    }
    platform_.record_progress(index_, "update " + shown + " " + detail,
                              [&](ProgressModel& model) { model.update(fraction, detail); });
  }

  void set_stage(ProgressStage stage, const std::string& text) override {
    const char* name = stage == ProgressStage::Working     ? "working"
                       : stage == ProgressStage::Finishing ? "finishing"
                                                           : "failed";
    platform_.record_progress(index_, std::string(name) + " " + text,
                              [&](ProgressModel& model) { model.set_stage(stage, text); });
  }

  void close() override {
    platform_.record_progress(index_, "close", [](ProgressModel& model) { model.close(); });
  }

 private:
  FakePlatform& platform_;
  std::size_t index_;
};

std::unique_ptr<ProgressWindow> FakePlatform::show_progress_impl(NativeWindow* owner, ProgressRequest request,
                                                                 ProgressCancel on_cancel) {
  std::lock_guard lock(mutex_);
  const std::string owner_title = owner ? static_cast<FakeNativeWindow*>(owner)->title : std::string();
  // The model and its record are added under one lock, which keeps both vectors the same length
  // and lets one index serve both.
  progress_models_.emplace_back(std::move(on_cancel));
  progress_.push_back(
      Progress{std::move(request), owner_title, {}, ProgressStage::Working, true, progress_models_.back().screen()});
  return std::make_unique<FakeProgressWindow>(*this, progress_.size() - 1);
}

// Adds the line, changes the model and refreshes the visible state under one lock, so
// progress_windows() cannot see a call without its effect. `apply` runs with the lock held and
// must not call back into methods that take it.
void FakePlatform::record_progress(std::size_t index, std::string call,
                                   const std::function<void(ProgressModel&)>& apply) {
  std::lock_guard lock(mutex_);
  Progress& window = progress_.at(index);
  window.calls.push_back(std::move(call));
  apply(progress_models_.at(index));
  show_progress_screen(index);
}

// Expects the caller to hold the mutex. `stage` and `open` are copies of the model's screen, and
// the simulate methods decide by them, so each change to a model needs this call.
void FakePlatform::show_progress_screen(std::size_t index) {
  Progress& window = progress_.at(index);
  window.shown = progress_models_.at(index).screen();
  window.stage = window.shown.stage;
  window.open = window.shown.open;
}

std::vector<FakePlatform::Progress> FakePlatform::progress_windows() const {
  std::lock_guard lock(mutex_);
  return progress_;
}

bool FakePlatform::simulate_progress_cancel(std::size_t index) {
  ProgressCancel cancel;
  {
    std::lock_guard lock(mutex_);
    if (index >= progress_.size() || progress_[index].stage != ProgressStage::Working) return false;
    cancel = progress_models_[index].dismiss();
    show_progress_screen(index);
  }
  // The window may have been dismissed even though no callback came back; only a callback that
  // really ran counts as a cancel.
  if (!cancel) return false;
  cancel();
  return true;
}

bool FakePlatform::simulate_progress_button(std::size_t index) {
  ProgressCancel cancel;
  {
    std::lock_guard lock(mutex_);
    if (index >= progress_.size() || !progress_[index].open) return false;
    cancel = progress_models_[index].dismiss();
    show_progress_screen(index);
  }
  // Called outside the lock, since the callback may update or close this very window, which goes
  // through record_progress. The result is true even without a callback, because the window was
  // open.
  if (cancel) cancel();
  return true;
}

}  // namespace tirvon::platform::fake
