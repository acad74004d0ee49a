// The resolution of the system's multimedia timer, begun and ended through one recorded value.
#include "util/TimerPeriod.h"

#include <cstdint>

void TTimerPeriod::Set(int32_t period) {
  if (current_ >= 0) api_.EndPeriod(static_cast<uint32_t>(current_));
  current_ = period;
  if (current_ < 0) return;
  uint32_t minPeriod = 0, maxPeriod = 0;
  if (api_.GetRange(minPeriod, maxPeriod)) {
    // Ranges above 2^31 - 1 ms do not occur; clamp in 64 bits anyway.
    int64_t value = current_;
    if (value < minPeriod) value = minPeriod;
    if (value > maxPeriod) value = maxPeriod;
    current_ = static_cast<int32_t>(value < INT32_MAX ? value : INT32_MAX);
  }
  api_.BeginPeriod(static_cast<uint32_t>(current_));
}
