// Library timer: ticks through the hidden window on this thread, coalescing, the flush on stop,
// restarts, refusals, the tick window's class, and the shared timer interval.
#include "controls/QuickTimer.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "base/Exception.h"
#include "controls/SharedTimer.h"

namespace {

// Counts the WM_QUIT messages met while pumping, with the code taken from wParam, so a test can
// check that a quit was posted again exactly once.
struct PumpResult {
  int quitCount = 0;
  int quitCode = 0;
};

// Handles this thread's messages until Done() holds or the time is up; false on time-out.
template <typename F>
bool PumpUntil(F done, DWORD timeoutMs, PumpResult* result = nullptr) {
  // GetTickCount arithmetic is unsigned, so the elapsed time stays right even across a wrap of the
  // counter.
  DWORD start = GetTickCount();
  for (;;) {
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
      // WM_QUIT is recorded and dispatched like any other message; the loop does not stop for it,
      // so the messages behind it are still handled.
      if (msg.message == WM_QUIT && result) {
        ++result->quitCount;
        result->quitCode = static_cast<int>(msg.wParam);
      }
      DispatchMessageA(&msg);
      // The condition is checked after each message, so pumping stops as soon as it holds, without
      // emptying the queue.
      if (done()) return true;
    }
    if (done()) return true;
    if (GetTickCount() - start >= timeoutMs) return false;
    // Waits up to 5 ms for new input instead of spinning between checks.
    MsgWaitForMultipleObjects(0, nullptr, FALSE, 5, QS_ALLINPUT);
  }
}

// Handles every message waiting now.
PumpResult Drain() {
  PumpResult result;
  // With a zero time-out, the loop handles the queue once and then returns at the first time
  // check.
  PumpUntil([] { return false; }, 0, &result);
  return result;
}

// Calls a tick callback N times from another thread, as the system timer's thread would.
void TickFromOtherThread(TQuickTimer& timer, bool coalescing, int n) {
  // The join makes sure every tick call has finished, and its message is posted, before the caller
  // drains the queue.
  std::thread worker([&] {
    for (int i = 0; i < n; ++i) {
      if (coalescing) TQuickTimer::CoalescingTick(timer);
      else TQuickTimer::PlainTick(timer);
    }
  });
  worker.join();
}

// Posts a tick carrying the timer's serial straight to the tick window, as a real tick would,
// whether or not the timer is running.
void PostTick(const TQuickTimer& timer) { PostMessageA(TickWindowHandle(), WM_TIMERTICK, timer.Serial(), 0); }

class QuickTimerTest : public testing::Test {
protected:
  // Draining before and after each test keeps messages left by another test from reaching this
  // one.
  void SetUp() override { Drain(); }
  void TearDown() override { Drain(); }
};

TEST_F(QuickTimerTest, RealTicksArriveOnThisThreadThroughTheTickWindow) {
  for (bool coalesce : {true, false}) {
    TQuickTimer timer;
    timer.SetCoalesce(coalesce);
    timer.SetInterval(5);
    std::vector<DWORD> threads;
    timer.SetOnTimer([&](TQuickTimer* sender) {
      EXPECT_EQ(sender, &timer);
      threads.push_back(GetCurrentThreadId());
    });
    ASSERT_TRUE(timer.Start()) << coalesce;
    EXPECT_NE(timer.TimerId(), 0u);
    HWND window = TickWindowHandle();
    ASSERT_NE(window, nullptr);
    char className[64] = {};
    GetClassNameA(window, className, sizeof(className));
    // The tick window must be hidden, of this class and owned by this thread, so that ticks from
    // the system timer's thread are dispatched here.
    EXPECT_STREQ(className, "TTimerWindow");
    EXPECT_FALSE(IsWindowVisible(window));
    EXPECT_EQ(GetWindowThreadProcessId(window, nullptr), GetCurrentThreadId());

    ASSERT_TRUE(PumpUntil([&] { return threads.size() >= 3; }, 10000)) << "no ticks, coalesce " << coalesce;
    for (DWORD id : threads) EXPECT_EQ(id, GetCurrentThreadId());

    timer.Stop();
    EXPECT_EQ(timer.TimerId(), 0u);
    EXPECT_FALSE(timer.Pending());
    size_t delivered = threads.size();
    // Pumps for 60 ms after Stop, so that any tick arriving late would be seen.
    PumpUntil([] { return false; }, 60);
    EXPECT_EQ(threads.size(), delivered) << "a tick arrived after Stop, coalesce " << coalesce;
  }
}

// In coalescing mode, the first tick posts a message and the next two only raise Skipped to 2; the
// next delivered tick reports those 2 as LastSkipped and resets Skipped to 0.
TEST_F(QuickTimerTest, CoalescedTicksReportTheMergedCount) {
  TQuickTimer timer;
  timer.SetCoalesce(true);
  timer.SetInterval(60000);  // no tick of its own during the test
  std::vector<uint32_t> lastSkipped;
  std::vector<bool> pendingDuringEvent;
  timer.SetOnTimer([&](TQuickTimer* sender) {
    lastSkipped.push_back(sender->LastSkipped());
    pendingDuringEvent.push_back(sender->Pending());
  });
  ASSERT_TRUE(timer.Start());

  TickFromOtherThread(timer, true, 3);  // one tick posted, two merged into the next
  EXPECT_TRUE(timer.Pending());
  EXPECT_EQ(timer.Skipped(), 2u);
  Drain();
  ASSERT_EQ(lastSkipped.size(), 1u) << "only one tick message may wait";
  EXPECT_EQ(lastSkipped[0], 0u);
  EXPECT_FALSE(timer.Pending());

  TickFromOtherThread(timer, true, 1);
  Drain();
  ASSERT_EQ(lastSkipped.size(), 2u);
  EXPECT_EQ(lastSkipped[1], 2u);
  EXPECT_EQ(timer.Skipped(), 0u);
  EXPECT_EQ(pendingDuringEvent, (std::vector<bool>{true, true}));
}

TEST_F(QuickTimerTest, PlainTicksAreAllDelivered) {
  TQuickTimer timer;
  timer.SetCoalesce(false);
  timer.SetInterval(60000);
  int calls = 0;
  timer.SetOnTimer([&](TQuickTimer*) { ++calls; });
  ASSERT_TRUE(timer.Start());
  TickFromOtherThread(timer, false, 3);
  Drain();
  EXPECT_EQ(calls, 3);
}

// At a 2 ms interval with a 30 ms event, the ticks during the event must be merged, and no second
// tick message may wait in the queue while one is being handled.
TEST_F(QuickTimerTest, SlowEventNeverLetsTicksPileUp) {
  TQuickTimer timer;
  timer.SetCoalesce(true);
  timer.SetInterval(2);
  int calls = 0;
  uint32_t merged = 0;
  int waitingDuringEvent = 0;
  timer.SetOnTimer([&](TQuickTimer* sender) {
    ++calls;
    merged += sender->LastSkipped();
    Sleep(30);
    MSG msg;
    if (PeekMessageA(&msg, TickWindowHandle(), WM_TIMERTICK, WM_TIMERTICK, PM_NOREMOVE)) ++waitingDuringEvent;
  });
  ASSERT_TRUE(timer.Start());
  ASSERT_TRUE(PumpUntil([&] { return calls >= 4; }, 10000));
  timer.Stop();
  EXPECT_EQ(waitingDuringEvent, 0) << "a second tick was queued while one was being handled";
  EXPECT_GT(merged, 0u) << "ticks during a 30 ms event at 2 ms are merged";
}

// Queued as a, c, b, c; stopping c removes both of c's ticks and posts the other two again, so
// they arrive as B and then A.
TEST_F(QuickTimerTest, StopRemovesOwnTicksAndPutsOthersBackInReverse) {
  TQuickTimer a, b, c;
  std::vector<std::string> order;
  a.SetOnTimer([&](TQuickTimer*) { order.push_back("A"); });
  b.SetOnTimer([&](TQuickTimer*) { order.push_back("B"); });
  c.SetOnTimer([&](TQuickTimer*) { order.push_back("C"); });
  c.SetInterval(60000);
  ASSERT_TRUE(c.Start());
  PostTick(a);
  PostTick(c);
  PostTick(b);
  PostTick(c);
  c.Stop();
  Drain();
  EXPECT_EQ(order, (std::vector<std::string>{"B", "A"}));
}

// Stop's flush meets the quit that PostQuitMessage left and posts it again with code 7, so exactly
// one quit is handled; c's tick is dropped and a's is kept.
TEST_F(QuickTimerTest, QuitMetWhileFlushingIsPostedAgainWithItsCode) {
  TQuickTimer a, c;
  std::vector<std::string> order;
  a.SetOnTimer([&](TQuickTimer*) { order.push_back("A"); });
  c.SetOnTimer([&](TQuickTimer*) { order.push_back("C"); });
  c.SetInterval(60000);
  for (bool ticksWaiting : {true, false}) {
    order.clear();
    ASSERT_TRUE(c.Start());
    if (ticksWaiting) {
      PostTick(c);
      PostTick(a);
    }
    PostQuitMessage(7);
    c.Stop();
    PumpResult result = Drain();
    EXPECT_EQ(result.quitCount, 1) << ticksWaiting;
    EXPECT_EQ(result.quitCode, 7) << ticksWaiting;
    EXPECT_EQ(order, ticksWaiting ? std::vector<std::string>{"A"} : std::vector<std::string>{}) << ticksWaiting;
  }
}

// An interval of 0 makes Start fail, and Stop on a timer that never ran leaves the queue alone, so
// the posted tick still reaches the event once.
TEST_F(QuickTimerTest, RefusedTimerStaysStoppedAndStopDoesNothing) {
  TQuickTimer timer;
  int calls = 0;
  timer.SetOnTimer([&](TQuickTimer*) { ++calls; });
  timer.SetInterval(0);  // the system timer takes 1 to 65535 ms
  EXPECT_FALSE(timer.Start());
  EXPECT_EQ(timer.TimerId(), 0u);
  ASSERT_NE(TickWindowHandle(), nullptr);
  PostTick(timer);
  timer.Stop();  // nothing runs, so nothing is flushed
  Drain();
  EXPECT_EQ(calls, 1);
}

// Setting the same interval keeps the timer and its queued tick; a new interval stops the timer,
// dropping its tick, and restarts it because it is enabled; a disabled timer only stores the
// interval.
TEST_F(QuickTimerTest, SetIntervalRestartsOnlyOnChange) {
  TQuickTimer timer;
  int calls = 0;
  timer.SetOnTimer([&](TQuickTimer*) { ++calls; });
  timer.SetInterval(60000);
  timer.SetEnabled(true);
  ASSERT_NE(timer.TimerId(), 0u);
  UINT id = timer.TimerId();

  PostTick(timer);
  timer.SetInterval(60000);
  EXPECT_EQ(timer.TimerId(), id);
  Drain();
  EXPECT_EQ(calls, 1) << "the same interval must not stop the timer";

  PostTick(timer);
  timer.SetInterval(50000);
  EXPECT_EQ(timer.Interval(), 50000u);
  EXPECT_NE(timer.TimerId(), 0u);
  Drain();
  EXPECT_EQ(calls, 1) << "a new interval stops the timer, flushing its tick";

  timer.SetEnabled(false);
  EXPECT_EQ(timer.TimerId(), 0u);
  timer.SetInterval(40000);
  EXPECT_EQ(timer.TimerId(), 0u) << "a disabled timer is not restarted";
  EXPECT_EQ(timer.Interval(), 40000u);
}

// In design mode, Start reports success but creates no system timer.
TEST_F(QuickTimerTest, DesignModeStartsNothing) {
  TQuickTimer timer;
  timer.SetDesigning(true);
  timer.SetInterval(5);
  EXPECT_TRUE(timer.Start());
  EXPECT_EQ(timer.TimerId(), 0u);
}

// The tick window drops ticks whose serial belongs to no living timer, both an unknown serial and
// that of a timer already destroyed.
TEST_F(QuickTimerTest, TicksOfUnknownOrDestroyedTimersAreIgnored) {
  ASSERT_NE(CreateTickWindow(), nullptr);
  int calls = 0;
  uint32_t serial;
  {
    TQuickTimer gone;
    gone.SetOnTimer([&](TQuickTimer*) { ++calls; });
    serial = gone.Serial();
    PostTick(gone);  // never started: its destruction flushes nothing
  }
  PostMessageA(TickWindowHandle(), WM_TIMERTICK, 0xDEADBEEF, 0);
  PostMessageA(TickWindowHandle(), WM_TIMERTICK, serial, 0);
  Drain();
  EXPECT_EQ(calls, 0);
}

// The event may destroy the timer that called it; the tick handling must not touch the timer after
// the event returns.
TEST_F(QuickTimerTest, EventMayDestroyItsOwnTimer) {
  auto timer = std::make_unique<TQuickTimer>();
  timer->SetInterval(60000);
  int calls = 0;
  timer->SetOnTimer([&](TQuickTimer*) {
    ++calls;
    timer.reset();
  });
  ASSERT_TRUE(timer->Start());
  TickFromOtherThread(*timer, true, 1);
  Drain();
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(timer, nullptr);
}

// Collects every message passed to the error reporter, so the test can compare the whole list.
std::vector<std::string> Reported;
void Record(const std::string& message) { Reported.push_back(message); }

// An exception thrown from the event goes to the reporter with its message; Pending is cleared, so
// the following tick is still delivered.
TEST_F(QuickTimerTest, ErrorInTheEventIsReportedAndTheTimerGoesOn) {
  TTimerErrorReporter previous = SetTimerErrorReporter(Record);
  Reported.clear();
  TQuickTimer timer;
  timer.SetInterval(60000);
  int calls = 0;
  timer.SetOnTimer([&](TQuickTimer*) {
    if (++calls == 1) throw Exception("tick failed");
  });
  ASSERT_TRUE(timer.Start());
  TickFromOtherThread(timer, true, 1);
  Drain();
  EXPECT_EQ(Reported, (std::vector<std::string>{"tick failed"}));
  EXPECT_FALSE(timer.Pending());
  TickFromOtherThread(timer, true, 1);
  Drain();
  EXPECT_EQ(calls, 2);
  SetTimerErrorReporter(previous);
}

// A class with the tick window's name but the default procedure is registered beforehand; Start
// must replace it so that ticks reach the library's own procedure.
TEST_F(QuickTimerTest, ForeignTickWindowClassIsReplaced) {
  DestroyTickWindow();
  ASSERT_EQ(TickWindowHandle(), nullptr);
  HINSTANCE instance = GetModuleHandleA(nullptr);
  UnregisterClassA(kTickWindowClass, instance);
  WNDCLASSA foreign{};
  foreign.lpfnWndProc = DefWindowProcA;
  foreign.hInstance = instance;
  foreign.lpszClassName = kTickWindowClass;
  ASSERT_NE(RegisterClassA(&foreign), 0);
  WNDCLASSA before{};
  ASSERT_TRUE(GetClassInfoA(instance, kTickWindowClass, &before));

  TQuickTimer timer;
  timer.SetInterval(60000);
  int calls = 0;
  timer.SetOnTimer([&](TQuickTimer*) { ++calls; });
  ASSERT_TRUE(timer.Start());
  WNDCLASSA after{};
  ASSERT_TRUE(GetClassInfoA(instance, kTickWindowClass, &after));
  EXPECT_NE(after.lpfnWndProc, before.lpfnWndProc);
  PostTick(timer);
  Drain();
  EXPECT_EQ(calls, 1) << "ticks must reach the library's own window procedure";
}

// Start creates the tick window again when it has been destroyed.
TEST_F(QuickTimerTest, DestroyedTickWindowIsMadeAgain) {
  ASSERT_NE(CreateTickWindow(), nullptr);
  HWND old = TickWindowHandle();
  DestroyTickWindow();
  EXPECT_EQ(TickWindowHandle(), nullptr);
  EXPECT_FALSE(IsWindow(old));
  TQuickTimer timer;
  timer.SetInterval(60000);
  ASSERT_TRUE(timer.Start());
  EXPECT_NE(TickWindowHandle(), nullptr);
}

// SetSharedTimerInterval always stores the value; it creates no SharedTimer when there is none,
// and it changes the interval of a running one, which keeps running; the value 24 is put back at
// the end.
TEST_F(QuickTimerTest, SharedTimerInterval) {
  ASSERT_EQ(SharedTimer, nullptr);
  SetSharedTimerInterval(24);
  EXPECT_EQ(SharedTimerInterval, 24);
  EXPECT_EQ(SharedTimer, nullptr);

  SharedTimer = std::make_unique<TQuickTimer>();
  SharedTimer->SetInterval(60000);
  SharedTimer->SetEnabled(true);
  ASSERT_NE(SharedTimer->TimerId(), 0u);
  SetSharedTimerInterval(50000);
  EXPECT_EQ(SharedTimerInterval, 50000);
  EXPECT_EQ(SharedTimer->Interval(), 50000u);
  EXPECT_NE(SharedTimer->TimerId(), 0u);
  SharedTimer.reset();
  SetSharedTimerInterval(24);
}

}  // namespace
