// The one running copy per profile folder, on real scratch folders with the
// real lock and local socket. Two claims in one process stand for two
// starts: the lock belongs to the open file, not to the process.

#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <fstream>
#include <future>
#include <mutex>
#include <string>
#include <vector>

#include "platform/posix/single_instance_posix.hpp"
#include "support/scratch_folder.hpp"

namespace tirvon::platform {
namespace {

using namespace std::chrono_literals;

// Long enough for any machine; a start that is answered never waits it out.
constexpr auto patience = 10s;

// What the running copy heard, on its listening thread.
struct Heard {
  std::mutex mutex;
  std::condition_variable changed;
  std::vector<std::string> tokens;
  bool takes_starts = true;  // false: the copy is starting or ending

  InstanceRequestHandler handler() {
    return [this](const InstanceHandOver& later) {
      std::lock_guard lock(mutex);
      tokens.push_back(later.activation_token);
      changed.notify_all();
      return takes_starts;
    };
  }
  void wait_for(std::size_t count) {
    std::unique_lock lock(mutex);
    changed.wait(lock, [&] { return tokens.size() >= count; });
  }
  std::vector<std::string> seen() {
    std::lock_guard lock(mutex);
    return tokens;
  }
};

TEST(SingleInstance, ALaterStartHandsOverWithItsTokenAndTheRunningCopyHearsItBeforeItEnds) {
  test_support::ScratchFolder scratch;
  const auto profile = scratch.path() / "data" / "com.erp-tirvonplus.app";
  Heard heard;
  auto first = claim_profile_folder(profile, {}, heard.handler(), patience);
  ASSERT_TRUE(first) << first.error().message;
  EXPECT_FALSE(first->handed_over);
  ASSERT_NE(first->hold, nullptr);
  // The folder was made, its owner's alone, before anything went into it.
  struct stat info {};
  ASSERT_EQ(::stat(profile.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 07777, 0700u);

  for (const std::string token : {"launcher-42_TIME123456", ""}) {
    SCOPED_TRACE(token);
    Heard unused;
    auto later = claim_profile_folder(profile, {token}, unused.handler(), patience);
    ASSERT_TRUE(later) << later.error().message;
    EXPECT_TRUE(later->handed_over);
    EXPECT_EQ(later->hold, nullptr);
    // Heard before the later start was told, so before it ended.
    ASSERT_FALSE(heard.seen().empty());
    EXPECT_EQ(heard.seen().back(), token);
  }
  EXPECT_EQ(heard.seen().size(), 2u);
}

TEST(SingleInstance, OnceTheRunningCopyLetsGoTheNextStartRunsAndAStaleSocketIsReplaced) {
  test_support::ScratchFolder scratch;
  const auto profile = scratch.path() / "profile";
  Heard heard;
  {
    auto first = claim_profile_folder(profile, {}, heard.handler(), patience);
    ASSERT_TRUE(first) << first.error().message;
    ASSERT_FALSE(first->handed_over);
  }
  // A copy that crashed leaves its socket file behind; the lock went with it.
  std::ofstream(profile / "instance.socket") << "left over";
  auto next = claim_profile_folder(profile, {}, heard.handler(), patience);
  ASSERT_TRUE(next) << next.error().message;
  EXPECT_FALSE(next->handed_over);
  ASSERT_NE(next->hold, nullptr);
  // And it takes later starts over itself.
  Heard unused;
  auto later = claim_profile_folder(profile, {"t"}, unused.handler(), patience);
  ASSERT_TRUE(later) << later.error().message;
  EXPECT_TRUE(later->handed_over);
  EXPECT_EQ(heard.seen(), std::vector<std::string>{"t"});
  EXPECT_TRUE(unused.seen().empty());
}

TEST(SingleInstance, ACopyThatDeclinesWhileItEndsMakesTheLaterStartWaitAndThenRunItself) {
  test_support::ScratchFolder scratch;
  const auto profile = scratch.path() / "profile";
  Heard ending;
  ending.takes_starts = false;
  auto first = claim_profile_folder(profile, {}, ending.handler(), patience);
  ASSERT_TRUE(first) << first.error().message;

  Heard heard_later;
  auto later = std::async(std::launch::async,
                          [&] { return claim_profile_folder(profile, {"t"}, heard_later.handler(), patience); });
  // Asked, the ending copy declined; once it is gone the later start holds.
  ending.wait_for(1);
  first->hold.reset();
  auto claim = later.get();
  ASSERT_TRUE(claim) << claim.error().message;
  EXPECT_FALSE(claim->handed_over);
  EXPECT_NE(claim->hold, nullptr);
  EXPECT_EQ(ending.seen().front(), "t");
}

TEST(SingleInstance, EachProfileFolderIsItsOwnCopyAndADeepFolderWorksAsWell) {
  test_support::ScratchFolder scratch;
  // Deeper than a socket path can name directly.
  auto deep = scratch.path();
  for (int i = 0; i < 8; ++i) deep /= "a-folder-name-of-twenty";
  ASSERT_GT((deep / "instance.socket").string().size(), sizeof(sockaddr_un{}.sun_path));
  Heard first_heard;
  Heard second_heard;
  auto first = claim_profile_folder(scratch.path() / "one", {}, first_heard.handler(), patience);
  auto second = claim_profile_folder(deep, {}, second_heard.handler(), patience);
  ASSERT_TRUE(first) << first.error().message;
  ASSERT_TRUE(second) << second.error().message;
  EXPECT_FALSE(first->handed_over);
  EXPECT_FALSE(second->handed_over);

  Heard unused;
  auto later = claim_profile_folder(deep, {"deep"}, unused.handler(), patience);
  ASSERT_TRUE(later) << later.error().message;
  EXPECT_TRUE(later->handed_over);
  EXPECT_EQ(second_heard.seen(), std::vector<std::string>{"deep"});
  EXPECT_TRUE(first_heard.seen().empty());
}

// Talks to the running copy's socket as another program might.
std::string send_raw(const std::filesystem::path& profile, const std::string& text) {
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const std::string path = (profile / "instance.socket").string();
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  EXPECT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0) << std::strerror(errno);
  EXPECT_EQ(::send(fd, text.data(), text.size(), MSG_NOSIGNAL), static_cast<ssize_t>(text.size()));
  ::shutdown(fd, SHUT_WR);
  std::string answer;
  char chunk[64];
  for (ssize_t got; (got = ::recv(fd, chunk, sizeof(chunk), 0)) > 0;)
    answer.append(chunk, static_cast<std::size_t>(got));
  ::close(fd);
  return answer;
}

TEST(SingleInstance, WhatIsNotAStartsRequestIsNotTakenAndABadTokenIsDropped) {
  test_support::ScratchFolder scratch;
  const auto profile = scratch.path() / "profile";
  Heard heard;
  auto first = claim_profile_folder(profile, {}, heard.handler(), patience);
  ASSERT_TRUE(first) << first.error().message;

  struct Case {
    const char* name;
    std::string sent;
    std::string answer;
  };
  const Case cases[] = {
      {"another request", "close everything\n", ""},
      {"no line end", "present x", ""},
      {"too long a line", "present " + std::string(5000, 'x') + "\n", ""},
      {"a token with a control character", "present a\x1b[2Jb\n", "taken\n"},
      {"a token with a space", "present a b\n", "taken\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(send_raw(profile, c.sent), c.answer);
  }
  // The bad tokens reached the running copy as no token at all.
  EXPECT_EQ(heard.seen(), (std::vector<std::string>{"", ""}));
  // And it still takes a start over.
  Heard unused;
  auto later = claim_profile_folder(profile, {"ok"}, unused.handler(), patience);
  ASSERT_TRUE(later) << later.error().message;
  EXPECT_TRUE(later->handed_over);
  EXPECT_EQ(heard.seen().back(), "ok");
}

TEST(SingleInstance, AHolderOfTheLockThatDoesNotListenFailsTheStartWithAClearError) {
  test_support::ScratchFolder scratch;
  const auto profile = scratch.path() / "profile";
  std::filesystem::create_directories(profile);
  // Another program holds the lock and never listens.
  const int lock = ::open((profile / "instance.lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  ASSERT_GE(lock, 0);
  ASSERT_EQ(::flock(lock, LOCK_EX | LOCK_NB), 0);
  Heard heard;
  auto claim = claim_profile_folder(profile, {}, heard.handler(), 300ms);
  ::close(lock);
  ASSERT_FALSE(claim);
  EXPECT_EQ(claim.error(), (InstanceClaimError{false, "A copy of ERP Tirvon+ runs over " + profile.string() +
                                                          " but does not listen for later starts"}));
}

TEST(SingleInstance, AProfileFolderThatCannotBeMadeIsAClearErrorThatLeavesTheStartUnguarded) {
  test_support::ScratchFolder scratch;
  std::ofstream(scratch.path() / "a-file") << "not a folder";
  Heard heard;
  auto claim = claim_profile_folder(scratch.path() / "a-file" / "profile", {}, heard.handler(), patience);
  ASSERT_FALSE(claim);
  // The start can only run as if it were alone.
  EXPECT_TRUE(claim.error().cannot_guard);
  EXPECT_NE(claim.error().message.find((scratch.path() / "a-file").string()), std::string::npos)
      << claim.error().message;
}

}  // namespace
}  // namespace tirvon::platform
