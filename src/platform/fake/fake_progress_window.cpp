// Progress windows of the fake backend: every call becomes a line of the
// window's record, and tests press Cancel through the platform.

#include <array>
#include <charconv>

#include "platform/fake/fake_platform.hpp"

namespace tirvon::platform::fake {

class FakeProgressWindow final : public ProgressWindow {
 public:
  FakeProgressWindow(FakePlatform& platform, std::size_t index) : platform_(platform), index_(index) {}
  ~FakeProgressWindow() override { platform_.record_progress(index_, "released", std::nullopt, false); }

  void update(std::optional<double> fraction, const std::string& detail) override {
    std::string shown = "moving";
    if (fraction) {
      std::array<char, 32> text{};
      const auto written =
          std::to_chars(text.data(), text.data() + text.size(), *fraction, std::chars_format::fixed, 3);
      shown.assign(text.data(), written.ptr);
    }
    platform_.record_progress(index_, "update " + shown + " " + detail, std::nullopt, false);
  }

  void set_stage(ProgressStage stage, const std::string& text) override {
    const char* name = stage == ProgressStage::Working     ? "working"
                       : stage == ProgressStage::Finishing ? "finishing"
                                                           : "failed";
    platform_.record_progress(index_, std::string(name) + " " + text, stage, false);
  }

  void close() override { platform_.record_progress(index_, "close", std::nullopt, true); }

 private:
  FakePlatform& platform_;
  std::size_t index_;
};

std::unique_ptr<ProgressWindow> FakePlatform::show_progress_impl(NativeWindow* owner, ProgressRequest request,
                                                                 ProgressCancel on_cancel) {
  std::lock_guard lock(mutex_);
  const std::string owner_title = owner ? static_cast<FakeNativeWindow*>(owner)->title : std::string();
  progress_.push_back(Progress{std::move(request), owner_title, {}, ProgressStage::Working, true});
  progress_cancels_.push_back(std::move(on_cancel));
  return std::make_unique<FakeProgressWindow>(*this, progress_.size() - 1);
}

void FakePlatform::record_progress(std::size_t index, std::string call, std::optional<ProgressStage> stage,
                                   bool closes) {
  std::lock_guard lock(mutex_);
  Progress& window = progress_.at(index);
  window.calls.push_back(std::move(call));
  if (stage) window.stage = *stage;
  if (closes) window.open = false;
  // As on the desktop: a failed window outlives its handle, any other goes.
  if (window.calls.back() == "released" && window.stage != ProgressStage::Failed) window.open = false;
}

std::vector<FakePlatform::Progress> FakePlatform::progress_windows() const {
  std::lock_guard lock(mutex_);
  return progress_;
}

bool FakePlatform::simulate_progress_cancel(std::size_t index) {
  ProgressCancel cancel;
  {
    std::lock_guard lock(mutex_);
    if (index >= progress_.size()) return false;
    const Progress& window = progress_[index];
    if (!window.open || window.stage != ProgressStage::Working || !progress_cancels_[index]) return false;
    cancel = std::move(progress_cancels_[index]);
    progress_cancels_[index] = nullptr;
  }
  cancel();
  return true;
}

}  // namespace tirvon::platform::fake
