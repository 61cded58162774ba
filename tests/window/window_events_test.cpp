#include <gtest/gtest.h>

#include <set>

#include "core/names.hpp"
#include "window/window_events.hpp"

namespace tirvon::window {
namespace {

namespace ev = platform::native_event;
using json = nlohmann::ordered_json;

TEST(WindowEvents, HaveDistinctNamesThatPassTheNameRule) {
  const platform::NativeWindowEvent events[] = {
      ev::CloseRequested{},  ev::Destroyed{},    ev::Resized{},           ev::Moved{},
      ev::Focused{true},     ev::Focused{false}, ev::ScaleChanged{1.0},   ev::ThemeChanged{platform::Theme::Dark},
      ev::FileDropHovered{}, ev::FileDropped{},  ev::FileDropCancelled{},
  };
  std::set<std::string_view> names;
  for (const auto& event : events) {
    const auto name = name_of(event);
    EXPECT_TRUE(core::is_valid_name(name)) << name;
    names.insert(name);
  }
  EXPECT_EQ(names.size(), std::size(events));
}

TEST(WindowEvents, CarryTheirPayloads) {
  EXPECT_EQ(payload_of(ev::Resized{{1200, 900}}), (json{{"width", 1200}, {"height", 900}}));
  EXPECT_EQ(payload_of(ev::Moved{{-8, 20}}), (json{{"x", -8}, {"y", 20}}));
  // The second argument is the window's size, which the native event does not carry itself; it
  // ends up beside the factor under "size".
  EXPECT_EQ(payload_of(ev::ScaleChanged{1.5}, {2880, 1620}),
            (json{{"scaleFactor", 1.5}, {"size", {{"width", 2880}, {"height", 1620}}}}));
  EXPECT_EQ(payload_of(ev::ThemeChanged{platform::Theme::Dark}), json("dark"));
  EXPECT_EQ(payload_of(ev::ThemeChanged{platform::Theme::Light}), json("light"));
  EXPECT_EQ(payload_of(ev::FileDropped{{"/tmp/a.txt", "/tmp/b c.pdf"}}), (json{"/tmp/a.txt", "/tmp/b c.pdf"}));
  // These events say everything by their name, so the payload is null and not an empty object.
  for (const platform::NativeWindowEvent& bare :
       {platform::NativeWindowEvent{ev::CloseRequested{}}, platform::NativeWindowEvent{ev::Destroyed{}},
        platform::NativeWindowEvent{ev::Focused{true}}, platform::NativeWindowEvent{ev::FileDropCancelled{}}}) {
    EXPECT_TRUE(payload_of(bare).is_null()) << name_of(bare);
  }
  // Sizes are unsigned and positions signed in the JSON too.
  EXPECT_TRUE(payload_of(ev::Resized{{1, 1}})["width"].is_number_unsigned());
  EXPECT_TRUE(payload_of(ev::Moved{{-1, 1}})["x"].is_number_integer());
}

}  // namespace
}  // namespace tirvon::window
