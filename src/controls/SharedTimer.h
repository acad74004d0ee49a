// The control library's shared timer and its interval.
#pragma once

#include <cstdint>
#include <memory>

#include "controls/QuickTimer.h"

// Empty unless a control of the library asks for it.
extern std::unique_ptr<TQuickTimer> SharedTimer;
extern int32_t SharedTimerInterval;

// Records the interval and applies it to the shared timer when there is one.
void SetSharedTimerInterval(int32_t ms);
