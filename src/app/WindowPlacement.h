// The main window's placement as the logic keeps it between runs: its state, its bounds, and
// the screen's work areas that stored bounds must come back onto.
#pragma once

#include <cstdint>
#include <vector>

// Window states as stored.
inline constexpr int32_t wsNormal = 0;
inline constexpr int32_t wsMinimized = 1;
inline constexpr int32_t wsMaximized = 2;

// A rectangle by its left and top edges and its size, in screen coordinates.
struct TWindowRect {
  int32_t Left = 0;
  int32_t Top = 0;
  int32_t Width = 0;
  int32_t Height = 0;
  bool operator==(const TWindowRect&) const = default;
};

class IWindowPlacement {
public:
  virtual ~IWindowPlacement() = default;
  virtual int32_t WindowState() const = 0;
  // Takes effect when the window is shown, or at once when it already shows.
  virtual void SetWindowState(int32_t state) = 0;
  // The window's outer bounds.
  virtual TWindowRect WindowBounds() const = 0;
  // Moves and sizes the window; its minimum size still holds.
  virtual void SetWindowBounds(const TWindowRect& bounds) = 0;
  // The work area of every monitor, the primary one first.
  virtual std::vector<TWindowRect> WorkAreas() const = 0;
};

// Bounds the user can reach. They stay as they are when the window's caption band lies on a
// work area (at least kMinVisibleWidth pixels of it across, kCaptionBand pixels down from its
// top edge). Otherwise the window goes into the work area it overlaps most, or the nearest one
// when it overlaps none, shrunk to fit that area. Without work areas nothing changes.
inline constexpr int32_t kCaptionBand = 24;
inline constexpr int32_t kMinVisibleWidth = 64;
TWindowRect FitOnScreen(const TWindowRect& bounds, const std::vector<TWindowRect>& workAreas);
