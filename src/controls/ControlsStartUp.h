// Start-up and end of the control library: stylus option, cursors, desktop, popup look, timer.
#pragma once

#include <windows.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "controls/QuickRect.h"

// Where the stylus option is kept.
inline constexpr char kStylusOptionKey[] = "Software\\Tarvenic\\Shared\\General";
inline constexpr char kStylusOptionValue[] = "UseStylus";

// Screen cursor numbers of the selection cursors "SELDOWN", "SELUPDOWN" and "SELUP".
constexpr int32_t kCursorSelDown = 128;
constexpr int32_t kCursorSelUpDown = 129;
constexpr int32_t kCursorSelUp = 130;

// The primary screen's size and every monitor's full rectangle.
struct TScreenLayout {
  int32_t width = 0;
  int32_t height = 0;
  std::vector<TQuickRect> monitors;
};
TScreenLayout CurrentScreenLayout();

// What the start-up reads from the system; tests replace parts of it.
struct TControlsEnvironment {
  HKEY stylusRoot = HKEY_CURRENT_USER;
  std::string stylusKey = kStylusOptionKey;
  // Module holding the cursor resources; nullptr is the program.
  HINSTANCE cursorModule = nullptr;
  std::function<TScreenLayout()> screenLayout = CurrentScreenLayout;
  // Pixels per inch for the popup look's fonts; 0 takes the screen's.
  int32_t pixelsPerInch = 0;
};

// Reads "UseStylus" below Root\Key as text holding an integer and applies it with SetStylus;
// a missing key or value, or a value that is not a string, leaves the option as it was.
void ReadStylusOption(HKEY root = HKEY_CURRENT_USER, const std::string& key = kStylusOptionKey);
// Registers "SELDOWN", "SELUPDOWN" and "SELUP" of Module as screen cursors 128, 129 and 130;
// a cursor that does not load leaves its number without a cursor of its own.
void LoadSelectCursors(HINSTANCE module);
// Puts a saved cursor position back (moving the cursor only without a stylus) and shows the
// cursor; false when no position was saved.
bool RestoreCursor();
// Fills DesktopBounds from the screen layout.
void ComputeDesktopBounds(const TScreenLayout& layout);

// Drawing objects of the library deleted at end, and the font-smoothing flag: when it is False
// at end, font smoothing is switched off for this logon.
extern bool FontSmoothing;
void SetLibraryDrawingObject(int32_t index, HGDIOBJ object);  // index 0 to 2; takes ownership
HGDIOBJ LibraryDrawingObject(int32_t index);

// Runs the library's start-up steps in order: stylus option, saved cursor mark, cursor clip and
// cursors; desktop bounds; popup look; shared timer interval 24 ms. The colour routines' clamp
// table must be built before.
void ControlsStartUp(const TControlsEnvironment& environment = {});
// Runs the end steps in reverse: shared timer, popup look, tick window, cursor position,
// drawing objects and font smoothing.
void ControlsShutDown();
