// Library-wide values: stylus values, cursor clip rectangle and desktop bounds over monitors.
#include "controls/InterfaceState.h"

#include <gtest/gtest.h>

namespace {

// Each case sets the option and then checks all three globals together; the third case repeats the
// first to show that the on values come back after a switch to off.
TEST(InterfaceState, StylusValuesFollowTheOption) {
  struct Case {
    bool stylus;
    int32_t value1, value2;
  };
  const Case cases[] = {{true, -1, 79}, {false, 1, 59}, {true, -1, 79}};
  for (const Case& c : cases) {
    SetStylus(c.stylus);
    EXPECT_EQ(UseStylus, c.stylus);
    EXPECT_EQ(StylusValue1, c.value1);
    EXPECT_EQ(StylusValue2, c.value2);
  }
  // Puts the option back to off, because these globals are shared by the whole test program and
  // later tests expect the off values.
  SetStylus(false);
}

// Each edge moves 32 inward: left and top gain 32, and right and bottom lose 32, so 1920 becomes
// 1888 and 1080 becomes 1048.
TEST(InterfaceState, ClipRectangleShrinksBy32) {
  struct Case {
    TQuickRect clip, shrunk;
  };
  const Case cases[] = {
      {{0, 0, 1920, 1080}, {32, 32, 1888, 1048}},
      {{-1280, 0, 1920, 1080}, {-1248, 32, 1888, 1048}},
      {{0, 0, 40, 40}, {32, 32, 8, 8}},  // smaller than 64: the edges cross, as computed
  };
  for (const Case& c : cases) EXPECT_EQ(ShrunkClipRect(c.clip), c.shrunk);
}

// The expected bounds are the union of the rectangle (0, 0, width, height) with every monitor,
// then left +32, right -32, top -16 and bottom -16; for example, (0, -200, 3200, 1240) becomes
// (32, -216, 3168, 1224).
TEST(InterfaceState, DesktopBoundsOverMonitors) {
  struct Case {
    const char* name;
    int32_t width, height;
    std::vector<TQuickRect> monitors;
    TQuickRect bounds;
  };
  const Case cases[] = {
      {"one monitor", 1920, 1080, {{0, 0, 1920, 1080}}, {32, -16, 1888, 1064}},
      {"no monitor listed", 1920, 1080, {}, {32, -16, 1888, 1064}},
      {"second on the left", 1920, 1080, {{0, 0, 1920, 1080}, {-1280, 0, 0, 1024}}, {-1248, -16, 1888, 1064}},
      {"second on the right, taller", 1920, 1080, {{0, 0, 1920, 1080}, {1920, -200, 3200, 1240}},
       {32, -216, 3168, 1224}},
      {"three monitors around", 1280, 1024,
       {{0, 0, 1280, 1024}, {-1024, -768, 0, 0}, {1280, 1024, 2560, 2048}},
       {-992, -784, 2528, 2032}},
      {"monitor inside the primary", 1920, 1080, {{100, 100, 200, 200}}, {32, -16, 1888, 1064}},
  };
  for (const Case& c : cases) EXPECT_EQ(DesktopBoundsOf(c.width, c.height, c.monitors), c.bounds) << c.name;
}

}  // namespace
