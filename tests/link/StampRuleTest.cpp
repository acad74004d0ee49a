// The liveness rule: fresh, stale, cleared and the wrap of the millisecond count.
#include "link/StampRule.h"

#include <gtest/gtest.h>

namespace {

TEST(StampRule, FreshnessByDistanceEitherSideOfTheClock) {
  struct Case {
    uint32_t lastTime;
    uint32_t handle;
    uint32_t now;
    bool fresh;
  };
  const uint32_t now = 5000000;
  const Case cases[] = {
      {now, 0x1234, now, true},
      {now - 999, 0x1234, now, true},
      {now - 1000, 0x1234, now, false},
      {now + 500, 0x1234, now, true},
      {now + 999, 0x1234, now, true},
      {now + 1000, 0x1234, now, false},
      {now, 0, now, false},                          // no window
      {0xFFFFFFFFu, 0, now, false},                  // cleared
      {0xFFFFFFFFu, 0x1234, 0xFFFFFFFFu, false},     // "Last time" -1 is the closed marker
      {0, 0x1234, now, false},                       // far behind
      {now - 100000, 0x1234, now, false},            // stale
  };
  for (const Case& c : cases)
    EXPECT_EQ(IsStampFresh(static_cast<int32_t>(c.lastTime), c.handle, c.now), c.fresh)
        << "last " << c.lastTime << " handle " << c.handle << " now " << c.now;
}

TEST(StampRule, StaysTrueAfter24DaysAndAcrossTheWrap) {
  struct Case {
    uint32_t lastTime;
    uint32_t now;
    bool fresh;
  };
  const Case cases[] = {
      {0x80000005u, 0x80000100u, true},   // 24.8 days of uptime: negative as a signed number
      {0xFFFFFF00u, 0xFFFFFFF0u, true},   // just before the wrap
      {0xFFFFFF00u, 0x00000100u, true},   // written before the wrap, read after it: 512 ms
      {0x00000100u, 0xFFFFFF00u, true},   // written 512 ms ahead of a reader before the wrap
      {0xFFFFFC00u, 0x00000100u, false},  // 1280 ms across the wrap
      {0x00000000u, 0x00000200u, true},   // tick 0 is an ordinary tick
      {0x7FFFFF00u, 0x80000100u, true},   // across the sign change
      {0x00000000u, 0x80000000u, false},  // half the range away
  };
  for (const Case& c : cases)
    EXPECT_EQ(IsStampFresh(static_cast<int32_t>(c.lastTime), 0x1234, c.now), c.fresh)
        << "last " << c.lastTime << " now " << c.now;
}

TEST(StampRule, WrittenTickNeverEqualsTheClosedMarker) {
  EXPECT_EQ(StampTimeToWrite(0xFFFFFFFFu), 0xFFFFFFFEu);
  EXPECT_EQ(StampTimeToWrite(0), 0u);
  EXPECT_EQ(StampTimeToWrite(123456), 123456u);
  EXPECT_TRUE(IsStampFresh(static_cast<int32_t>(StampTimeToWrite(0xFFFFFFFFu)), 0x1234, 0xFFFFFFFFu));
}

}  // namespace
