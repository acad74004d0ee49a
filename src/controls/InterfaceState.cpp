// Library-wide values the controls read, and the pure rules that compute them.
#include "controls/InterfaceState.h"

#include "util/Colors.h"

bool UseStylus = false;
int32_t StylusValue1 = 0;
int32_t StylusValue2 = 0;
TQuickPoint SavedCursorPos = {kNoSavedCursor, 0};
TQuickRect CursorClipRect;
TQuickRect DesktopBounds;

void SetStylus(bool value) {
  UseStylus = value;
  StylusValue1 = value ? -1 : 1;
  StylusValue2 = value ? 79 : 59;
}

TQuickRect ShrunkClipRect(TQuickRect clip) {
  InflateRectBy(clip, -32, -32);
  return clip;
}

TQuickRect DesktopBoundsOf(int32_t screenWidth, int32_t screenHeight, const std::vector<TQuickRect>& monitors) {
  TQuickRect r = {0, 0, screenWidth, screenHeight};
  for (const TQuickRect& m : monitors) {
    r.left = IntMin(r.left, m.left);
    r.top = IntMin(r.top, m.top);
    r.right = IntMax(r.right, m.right);
    r.bottom = IntMax(r.bottom, m.bottom);
  }
  // The top edge moves out while the bottom edge moves in: both go up by 16.
  r.left += 32;
  r.top -= 16;
  r.right -= 32;
  r.bottom -= 16;
  return r;
}
