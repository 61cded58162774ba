/*
 * Exercises the event loop of the fake platform through the result of run(): it holds the number
 * given to quit(), or the error given to raise_fatal(). Work is queued with post() or, from
 * another thread, through a poster taken from the loop. The closures capture test locals by
 * reference, so run() has to return before those locals are checked or go away.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "platform/fake/fake_platform.hpp"

namespace tirvon::platform {
namespace {

// Moves the loop out of the result, so the caller owns it. The tests declare the platform first,
// which means the loop is destroyed before it.
std::unique_ptr<EventLoop> make_loop(fake::FakePlatform& platform) {
  auto loop = platform.create_event_loop();
  EXPECT_TRUE(loop.has_value());
  return std::move(*loop);
}

TEST(EventLoop, RunsWorkFromOtherThreadsOnTheMainThreadInPostingOrder) {
  fake::FakePlatform platform;
  auto loop = make_loop(platform);
  const auto main_thread = std::this_thread::get_id();
  // Plain variables are enough here: the work touches them on the thread inside run(), and the
  // checks read them after it has returned.
  std::vector<int> order;
  bool all_on_main = true;

  std::thread poster([&, poster = loop->poster()] {
    for (int i = 0; i < 500; ++i) {
      poster.post([&, i] {
        order.push_back(i);
        all_on_main = all_on_main && std::this_thread::get_id() == main_thread;
      });
    }
    // Goes last, so run() can end only after the 500 tasks queued before it.
    poster.post([&] { loop->quit(7); });
  });
  const auto ended = loop->run();
  // A std::thread destroyed while joinable ends the program, so the join comes before an ASSERT
  // can leave the test.
  poster.join();

  ASSERT_TRUE(ended.has_value());
  EXPECT_EQ(*ended, 7);
  ASSERT_EQ(order.size(), 500u);
  for (int i = 0; i < 500; ++i) EXPECT_EQ(order[i], i);
  EXPECT_TRUE(all_on_main);
}

TEST(EventLoop, WorkPostedByWorkRunsAfterWhatWasAlreadyQueued) {
  fake::FakePlatform platform;
  auto loop = make_loop(platform);
  std::vector<std::string> order;
  loop->post([&] {
    order.push_back("a");
    // While "a" runs the queue already holds "b", so this task lands behind it.
    loop->post([&] {
      order.push_back("c");
      loop->quit(0);
    });
  });
  loop->post([&] { order.push_back("b"); });
  ASSERT_TRUE(loop->run().has_value());
  EXPECT_EQ(order, (std::vector<std::string>{"a", "b", "c"}));
}

TEST(EventLoop, TheStartCallbackRunsBeforeAnyPostedWork) {
  fake::FakePlatform platform;
  auto loop = make_loop(platform);
  std::vector<std::string> order;
  loop->post([&] {
    order.push_back("posted");
    loop->quit(0);
  });
  ASSERT_TRUE(loop->run([&] { order.push_back("start"); }).has_value());
  EXPECT_EQ(order, (std::vector<std::string>{"start", "posted"}));
}

TEST(EventLoop, TheFirstExitDecisionStandsAndLaterWorkDoesNotRun) {
  fake::FakePlatform platform;
  auto loop = make_loop(platform);
  bool ran_after_quit = false;
  loop->post([&] {
    loop->quit(3);
    // Still executes, since quit() does not interrupt the current task, but 3 is already recorded.
    loop->quit(4);
  });
  loop->post([&] { ran_after_quit = true; });
  const auto ended = loop->run();
  ASSERT_TRUE(ended.has_value());
  EXPECT_EQ(*ended, 3);
  EXPECT_FALSE(ran_after_quit);
}

TEST(EventLoop, AFatalErrorStopsTheLoopRightAfterTheCurrentWork) {
  fake::FakePlatform platform;
  auto loop = make_loop(platform);
  bool ran_after_fatal = false;
  loop->post([&] {
    loop->raise_fatal(FatalError{"first"});
    loop->raise_fatal(FatalError{"second"});
  });
  loop->post([&] { ran_after_fatal = true; });
  const auto ended = loop->run();
  ASSERT_FALSE(ended.has_value());
  EXPECT_EQ(ended.error().debug, "first");
  EXPECT_FALSE(ran_after_fatal);
}

TEST(EventLoop, PostingAfterTheLoopIsGoneIsRefusedSafely) {
  fake::FakePlatform platform;
  auto loop = make_loop(platform);
  // Taken while the loop lives and used after its end; post() then answers false instead of
  // reaching for it.
  const MainThreadPoster poster = loop->poster();
  loop.reset();
  bool ran = false;
  EXPECT_FALSE(poster.post([&] { ran = true; }));
  EXPECT_FALSE(ran);
}

TEST(EventLoop, AnEmptyTaskIsRefused) {
  fake::FakePlatform platform;
  auto loop = make_loop(platform);
  EXPECT_FALSE(loop->post(Task{}));
}

}  // namespace
}  // namespace tirvon::platform
