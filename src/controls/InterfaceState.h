// Library-wide values the controls read: stylus option, saved cursor, cursor clip, desktop bounds.
#pragma once

#include <cstdint>
#include <limits>
#include <vector>

#include "controls/QuickRect.h"

// Whether the user works with a stylus; False until start-up reads the option.
extern bool UseStylus;
// Two values that follow the stylus option: -1 and 79 with a stylus, 1 and 59 without.
extern int32_t StylusValue1;
extern int32_t StylusValue2;
void SetStylus(bool value);

// A cursor position to put back at program end; X = kNoSavedCursor means none is saved.
constexpr int32_t kNoSavedCursor = std::numeric_limits<int32_t>::max();
extern TQuickPoint SavedCursorPos;

// The cursor clip rectangle at start-up, 32 pixels in on every side.
extern TQuickRect CursorClipRect;
TQuickRect ShrunkClipRect(TQuickRect clip);

// The desktop over all monitors: the union of the primary screen (0, 0, Width, Height) and every
// monitor's full rectangle, then left and right 32 in, top 16 up and bottom 16 up.
extern TQuickRect DesktopBounds;
TQuickRect DesktopBoundsOf(int32_t screenWidth, int32_t screenHeight, const std::vector<TQuickRect>& monitors);
