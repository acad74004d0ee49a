// The resolution of the system's multimedia timer, begun and ended through one recorded value.
#pragma once

#include <cstdint>

// Keeps the one period it began (-1: none) and ends it before beginning the next.
// The system calls are passed in, so the rule can be checked without a timer device.
class TTimerPeriod {
public:
  struct Api {
    // The device's range; false when it cannot be read.
    bool (*GetRange)(uint32_t& minPeriod, uint32_t& maxPeriod);
    void (*BeginPeriod)(uint32_t period);
    void (*EndPeriod)(uint32_t period);
  };

  explicit TTimerPeriod(const Api& api) : api_(api) {}

  // Ends the current period (if any) and begins Period (-1: none), raised to the device's
  // minimum and lowered to its maximum when the range can be read.
  void Set(int32_t period);
  int32_t Current() const { return current_; }

private:
  Api api_;
  int32_t current_ = -1;
};

#ifdef _WIN32
// The process-wide timer period through timeBeginPeriod/timeEndPeriod; -1 ends it.
void SetTimerPeriod(int32_t period);
// The period that SetTimerPeriod began, or -1.
int32_t CurrentTimerPeriod();
#endif
