// TQuickTimer: a multimedia timer whose ticks reach the interface thread through a hidden window.
#pragma once

#include <windows.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>

// The tick message, posted to the tick window; WParam carries the timer's serial number.
constexpr UINT WM_TIMERTICK = 0x8FFC;
static_assert(WM_TIMERTICK == WM_APP + 4092);

// Class name of the hidden tick window.
inline constexpr char kTickWindowClass[] = "TTimerWindow";

class TQuickTimer {
public:
  using TNotifyEvent = std::function<void(TQuickTimer* sender)>;

  TQuickTimer();
  // Stops the timer; its waiting ticks are removed with it.
  ~TQuickTimer();
  TQuickTimer(const TQuickTimer&) = delete;
  TQuickTimer& operator=(const TQuickTimer&) = delete;

  // Starts the system timer (after stopping a running one); true when it runs.
  // A timer in design mode starts nothing and reports true.
  bool Start();
  // Stops the system timer and removes its ticks that wait in the queue.
  void Stop();

  uint32_t Interval() const { return interval_; }
  // Restarts a running timer with the new period; the same period changes nothing.
  void SetInterval(uint32_t ms);
  bool Enabled() const { return enabled_; }
  // Starts (true) or stops (false) the timer.
  void SetEnabled(bool value);
  uint32_t Resolution() const { return resolution_; }
  // Takes effect at the next Start.
  void SetResolution(uint32_t ms) { resolution_ = ms; }
  bool Coalesce() const { return coalesce_; }
  // Takes effect at the next Start.
  void SetCoalesce(bool value) { coalesce_ = value; }
  bool Designing() const { return designing_; }
  void SetDesigning(bool value) { designing_ = value; }
  void SetOnTimer(TNotifyEvent handler) { onTimer_ = std::move(handler); }

  UINT TimerId() const { return timerId_; }
  uint32_t Skipped() const { return skipped_.load(); }
  // Ticks merged into the tick being delivered (coalescing timers).
  uint32_t LastSkipped() const { return lastSkipped_.load(); }
  bool Pending() const { return pending_.load(); }
  // Identifies this timer's tick messages; never reused while the process runs.
  uint32_t Serial() const { return serial_; }

  // The two tick callbacks as the system timer's thread runs them: the plain one posts every
  // tick; the coalescing one posts only when no tick of this timer waits, counting the others.
  static void PlainTick(TQuickTimer& timer);
  static void CoalescingTick(TQuickTimer& timer);

  // Delivers a tick message to its timer; unknown serial numbers are ignored.
  static void DeliverTick(uint32_t serial);

private:
  void FlushTicks();
  static TQuickTimer* FindLive(uint32_t serial);

  UINT timerId_ = 0;
  TNotifyEvent onTimer_;
  uint32_t interval_ = 1000;
  uint32_t resolution_ = 1;
  // Shared with the system timer's thread.
  std::atomic<uint32_t> skipped_{0};
  std::atomic<uint32_t> lastSkipped_{0};
  std::atomic<bool> pending_{false};
  bool enabled_ = false;
  bool coalesce_ = true;
  bool designing_ = false;
  // Read by the tick callbacks; set before the system timer starts.
  HWND window_ = nullptr;
  const uint32_t serial_;
  // Live timers, so that a tick message never reaches a destroyed timer.
  TQuickTimer* prevLive_ = nullptr;
  TQuickTimer* nextLive_ = nullptr;
};

// The hidden tick window: created on the first Start, destroyed at program end.
HWND TickWindowHandle();
// Creates the tick window when there is none; returns it, or nullptr when it cannot be made.
HWND CreateTickWindow();
void DestroyTickWindow();

// Receives the message of an error raised by a timer's event; by default it goes to the
// debugger output. Returns the previous receiver.
using TTimerErrorReporter = void (*)(const std::string& message);
TTimerErrorReporter SetTimerErrorReporter(TTimerErrorReporter reporter);
