// The process-wide multimedia timer period through the system's timer calls.
#include <windows.h>
#include <mmsystem.h>

#include "util/TimerPeriod.h"

namespace {

bool GetRange(uint32_t& minPeriod, uint32_t& maxPeriod) {
  TIMECAPS caps{};
  if (timeGetDevCaps(&caps, sizeof caps) != TIMERR_NOERROR) return false;
  minPeriod = caps.wPeriodMin;
  maxPeriod = caps.wPeriodMax;
  return true;
}

// The results of begin and end are not used: a period the device refuses simply stays unset.
void BeginPeriod(uint32_t period) { timeBeginPeriod(period); }
void EndPeriod(uint32_t period) { timeEndPeriod(period); }

TTimerPeriod& ProcessTimerPeriod() {
  static TTimerPeriod timerPeriod({&GetRange, &BeginPeriod, &EndPeriod});
  return timerPeriod;
}

}  // namespace

void SetTimerPeriod(int32_t period) { ProcessTimerPeriod().Set(period); }

int32_t CurrentTimerPeriod() { return ProcessTimerPeriod().Current(); }
