// Work posted for later learns whether the object that posted it is still
// there, and a copy of an object is a different object.

#include "core/liveness.hpp"

#include <gtest/gtest.h>

#include <optional>

namespace tirvon::core {
namespace {

TEST(Liveness, AWatchSeesItsObjectGoAndACopyLivesOnItsOwn) {
  std::optional<Liveness> original(std::in_place);
  const auto watch = original->watch();
  std::optional<Liveness> copy(*original);
  const auto copy_watch = copy->watch();
  EXPECT_TRUE(watch.alive());

  original.reset();
  EXPECT_FALSE(watch.alive());
  EXPECT_TRUE(copy_watch.alive());

  Liveness assigned;
  const auto assigned_watch = assigned.watch();
  assigned = *copy;  // takes the copy's state, not its mark
  copy.reset();
  EXPECT_FALSE(copy_watch.alive());
  EXPECT_TRUE(assigned_watch.alive());
}

}  // namespace
}  // namespace tirvon::core
