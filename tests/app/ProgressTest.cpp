// Progress and speed: the ring of samples, the rate, the progress line and the taskbar title.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "app/ProgressPacer.h"
#include "app/ProgressText.h"
#include "app/SpeedMeter.h"

namespace {

TProgressModel Bar(int32_t position, int32_t max) {
  TProgressModel bar;
  bar.SetMax(max);
  bar.SetPosition(position);
  return bar;
}

TEST(ProgressText, LineAndTitleByState) {
  struct Case {
    uint8_t state;
    int32_t position, max;
    int64_t speed;
    std::string label, title;
  };
  const Case cases[] = {
      {stBusy | stInstalling, 3145728, 6291456, 0, "Installing (3.00 MB of 6.00 MB)", "Installing..."},
      {stBusy | stDownloading, 1572864, 3145728, 250000, "Downloading at 244 KB/s (1.50 MB of 3.00 MB) ", "50%"},
      {stBusy | stDownloading, 1048576, 2097152, 512, "Downloading at 512 /s (1.00 MB of 2.00 MB) ", "50%"},
      {stBusy | stDownloading, 0, 2097152, 0, "Downloading at 0 /s (0.00  of 2.00 MB) ", "0%"},
      {stBusy | stDownloading, 0, 2097152, -2048, "Downloading at -2048 /s (0.00  of 2.00 MB) ", "0%"},
      {stBusy | stDownloading, 0, 0, 0, "Downloading at 0 /s (0.00  of 0.00 ) ", "0%"},
      {0, 5, 10, 99, "", "Orbalune Download Manager"},
  };
  for (const Case& c : cases) {
    TProgressTexts texts = ProgressTexts(c.state, Bar(c.position, c.max), c.speed);
    EXPECT_EQ(texts.Label, c.label);
    EXPECT_EQ(texts.Title, c.title);
    EXPECT_EQ(texts.Idle, c.state == 0);
  }
}

// Expected values are exact (position x 100 / max as a fraction, half to even). The first rows
// are ties that a quotient in double puts on the wrong side in one build or the other.
TEST(ProgressText, PercentIsExactAndRoundsHalfToEven) {
  const struct {
    int32_t position, max;
    const char* text;
  } cases[] = {
      {23, 40, "58%"},                   // 57.5; double gives 57.4999...
      {109, 200, "54%"},                 // 54.5; double gives 54.5000...1
      {1150000000, 2000000000, "58%"},   // 57.5 with large values; double gives 57.4999...
      {1, 8, "12%"},                     // 12.5 to the even 12
      {3, 8, "38%"},                     // 37.5 to the even 38
      {5, 8, "62%"},
      {1, 2, "50%"},
      {1, 40, "2%"},                     // 2.5
      {3, 40, "8%"},                     // 7.5
      {1, 200, "0%"},                    // 0.5 to the even 0
      {3, 200, "2%"},                    // 1.5
      {1, 3, "33%"},
      {2, 3, "67%"},
      {8, 8, "100%"},
      {0, 1, "0%"},
      {0, 0, "0%"},                      // no maximum: no division
      {5, 0, "0%"},
      {5, -8, "0%"},
      {INT32_MAX, INT32_MAX, "100%"},    // position x 100 needs more than 32 bits
      {INT32_MAX - 2, INT32_MAX, "100%"},
      {INT32_MAX / 2, INT32_MAX, "50%"},
      {1, INT32_MAX, "0%"},
  };
  for (const auto& c : cases) EXPECT_EQ(PercentText(c.position, c.max), c.text) << c.position << "/" << c.max;
}

// Every position of every maximum up to 400: the percentage P is the nearest to 100 x position /
// max, that is |100 x position - P x max| x 2 <= max, and on a tie (equality) P is even.
TEST(ProgressText, PercentIsTheNearestForEverySmallBar) {
  int32_t wrong = 0;
  for (int32_t max = 1; max <= 400; ++max) {
    for (int32_t position = 0; position <= max; ++position) {
      std::string text = PercentText(position, max);
      ASSERT_EQ(text.back(), '%');
      int64_t percent = std::stoll(text.substr(0, text.size() - 1));
      int64_t distance = std::llabs(int64_t{100} * position - percent * max) * 2;
      bool nearest = distance < max || (distance == max && percent % 2 == 0);
      if (!nearest && ++wrong <= 5) ADD_FAILURE() << position << "/" << max << " gives " << text;
    }
  }
  EXPECT_EQ(wrong, 0);
}

TEST(SpeedMeter, FirstSampleAfterTheReset) {
  TSpeedMeter meter;
  meter.Reset(5000);
  EXPECT_EQ(meter.Speed(), 0);
  meter.Sample(5100, 40000);
  EXPECT_EQ(meter.Speed(), 409600);  // 40,000 / 100 x 1024
}

TEST(SpeedMeter, RingDropsTheResetSampleAfter255Samples) {
  TSpeedMeter meter;
  meter.Reset(0);
  for (int i = 1; i <= 254; ++i) meter.Sample(static_cast<uint32_t>(i * 10), i * 1000);
  EXPECT_EQ(meter.Tail(), 0);
  EXPECT_EQ(meter.Head(), 255);
  meter.Sample(2550, 255000);
  EXPECT_EQ(meter.Tail(), 1);
  EXPECT_EQ(meter.Head(), 0);
  // 254 intervals of 10 ms and 1000 units each.
  EXPECT_EQ(meter.Speed(), 102400);
  meter.Sample(2560, 256000);
  EXPECT_EQ(meter.Tail(), 2);
  EXPECT_EQ(meter.Head(), 1);
}

TEST(SpeedMeter, RateAcrossTheClockWrap) {
  TSpeedMeter meter;
  meter.Reset(0xFFFFFFF0u);
  meter.Sample(0x10u, 32000);  // 32 ms later
  EXPECT_EQ(meter.Speed(), 1024000);
}

TEST(SpeedMeter, RateEdges) {
  const struct {
    int64_t deltaPosition;
    int32_t deltaTime;
    int64_t previous;
    int64_t rate;
  } cases[] = {
      {40000, 100, 0, 409600},
      {-2, 1, 0, -2048},           // the bar fell back
      {0, 0, 77, 77},              // no time between the samples: the rate stays
      {5, -3, 77, 77},
      {INT32_MAX, 1, 0, INT32_MAX},  // saturates instead of wrapping
      {-static_cast<int64_t>(INT32_MAX), 1, 0, INT32_MIN},
      {3, 2, 0, 1536},
      {1, 3, 0, 341},                // truncated toward zero
      {-1, 3, 0, -341},
  };
  for (const auto& c : cases)
    EXPECT_EQ(RateOf(c.deltaPosition, c.deltaTime, c.previous), c.rate) << c.deltaPosition << "/" << c.deltaTime;
}

// Each step offers a report (or, with take set, asks for the held one) at a time and says what
// comes out: whether it is applied now, and the held report that comes back.
TEST(ProgressPacer, AppliesAtMostOneReportPerIntervalAndKeepsTheNewestHeld) {
  struct Step {
    const char* what;
    bool reset, take;
    uint32_t now;
    int32_t value;
    bool applied;
    uint32_t heldAt;  // with take: the held report's time and value, when one comes back
    int32_t heldValue;
  };
  const uint32_t start = 0xFFFFFFB0u;  // 80 ms before the millisecond count wraps
  const Step steps[] = {
      {"the first report after the reset goes at once", true, false, start, 10, true, 0, 0},
      {"1 ms later it is held", false, false, start + 1, 20, false, 0, 0},
      {"a newer one replaces the held one", false, false, start + 39, 30, false, 0, 0},
      {"the timer takes the newest held report", false, true, start + 45, 0, true, start + 39, 30},
      {"nothing is held twice", false, true, start + 46, 0, false, 0, 0},
      {"the taken report counts as applied", false, false, start + 84, 40, false, 0, 0},
      {"40 ms after it, across the wrap, a report goes", false, false, start + 85, 50, true, 0, 0},
      {"an applied report drops the held one", false, true, start + 86, 0, false, 0, 0},
      {"held again", false, false, start + 100, 60, false, 0, 0},
      {"a reset drops it and opens the gate", true, false, start + 101, 0, true, 0, 0},
      {"after the reset's report the interval holds again", false, false, start + 102, 70, false, 0, 0},
      {"the clock going back is not a due report", false, false, start + 50, 80, false, 0, 0},
  };
  TProgressPacer pacer;
  for (const Step& s : steps) {
    SCOPED_TRACE(s.what);
    if (s.reset) pacer.Reset();
    if (s.take) {
      uint32_t at = 0;
      int32_t value = 0;
      EXPECT_EQ(pacer.TakeHeld(s.now, at, value), s.applied);
      EXPECT_EQ(at, s.heldAt);
      EXPECT_EQ(value, s.heldValue);
    } else {
      EXPECT_EQ(pacer.Offer(s.now, s.value), s.applied);
    }
  }
}

}  // namespace
