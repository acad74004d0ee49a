// Timer period: the recorded value, clamping to the device's range, and ending what was begun.
#include "util/TimerPeriod.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// A fake timer device recording the calls made to it.
struct FakeDevice {
  // One string per device call, in call order, so a test can compare the whole sequence, including
  // which value each End received.
  static inline std::vector<std::string> calls;
  static inline bool rangeReadable = true;
  static inline uint32_t minPeriod = 1, maxPeriod = 1000000;

  static bool GetRange(uint32_t& lo, uint32_t& hi) {
    if (!rangeReadable) return false;
    lo = minPeriod;
    hi = maxPeriod;
    return true;
  }
  static void Begin(uint32_t period) { calls.push_back("begin " + std::to_string(period)); }
  static void End(uint32_t period) { calls.push_back("end " + std::to_string(period)); }
  static TTimerPeriod::Api MakeApi() { return {&GetRange, &Begin, &End}; }
};

class TimerPeriodTest : public ::testing::Test {
protected:
  // The fake's state is static and outlives each test, so it is reset here; otherwise recorded
  // calls or a narrowed range would carry into the next test.
  void SetUp() override {
    FakeDevice::calls.clear();
    FakeDevice::rangeReadable = true;
    FakeDevice::minPeriod = 1;
    FakeDevice::maxPeriod = 1000000;
  }
  std::vector<std::string>& Calls() { return FakeDevice::calls; }
};

TEST_F(TimerPeriodTest, NoneWhenNothingIsBegun) {
  TTimerPeriod timer(FakeDevice::MakeApi());
  EXPECT_EQ(timer.Current(), -1);
  timer.Set(-1);
  EXPECT_TRUE(Calls().empty());
  EXPECT_EQ(timer.Current(), -1);
}

TEST_F(TimerPeriodTest, EndsThePreviousPeriodBeforeBeginningTheNext) {
  TTimerPeriod timer(FakeDevice::MakeApi());
  timer.Set(5);
  timer.Set(10);
  timer.Set(-1);
  // This second Set(-1) adds no call: nothing is begun, so there is nothing to end.
  timer.Set(-1);
  EXPECT_EQ(Calls(), (std::vector<std::string>{"begin 5", "end 5", "begin 10", "end 10"}));
  EXPECT_EQ(timer.Current(), -1);
}

// With the range 2..50, Set(0) begins 2 and Set(80) begins 50, and each End receives the clamped
// value, not the requested one.
TEST_F(TimerPeriodTest, ClampsToTheDeviceRangeAndEndsTheClampedValue) {
  FakeDevice::minPeriod = 2;
  FakeDevice::maxPeriod = 50;
  TTimerPeriod timer(FakeDevice::MakeApi());
  timer.Set(0);
  EXPECT_EQ(timer.Current(), 2);
  timer.Set(80);
  EXPECT_EQ(timer.Current(), 50);
  timer.Set(-1);
  EXPECT_EQ(Calls(), (std::vector<std::string>{"begin 2", "end 2", "begin 50", "end 50"}));
}

TEST_F(TimerPeriodTest, BeginsUnchangedWhenTheRangeCannotBeRead) {
  FakeDevice::rangeReadable = false;
  TTimerPeriod timer(FakeDevice::MakeApi());
  timer.Set(0);
  timer.Set(70000);
  // The check runs while timer is still in scope, so the last begin has no end yet; with no
  // readable range, 0 and 70000 pass through unclamped.
  EXPECT_EQ(Calls(), (std::vector<std::string>{"begin 0", "end 0", "begin 70000"}));
}

}  // namespace
