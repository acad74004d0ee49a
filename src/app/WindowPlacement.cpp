// Stored window bounds brought back onto the screen.
#include "app/WindowPlacement.h"

#include <algorithm>

namespace {

// Edges in 64 bits: stored values may be anything a 32-bit integer holds.
struct TEdges {
  int64_t left, top, right, bottom;
};

TEdges EdgesOf(const TWindowRect& r) {
  // A width or height of 0 or less counts as 1, so every rectangle has some extent, and 64 bits
  // keep Left plus Width from overflowing.
  return {r.Left, r.Top, int64_t{r.Left} + std::max(r.Width, 1), int64_t{r.Top} + std::max(r.Height, 1)};
}

int64_t Overlap(int64_t a0, int64_t a1, int64_t b0, int64_t b1) {
  return std::max<int64_t>(0, std::min(a1, b1) - std::max(a0, b0));
}

bool CaptionReachable(const TEdges& window, const TEdges& area) {
  // The top edge must lie inside the area with the whole caption band below it. Across, the
  // overlap must reach kMinVisibleWidth or the full width of a narrower window: a 40-pixel-wide
  // window needs all 40 pixels on the area.
  if (window.top < area.top || window.top + kCaptionBand > area.bottom) return false;
  int64_t across = Overlap(window.left, window.right, area.left, area.right);
  return across >= std::min<int64_t>(kMinVisibleWidth, window.right - window.left);
}

// The squared distance of the centres, doubled in each direction: only the order counts.
double CentreDistance(const TEdges& a, const TEdges& b) {
  double dx = static_cast<double>((a.left + a.right) - (b.left + b.right));
  double dy = static_cast<double>((a.top + a.bottom) - (b.top + b.bottom));
  return dx * dx + dy * dy;
}

}  // namespace

TWindowRect FitOnScreen(const TWindowRect& bounds, const std::vector<TWindowRect>& workAreas) {
  if (workAreas.empty()) return bounds;
  TEdges window = EdgesOf(bounds);
  for (const TWindowRect& area : workAreas)
    if (CaptionReachable(window, EdgesOf(area))) return bounds;

  const TWindowRect* best = &workAreas.front();
  int64_t bestOverlap = 0;
  double bestDistance = 0;
  bool first = true;
  for (const TWindowRect& area : workAreas) {
    TEdges edges = EdgesOf(area);
    int64_t overlap = Overlap(window.left, window.right, edges.left, edges.right) *
                      Overlap(window.top, window.bottom, edges.top, edges.bottom);
    double distance = CentreDistance(window, edges);
    // The first area is taken whatever it scores. Afterwards a larger overlap wins, and the centre
    // distance decides only while every area seen so far overlaps nothing; equal overlaps keep the
    // earlier area, the primary one first.
    if (first || overlap > bestOverlap || (bestOverlap == 0 && overlap == 0 && distance < bestDistance)) {
      first = false;
      best = &area;
      bestOverlap = overlap;
      bestDistance = distance;
    }
  }
  TWindowRect fitted = bounds;
  fitted.Width = std::min(bounds.Width, best->Width);
  fitted.Height = std::min(bounds.Height, best->Height);
  // The right edge must stay inside the area; a negative width counts as 0. Example: area Left 0,
  // Width 1920 and a fitted width of 800 give Left clamped to 0..1120.
  int64_t maxLeft = int64_t{best->Left} + best->Width - std::max(fitted.Width, 0);
  int64_t maxTop = int64_t{best->Top} + best->Height - std::max(fitted.Height, 0);
  fitted.Left = static_cast<int32_t>(std::clamp<int64_t>(bounds.Left, best->Left, maxLeft));
  fitted.Top = static_cast<int32_t>(std::clamp<int64_t>(bounds.Top, best->Top, maxTop));
  return fitted;
}
