// TQuickTimer: system timer control, tick callbacks, the flush on stop and the tick window.
#include "controls/QuickTimer.h"

#include <mmsystem.h>

#include <exception>
#include <memory>

#include "base/GdiHandles.h"
#include "controls/QuickList.h"

namespace {

UniqueWindow TickWindow;
TQuickTimer* LiveTimers = nullptr;
std::atomic<uint32_t> NextSerial{1};

void ReportToDebugger(const std::string& message) {
  OutputDebugStringA(("Timer event failed: " + message + "\n").c_str());
}

TTimerErrorReporter ErrorReporter = ReportToDebugger;

uint32_t NewSerial() {
  uint32_t serial;
  do serial = NextSerial.fetch_add(1);
  while (serial == 0);
  return serial;
}

void CALLBACK PlainTimerProc(UINT, UINT, DWORD_PTR user, DWORD_PTR, DWORD_PTR) {
  TQuickTimer::PlainTick(*reinterpret_cast<TQuickTimer*>(user));
}

void CALLBACK CoalescingTimerProc(UINT, UINT, DWORD_PTR user, DWORD_PTR, DWORD_PTR) {
  TQuickTimer::CoalescingTick(*reinterpret_cast<TQuickTimer*>(user));
}

LRESULT CALLBACK TickWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_TIMERTICK) {
    TQuickTimer::DeliverTick(static_cast<uint32_t>(wParam));
    return 0;
  }
  return DefWindowProcA(window, message, wParam, lParam);
}

// Makes sure "TTimerWindow" of this module is registered with the tick window procedure.
bool RegisterTickWindowClass(HINSTANCE instance) {
  WNDCLASSA existing{};
  if (GetClassInfoA(instance, kTickWindowClass, &existing)) {
    if (existing.lpfnWndProc == TickWindowProc) return true;
    UnregisterClassA(kTickWindowClass, instance);
  }
  WNDCLASSA wc{};
  wc.style = 0;
  wc.lpfnWndProc = TickWindowProc;
  wc.hInstance = instance;
  wc.lpszClassName = kTickWindowClass;
  return RegisterClassA(&wc) != 0;
}

}  // namespace

TQuickTimer::TQuickTimer() : serial_(NewSerial()) {
  nextLive_ = LiveTimers;
  if (LiveTimers) LiveTimers->prevLive_ = this;
  LiveTimers = this;
}

TQuickTimer::~TQuickTimer() {
  Stop();
  if (prevLive_) prevLive_->nextLive_ = nextLive_;
  else LiveTimers = nextLive_;
  if (nextLive_) nextLive_->prevLive_ = prevLive_;
}

TQuickTimer* TQuickTimer::FindLive(uint32_t serial) {
  for (TQuickTimer* t = LiveTimers; t; t = t->nextLive_)
    if (t->serial_ == serial) return t;
  return nullptr;
}

bool TQuickTimer::Start() {
  if (designing_) return true;
  Stop();
  window_ = CreateTickWindow();
  if (!window_) return false;
  skipped_.store(0);
  // Synchronous kill: once timeKillEvent returns, no callback still runs to post a late tick.
  timerId_ = timeSetEvent(interval_, resolution_, coalesce_ ? CoalescingTimerProc : PlainTimerProc,
                          reinterpret_cast<DWORD_PTR>(this), TIME_PERIODIC | TIME_KILL_SYNCHRONOUS);
  return timerId_ != 0;
}

void TQuickTimer::Stop() {
  if (timerId_ == 0) return;
  timeKillEvent(timerId_);
  timerId_ = 0;
  FlushTicks();
  pending_.store(false);
  skipped_.store(0);
  lastSkipped_.store(0);
}

// Removes this timer's waiting ticks; other timers' ticks and a quit request are put back.
void TQuickTimer::FlushTicks() {
  HWND window = TickWindow.Get();
  if (!window) return;
  std::unique_ptr<TQuickList> others;
  bool quit = false;
  int quitCode = 0;
  MSG msg;
  while (PeekMessageA(&msg, window, WM_TIMERTICK, WM_TIMERTICK, PM_REMOVE)) {
    if (msg.message == WM_QUIT) {
      // Posted again only after the loop: at once, the next peek would return it again.
      quit = true;
      quitCode = static_cast<int>(msg.wParam);
    } else if (msg.message == WM_TIMERTICK && static_cast<uint32_t>(msg.wParam) != serial_) {
      if (!others) others = std::make_unique<TQuickList>();
      others->Push(static_cast<int32_t>(msg.wParam));
    }
  }
  if (others) {
    while (others->Count() > 0)
      PostMessageA(window, WM_TIMERTICK, static_cast<uint32_t>(others->Pop()), 0);
  }
  if (quit) PostQuitMessage(quitCode);
}

void TQuickTimer::SetInterval(uint32_t ms) {
  if (ms == interval_) return;
  Stop();
  interval_ = ms;
  if (enabled_) Start();
}

void TQuickTimer::SetEnabled(bool value) {
  enabled_ = value;
  if (value) Start();
  else Stop();
}

void TQuickTimer::PlainTick(TQuickTimer& timer) {
  PostMessageA(timer.window_, WM_TIMERTICK, timer.serial_, 0);
}

void TQuickTimer::CoalescingTick(TQuickTimer& timer) {
  if (timer.pending_.load()) {
    timer.skipped_.fetch_add(1);
    return;
  }
  timer.pending_.store(true);
  timer.lastSkipped_.store(timer.skipped_.load());
  timer.skipped_.store(0);
  if (!PostMessageA(timer.window_, WM_TIMERTICK, timer.serial_, 0)) {
    // The queue refused the tick: count it as merged and let the next tick try again,
    // rather than waiting forever for a delivery that will not come.
    timer.skipped_.store(timer.lastSkipped_.load() + 1);
    timer.pending_.store(false);
  }
}

void TQuickTimer::DeliverTick(uint32_t serial) {
  TQuickTimer* timer = FindLive(serial);
  if (!timer) return;
  if (timer->onTimer_) {
    try {
      // A copy, since the event may destroy its own timer and with it the handler.
      TNotifyEvent handler = timer->onTimer_;
      handler(timer);
    } catch (const std::exception& e) {
      ErrorReporter(e.what());
    } catch (...) {
      ErrorReporter("unknown error");
    }
    // The event may have destroyed its own timer.
    timer = FindLive(serial);
    if (!timer) return;
  }
  timer->pending_.store(false);
}

HWND TickWindowHandle() { return TickWindow.Get(); }

HWND CreateTickWindow() {
  if (TickWindow) return TickWindow.Get();
  HINSTANCE instance = GetModuleHandleA(nullptr);
  if (!RegisterTickWindowClass(instance)) return nullptr;
  TickWindow.Reset(CreateWindowExA(0, kTickWindowClass, "", 0, 0, 0, 0, 0, nullptr, nullptr, instance, nullptr));
  return TickWindow.Get();
}

void DestroyTickWindow() { TickWindow.Reset(); }

TTimerErrorReporter SetTimerErrorReporter(TTimerErrorReporter reporter) {
  TTimerErrorReporter previous = ErrorReporter;
  ErrorReporter = reporter ? reporter : ReportToDebugger;
  return previous;
}
