// Start-up and end of the control library.
#include "controls/ControlsStartUp.h"

#include <array>

#include "base/GdiHandles.h"
#include "controls/InterfaceState.h"
#include "controls/QuickMenuProp.h"
#include "controls/QuickRegIniFile.h"
#include "controls/QuickTimer.h"
#include "controls/SharedTimer.h"
#include "ui/Screen.h"

// True by default, so ControlsShutDown leaves font smoothing alone unless a caller clears it.
bool FontSmoothing = true;

namespace {

// Three owners of GDI objects; each is deleted at shutdown or when its slot is given a new object.
std::array<UniqueGdiObject, 3> DrawingObjects;

struct SelectCursor {
  int32_t number;
  const char* resource;
};
// Lists the cursors in the order of their numbers, 128 to 130, with each number paired with its
// resource name.
constexpr SelectCursor kSelectCursors[] = {
    {kCursorSelDown, "SELDOWN"}, {kCursorSelUpDown, "SELUPDOWN"}, {kCursorSelUp, "SELUP"}};

}  // namespace

TScreenLayout CurrentScreenLayout() {
  TScreenLayout layout;
  layout.width = Screen().Width();
  layout.height = Screen().Height();
  // Converts each monitor's LONG edges to 32-bit values for TQuickRect.
  for (const RECT& r : Screen().MonitorRects())
    layout.monitors.push_back({static_cast<int32_t>(r.left), static_cast<int32_t>(r.top),
                               static_cast<int32_t>(r.right), static_cast<int32_t>(r.bottom)});
  return layout;
}

void ReadStylusOption(HKEY root, const std::string& key) {
  TQuickRegIniFile ini(root);
  // The current UseStylus is the default, so an unread value keeps the option as it was.
  SetStylus(ini.ReadBool(key, kStylusOptionValue, UseStylus));
}

void LoadSelectCursors(HINSTANCE module) {
  for (const SelectCursor& c : kSelectCursors) Screen().SetCursor(c.number, LoadCursorA(module, c.resource));
}

bool RestoreCursor() {
  // With no saved position, nothing is changed and the cursor is not shown.
  if (SavedCursorPos.x == kNoSavedCursor) return false;
  if (!UseStylus) SetCursorPos(SavedCursorPos.x, SavedCursorPos.y);
  ShowCursor(TRUE);
  // Clears the mark, so a second call returns false.
  SavedCursorPos.x = kNoSavedCursor;
  return true;
}

void ComputeDesktopBounds(const TScreenLayout& layout) {
  DesktopBounds = DesktopBoundsOf(layout.width, layout.height, layout.monitors);
}

// at() throws std::out_of_range for an index outside 0 to 2; Reset deletes the object held before.
void SetLibraryDrawingObject(int32_t index, HGDIOBJ object) { DrawingObjects.at(index).Reset(object); }

HGDIOBJ LibraryDrawingObject(int32_t index) { return DrawingObjects.at(index).Get(); }

void ControlsStartUp(const TControlsEnvironment& environment) {
  ReadStylusOption(environment.stylusRoot, environment.stylusKey);
  // Starts with no saved position, so RestoreCursor does nothing until one is saved.
  SavedCursorPos = {kNoSavedCursor, 0};
  RECT clip{};
  // When the clip cannot be read, CursorClipRect keeps its earlier value.
  if (GetClipCursor(&clip))
    CursorClipRect = ShrunkClipRect({static_cast<int32_t>(clip.left), static_cast<int32_t>(clip.top),
                                     static_cast<int32_t>(clip.right), static_cast<int32_t>(clip.bottom)});
  LoadSelectCursors(environment.cursorModule ? environment.cursorModule : GetModuleHandleA(nullptr));

  // An empty screenLayout function falls back to the system's current layout.
  ComputeDesktopBounds(environment.screenLayout ? environment.screenLayout() : CurrentScreenLayout());

  CreateMenuProp(environment.pixelsPerInch > 0 ? environment.pixelsPerInch : Screen().PixelsPerInch());

  SetSharedTimerInterval(24);
}

void ControlsShutDown() {
  SharedTimer.reset();
  FreeMenuProp();
  DestroyTickWindow();
  RestoreCursor();
  for (auto& object : DrawingObjects) object.Reset();
  // The last argument 0 leaves the user profile unchanged, so the setting does not outlast the
  // logon.
  if (!FontSmoothing) SystemParametersInfoA(SPI_SETFONTSMOOTHING, 0, nullptr, 0);
}
