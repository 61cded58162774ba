// The progress window's model on its own: how often it redraws under a
// stream of chunks (with a clock the test moves), what the bar and the
// line under it say, and which window each outcome leaves behind.

#include "update/progress.hpp"

#include "core/texts.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace tirvon::update {
namespace {

using namespace std::chrono_literals;
using Time = std::chrono::steady_clock::time_point;

struct Drawn {
  Time at;
  std::optional<double> fraction;
  std::string text;
};

// What the model did to its window, with the test clock's time of each draw.
struct Record {
  std::vector<Drawn> updates;
  std::vector<std::string> calls;  // "update", "finishing <text>", "failed <text>", "close", "released"
};

class RecordingWindow final : public platform::ProgressWindow {
 public:
  RecordingWindow(Record& record, const Time& now) : record_(record), now_(now) {}
  ~RecordingWindow() override { record_.calls.emplace_back("released"); }
  void update(std::optional<double> fraction, const std::string& detail) override {
    record_.updates.push_back({now_, fraction, detail});
    record_.calls.emplace_back("update");
  }
  void set_stage(platform::ProgressStage stage, const std::string& text) override {
    record_.calls.push_back((stage == platform::ProgressStage::Failed ? "failed " : "finishing ") + text);
  }
  void close() override { record_.calls.emplace_back("close"); }

 private:
  Record& record_;
  const Time& now_;
};

struct Fixture {
  Record record;
  Time now{};
  std::unique_ptr<DownloadProgress> progress =
      std::make_unique<DownloadProgress>(std::make_unique<RecordingWindow>(record, now), [this] { return now; });
};

TEST(DownloadProgress, RedrawsAtMostTenTimesASecondYetShowsEveryPause) {
  struct Case {
    std::string name;
    std::chrono::milliseconds between_chunks;
    int chunks;
    std::size_t chunk_draws;
  };
  const std::vector<Case> cases = {
      {"a thousand chunks in one second", 1ms, 1000, 10},
      {"a thousand chunks at once", 0ms, 1000, 1},
      {"a chunk every quarter second", 250ms, 8, 8},
      {"a chunk every tenth of a second", 100ms, 30, 30},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Fixture f;
    const std::uint64_t total = 1000 * static_cast<std::uint64_t>(c.chunks);
    for (int i = 0; i < c.chunks; ++i) {
      f.progress->received(1000, total);
      f.now += c.between_chunks;
    }
    ASSERT_FALSE(f.record.updates.empty());
    // The first draw is the wait for the server; the chunks' draws follow.
    EXPECT_EQ(f.record.updates[0].text, "Waiting for the server");
    const std::vector<Drawn> chunk_draws(f.record.updates.begin() + 1, f.record.updates.end());
    EXPECT_EQ(chunk_draws.size(), c.chunk_draws);
    for (std::size_t i = 1; i < chunk_draws.size(); ++i) {
      EXPECT_GE(chunk_draws[i].at - chunk_draws[i - 1].at, progress_redraw_interval) << "draw " << i;
    }
    // The first chunk shows at once, and the bar only grows.
    ASSERT_FALSE(chunk_draws.empty());
    EXPECT_EQ(chunk_draws.front().at, Time{});
    for (std::size_t i = 1; i < chunk_draws.size(); ++i) {
      EXPECT_GT(*chunk_draws[i].fraction, *chunk_draws[i - 1].fraction);
    }
    EXPECT_EQ(f.progress->received_bytes(), total);
  }
}

TEST(DownloadProgress, TheBarAndItsLineFollowWhatTheServerAnnounced) {
  struct Case {
    std::uint64_t received;
    std::optional<std::uint64_t> total;
    std::optional<double> fraction;
    std::string detail;
  };
  const std::vector<Case> cases = {
      {0, std::nullopt, std::nullopt, "Waiting for the server"},
      {0, 2000, 0.0, "Downloaded 0 bytes of 2.0 kB"},
      {512, std::nullopt, std::nullopt, "Downloaded 512 bytes"},
      {1'500'000, 3'000'000, 0.5, "Downloaded 1.5 MB of 3.0 MB"},
      {5'000'000'000, std::nullopt, std::nullopt, "Downloaded 5.0 GB"},
      {10, 0, std::nullopt, "Downloaded 10 bytes of 0 bytes"},
      // The announced length is not enforced: a longer body fills the bar, no more.
      {4000, 1000, 1.0, "Downloaded 4.0 kB of 1.0 kB"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.detail);
    EXPECT_EQ(progress_fraction(c.received, c.total), c.fraction);
    EXPECT_EQ(progress_detail(c.received, c.total), c.detail);
  }
  // In Portuguese the sizes carry its decimal comma too.
  core::use_language(core::Language::PortugueseBrazil);
  EXPECT_EQ(progress_detail(1'500'000, 3'000'000), "1,5 MB de 3,0 MB baixados");
  EXPECT_EQ(progress_detail(2'500, std::nullopt), "2,5 kB baixados");
  core::use_language(core::Language::English);
}

TEST(DownloadProgress, WithoutALengthTheBarOnlyMoves) {
  Fixture f;
  for (int i = 0; i < 5; ++i) {
    f.progress->received(700, std::nullopt);
    f.now += 200ms;
  }
  ASSERT_EQ(f.record.updates.size(), 6u);
  for (const auto& drawn : f.record.updates) EXPECT_FALSE(drawn.fraction.has_value()) << drawn.text;
  EXPECT_EQ(f.record.updates.back().text, "Downloaded 3.5 kB");
}

TEST(DownloadProgress, EachOutcomeLeavesItsWindow) {
  struct Case {
    std::string name;
    std::function<void(DownloadProgress&)> outcome;
    std::vector<std::string> calls_after_download;
  };
  const std::string verifying = verifying_text();
  const std::vector<Case> cases = {
      {"installer started",
       [](DownloadProgress& p) { p.verifying_and_starting(); },
       {"finishing " + verifying, "close", "released"}},
      {"failed after the download",
       [](DownloadProgress& p) {
         p.verifying_and_starting();
         p.failed("Verify signature error: The signature verification failed");
       },
       // Left open for the user to read: released, never closed.
       {"finishing " + verifying, "failed Verify signature error: The signature verification failed", "released"}},
      {"failed during the download",
       [](DownloadProgress& p) { p.failed("Network error: x"); },
       {"failed Network error: x", "released"}},
      {"cancelled", [](DownloadProgress& p) { p.cancelled(); }, {"close", "released"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Fixture f;
    f.progress->received(10, 20);
    f.record.calls.clear();
    c.outcome(*f.progress);
    // Chunks after the download has ended draw nothing.
    f.now += 1s;
    f.progress->received(10, 20);
    f.progress.reset();
    EXPECT_EQ(f.record.calls, c.calls_after_download);
  }
}

TEST(DownloadProgress, WithoutAWindowItStillCounts) {
  DownloadProgress progress(nullptr);
  progress.received(5, 10);
  progress.received(5, 10);
  progress.verifying_and_starting();
  EXPECT_EQ(progress.received_bytes(), 10u);
  EXPECT_EQ(progress.phase(), DownloadPhase::VerifyingAndStarting);
}

}  // namespace
}  // namespace tirvon::update
