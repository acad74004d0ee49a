// Form timers under load: a queue that never empties holds WM_TIMER back, so the loops tick an
// overdue timer themselves, but never inside the handling of another message.
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "UiTestSupport.h"
#include "ui/Form.h"

namespace {

constexpr UINT kFloodMessage = WM_USER + 21;
constexpr UINT kCallOutMessage = WM_USER + 22;
constexpr UINT kCallBackMessage = WM_USER + 23;
constexpr UINT kInterval = 40;
// A flood far longer than a few intervals: without the loops' own ticks the timer does not run
// once in it.
constexpr DWORD kFloodMs = 1500;
// The granularity of GetTickCount on Windows.
constexpr DWORD kClockSlack = 16;

// Each flood message it handles posts the next one until the flood's time is up, so the
// thread's queue is never empty meanwhile.
class TFloodedForm : public TForm {
public:
  explicit TFloodedForm(TApplication& app) : TForm(app) {}
  ~TFloodedForm() override { DestroyHandle(); }

  void StartFlood(DWORD milliseconds = kFloodMs) {
    floodStart_ = GetTickCount();
    floodMs_ = milliseconds;
    flooding = true;
    PostMessageA(Handle(), kFloodMessage, 0, 0);
  }
  bool flooding = false;
  int handled = 0;
  std::function<void()> OnFloodEnd;
  // Set while a kCallOutMessage is being handled.
  bool inCallOut = false;
  HWND callOutTo = nullptr;

protected:
  LRESULT HandleMessage(UINT msg, WPARAM wParam, LPARAM lParam) override {
    if (msg == kFloodMessage) {
      ++handled;
      if (GetTickCount() - floodStart_ < floodMs_)
        PostMessageA(Handle(), kFloodMessage, 0, 0);
      else if (flooding) {
        flooding = false;
        if (OnFloodEnd) OnFloodEnd();
      }
      return 0;
    }
    if (msg == kCallOutMessage) {
      // A synchronous send to another thread, which calls back while it waits.
      inCallOut = true;
      DWORD_PTR answer = 0;
      SendMessageTimeoutA(callOutTo, kCallOutMessage, reinterpret_cast<WPARAM>(Handle()), 0, SMTO_NORMAL, 10000,
                          &answer);
      inCallOut = false;
      return 0;
    }
    if (msg == kCallBackMessage) return 0;
    return TForm::HandleMessage(msg, wParam, lParam);
  }

private:
  DWORD floodStart_ = 0;
  DWORD floodMs_ = kFloodMs;
};

// The times of a timer's ticks, and the time its first interval began (taken before the timer
// starts). A timer never ticks before it is due: its n-th tick comes n intervals after the start
// or later, however late the ticks before it came. Load only delays ticks, so this holds on a
// busy machine too.
struct TTickTimes {
  DWORD start = GetTickCount();
  std::vector<DWORD> times;
  void Note() { times.push_back(GetTickCount()); }
  // The first tick that came before it was due, as text; empty when there is none.
  std::string EarlyTick(DWORD interval) const {
    for (size_t i = 0; i < times.size(); ++i) {
      const DWORD after = times[i] - start, due = static_cast<DWORD>(i + 1) * interval;
      if (after + kClockSlack < due)
        return "tick " + std::to_string(i + 1) + " of " + std::to_string(times.size()) + " came " +
               std::to_string(after) + " ms after the start, due after " + std::to_string(due) + " ms";
    }
    return {};
  }
};

TEST(TimerLoad, AFloodedLoopStillTicksEnabledTimersOnly) {
  TApplication& app = TestApp();
  TFloodedForm form(app);
  form.CreateHandle("flood", 100, 100);
  TTimer enabled, disabled;
  int enabledTicks = 0, disabledTicks = 0;
  TTickTimes times;
  enabled.OnTimer = [&] {
    enabledTicks += form.flooding ? 1 : 0;
    times.Note();
  };
  disabled.OnTimer = [&] { ++disabledTicks; };
  enabled.Create(form, 1);
  disabled.Create(form, 2);
  enabled.SetInterval(kInterval);
  disabled.SetInterval(kInterval);
  enabled.SetEnabled(true);

  form.StartFlood();
  PumpWhile(app, [&] { return form.flooding; });
  EXPECT_FALSE(form.flooding);
  EXPECT_GT(form.handled, 100);
  // About kFloodMs / kInterval ticks; any at all shows that the flood did not hold them back.
  EXPECT_GE(enabledTicks, 3) << "ticks during a flood of " << form.handled << " messages";
  // But no more often than the interval allows.
  EXPECT_EQ(times.EarlyTick(kInterval), "");
  EXPECT_EQ(disabledTicks, 0);
}

TEST(TimerLoad, TheIntervalHoldsUnderAFloodThatComesAndGoes) {
  TApplication& app = TestApp();
  TFloodedForm form(app);
  form.CreateHandle("waves", 100, 100);
  TTimer timer;
  TTickTimes times;
  StartTimer(timer, form, kInterval, [&] { times.Note(); });
  // Floods of a few intervals with quiet spells between them: the loops tick in the floods,
  // WM_TIMER in the spells, and an overdue tick leaves no WM_TIMER behind for the spell.
  constexpr int kWaves = 4;
  for (int wave = 0; wave < kWaves; ++wave) {
    form.StartFlood(kInterval * 7 / 2);
    PumpWhile(app, [&] { return form.flooding; });
    const DWORD quiet = GetTickCount();
    PumpWhile(app, [&] { return GetTickCount() - quiet < kInterval * 5 / 2; });
  }
  // Each wave and spell lasts several intervals: the timer kept ticking through them.
  EXPECT_GE(times.times.size(), static_cast<size_t>(kWaves));
  EXPECT_EQ(times.EarlyTick(kInterval), "");
}

TEST(TimerLoad, NoStaleTimerMessageFollowsAnOverdueTick) {
  TApplication& app = TestApp();
  TFloodedForm form(app);
  form.CreateHandle("stale", 100, 100);
  constexpr UINT kLongInterval = 100;
  TTimer timer;
  TTickTimes times;
  StartTimer(timer, form, kLongInterval, [&] { times.Note(); });
  // The loop ticks the timer in the flood; the system timer has run out meanwhile too, and
  // unless the tick starts it again, its WM_TIMER comes as soon as the flood ends.
  form.StartFlood(kLongInterval * 3 / 2);
  PumpWhile(app, [&] { return form.flooding || GetTickCount() - times.start < kLongInterval * 19 / 10; });
  ASSERT_GE(times.times.size(), 1u);
  EXPECT_EQ(times.EarlyTick(kLongInterval), "");
}

TEST(TimerLoad, AnIntervalBeyondTheSystemsLimitIsCutToItAndNeverOverdue) {
  TApplication& app = TestApp();
  TFloodedForm form(app);
  form.CreateHandle("long", 100, 100);
  for (UINT asked : {0x80000000u, 0xFFFFFFFFu}) {
    TTimer timer;
    int ticks = 0;
    StartTimer(timer, form, asked, [&] { ++ticks; });
    EXPECT_EQ(timer.Interval(), static_cast<UINT>(USER_TIMER_MAXIMUM)) << asked;
    form.StartFlood(kInterval);
    PumpWhile(app, [&] { return form.flooding; });
    EXPECT_EQ(ticks, 0) << asked << ": ticked after " << form.handled << " messages";
  }
}

TEST(TimerLoad, AnIntervalBelowTheSystemsMinimumTicksNoMoreOftenThanWmTimer) {
  TApplication& app = TestApp();
  TFloodedForm form(app);
  form.CreateHandle("short", 100, 100);
  // SetTimer raises what is below its minimum to it; 0 leaves a form timer off.
  const struct {
    UINT asked, kept;
  } intervals[] = {{0, 0}, {1, USER_TIMER_MINIMUM}, {USER_TIMER_MINIMUM - 1, USER_TIMER_MINIMUM},
                   {USER_TIMER_MINIMUM, USER_TIMER_MINIMUM}, {USER_TIMER_MINIMUM + 1, USER_TIMER_MINIMUM + 1}};
  for (const auto& interval : intervals) {
    TTimer timer;
    timer.Create(form, 2);
    timer.SetInterval(interval.asked);
    EXPECT_EQ(timer.Interval(), interval.kept) << interval.asked;
  }

  TTimer timer;
  int ticks = 0;
  TTickTimes times;
  StartTimer(timer, form, 1, [&] {
    ticks += form.flooding ? 1 : 0;
    times.Note();
  });
  constexpr DWORD kSecond = 1000;
  form.StartFlood(kSecond);
  PumpWhile(app, [&] { return form.flooding; });
  // WM_TIMER gives a 1 ms timer about 100 ticks a second; the flood alone would give one after
  // nearly every message.
  EXPECT_EQ(times.EarlyTick(USER_TIMER_MINIMUM), "") << form.handled << " messages in the flood";
  EXPECT_GE(ticks, 10) << form.handled << " messages in the flood";
}

TEST(TimerLoad, AModalLoopTicksItsOwnersTimerThroughAFlood) {
  TApplication& app = TestApp();
  TFloodedForm owner(app);
  owner.CreateHandle("owner", 100, 100);
  TFloodedForm dialog(app);
  dialog.CreateHandle("dialog", 100, 100, WS_POPUP | WS_CAPTION, 0, owner.Handle());
  TTimer timer;
  int ticks = 0;
  StartTimer(timer, owner, kInterval, [&] {
    if (!owner.flooding) return;
    // The modal loop ends after a few ticks in the flood.
    if (++ticks == 3) dialog.SetModalResult(1);
  });
  // Without those ticks the loop ends with the flood, and with the cancel result.
  owner.OnFloodEnd = [&] {
    if (dialog.ModalResult() == 0) dialog.SetModalResult(2);
  };
  owner.StartFlood();
  EXPECT_EQ(dialog.ShowModal(2), 1) << "ticks in the flood: " << ticks;
  PumpWhile(app, [&] { return owner.flooding; });
}

// The other thread's window of the test below: it answers the call-out only after sending back
// to the form, well past the timer's interval.
LRESULT CALLBACK CallOutAnswerProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg != kCallOutMessage) return DefWindowProcA(hwnd, msg, wParam, lParam);
  Sleep(3 * kInterval);
  DWORD_PTR answer = 0;
  SendMessageTimeoutA(reinterpret_cast<HWND>(wParam), kCallBackMessage, 0, 0, SMTO_NORMAL, 10000, &answer);
  Sleep(3 * kInterval);
  return 0;
}

TEST(TimerLoad, NoTickInsideTheHandlingOfAnotherMessage) {
  TApplication& app = TestApp();
  TFloodedForm form(app);
  form.CreateHandle("nested", 100, 100);

  // Another thread's window, so the form's thread waits inside the call-out's handling.
  std::atomic<HWND> other{nullptr};
  std::atomic<bool> quit{false};
  std::thread thread([&] {
    WNDCLASSA wc{};
    wc.lpfnWndProc = &CallOutAnswerProc;
    wc.hInstance = GetModuleHandleA(nullptr);
    wc.lpszClassName = "VeskTimerLoadOther";
    RegisterClassA(&wc);
    HWND wnd = CreateWindowExA(0, wc.lpszClassName, "", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, wc.hInstance, nullptr);
    other = wnd;
    while (!quit) {
      MSG msg;
      while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&msg);
      Sleep(1);
    }
    DestroyWindow(wnd);
  });
  while (!other) Sleep(1);
  form.callOutTo = other;

  TTimer timer;
  int ticks = 0, ticksInCallOut = 0;
  StartTimer(timer, form, kInterval, [&] {
    ++ticks;
    if (form.inCallOut) ++ticksInCallOut;
  });
  PostMessageA(form.Handle(), kCallOutMessage, 0, 0);
  // The call-back arrives while the form's thread waits for the other thread's answer.
  PumpWhile(app, [&] { return ticks < 3; });
  quit = true;
  thread.join();
  EXPECT_EQ(ticksInCallOut, 0);
  EXPECT_GE(ticks, 3);
}

}  // namespace
