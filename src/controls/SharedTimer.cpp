// The control library's shared timer and its interval.
#include "controls/SharedTimer.h"

std::unique_ptr<TQuickTimer> SharedTimer;
int32_t SharedTimerInterval = 0;

void SetSharedTimerInterval(int32_t ms) {
  SharedTimerInterval = ms;
  if (SharedTimer) SharedTimer->SetInterval(static_cast<uint32_t>(ms));
}
