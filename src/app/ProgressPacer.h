// TProgressPacer: how often the engine's progress reaches the bar and the speed meter.
#pragma once

#include <cstdint>

// Every applied report repaints the bar and takes a speed sample; more than about 20 a second
// shows nothing a person can follow. A report is applied when at least kIntervalMs have passed
// since the last applied one (wrap-safe on the millisecond count), or when it is the first since
// the reset. A report that comes sooner is held: the newest held one goes with the next report
// that is due, or is taken by the window's timer, so a transfer that stalls still shows where it
// stopped.
class TProgressPacer {
public:
  // Below the engine's 50 ms between wake-ups, so that its reports are not held for jitter.
  static constexpr uint32_t kIntervalMs = 40;

  // A new transfer, install or reset of the position: the next report is applied at once and
  // nothing is held.
  void Reset();
  // A report of value at now: true when it is to be applied now (it replaces a held one);
  // false when it is held.
  bool Offer(uint32_t now, int32_t value);
  // The held report, if one waits: true with its time and value; it counts as applied at now.
  bool TakeHeld(uint32_t now, uint32_t& at, int32_t& value);

private:
  bool applied_ = false;  // a report was applied since the reset
  uint32_t lastApplied_ = 0;
  bool held_ = false;
  uint32_t heldAt_ = 0;
  int32_t heldValue_ = 0;
};
