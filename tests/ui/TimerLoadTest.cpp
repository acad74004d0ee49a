// Form timers under load: a queue that never empties holds WM_TIMER back, so the loops tick an
// overdue timer themselves, but never inside the handling of another message.
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <thread>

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

// Each flood message it handles posts the next one until the flood's time is up, so the
// thread's queue is never empty meanwhile.
class TFloodedForm : public TForm {
public:
  explicit TFloodedForm(TApplication& app) : TForm(app) {}
  ~TFloodedForm() override { DestroyHandle(); }

  void StartFlood() {
    floodStart_ = GetTickCount();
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
      if (GetTickCount() - floodStart_ < kFloodMs)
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
};

void PumpWhile(TApplication& app, const std::function<bool()>& busy) {
  const DWORD start = GetTickCount();
  while (busy() && GetTickCount() - start < 10 * kFloodMs) {
    app.ProcessMessages();
    Sleep(1);
  }
}

TEST(TimerLoad, AFloodedLoopStillTicksEnabledTimersOnly) {
  TApplication& app = TestApp();
  TFloodedForm form(app);
  form.CreateHandle("flood", 100, 100);
  TTimer enabled, disabled;
  int enabledTicks = 0, disabledTicks = 0;
  enabled.OnTimer = [&] { enabledTicks += form.flooding ? 1 : 0; };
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
  EXPECT_EQ(disabledTicks, 0);
}

TEST(TimerLoad, AModalLoopTicksItsOwnersTimerThroughAFlood) {
  TApplication& app = TestApp();
  TFloodedForm owner(app);
  owner.CreateHandle("owner", 100, 100);
  TFloodedForm dialog(app);
  dialog.CreateHandle("dialog", 100, 100, WS_POPUP | WS_CAPTION, 0, owner.Handle());
  TTimer timer;
  int ticks = 0;
  timer.OnTimer = [&] {
    if (!owner.flooding) return;
    // The modal loop ends after a few ticks in the flood.
    if (++ticks == 3) dialog.SetModalResult(1);
  };
  timer.Create(owner, 1);
  timer.SetInterval(kInterval);
  timer.SetEnabled(true);
  // Without those ticks the loop ends with the flood, and with the cancel result.
  owner.OnFloodEnd = [&] {
    if (dialog.ModalResult() == 0) dialog.SetModalResult(2);
  };
  owner.StartFlood();
  EXPECT_EQ(dialog.ShowModal(2), 1) << "ticks in the flood: " << ticks;
  PumpWhile(app, [&] { return owner.flooding; });
}

TEST(TimerLoad, NoTickInsideTheHandlingOfAnotherMessage) {
  TApplication& app = TestApp();
  TFloodedForm form(app);
  form.CreateHandle("nested", 100, 100);

  // Another thread's window: it answers the call-out only after sending back to the form, well
  // past the timer's interval, so the form's thread waits inside the call-out's handling.
  std::atomic<HWND> other{nullptr};
  std::atomic<bool> quit{false};
  std::thread thread([&] {
    WNDCLASSA wc{};
    wc.lpfnWndProc = [](HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) -> LRESULT {
      if (msg == kCallOutMessage) {
        Sleep(3 * kInterval);
        DWORD_PTR answer = 0;
        SendMessageTimeoutA(reinterpret_cast<HWND>(wParam), kCallBackMessage, 0, 0, SMTO_NORMAL, 10000, &answer);
        Sleep(3 * kInterval);
        return 0;
      }
      return DefWindowProcA(hwnd, msg, wParam, lParam);
    };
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
  timer.OnTimer = [&] {
    ++ticks;
    if (form.inCallOut) ++ticksInCallOut;
  };
  timer.Create(form, 1);
  timer.SetInterval(kInterval);
  timer.SetEnabled(true);
  PostMessageA(form.Handle(), kCallOutMessage, 0, 0);
  // The call-back arrives while the form's thread waits for the other thread's answer.
  PumpWhile(app, [&] { return ticks < 3; });
  quit = true;
  thread.join();
  EXPECT_EQ(ticksInCallOut, 0);
  EXPECT_GE(ticks, 3);
}

}  // namespace
