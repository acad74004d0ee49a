// TScreen: cursor table, screen size and monitor enumeration.
#include "ui/Screen.h"

#include "base/GdiHandles.h"

HCURSOR TScreen::Cursor(int32_t index) const {
  auto it = cursors_.find(index);
  // An unregistered index gives the shared system arrow; nothing is added to the table.
  return it != cursors_.end() ? it->second : LoadCursorA(nullptr, reinterpret_cast<LPCSTR>(IDC_ARROW));
}

void TScreen::SetCursor(int32_t index, HCURSOR cursor) {
  // A null cursor erases the entry, so HasCursor turns false again.
  if (cursor) cursors_[index] = cursor;
  else cursors_.erase(index);
}

int32_t TScreen::Width() const { return GetSystemMetrics(SM_CXSCREEN); }

int32_t TScreen::Height() const { return GetSystemMetrics(SM_CYSCREEN); }

int32_t TScreen::PixelsPerInch() const {
  UniqueScreenDC dc(GetDC(nullptr));
  // Falls back to 96 when the screen DC cannot be had or reports a value that is not positive.
  if (!dc) return 96;
  int32_t ppi = GetDeviceCaps(dc.Get(), LOGPIXELSY);
  return ppi > 0 ? ppi : 96;
}

namespace {

BOOL CALLBACK CollectMonitor(HMONITOR monitor, HDC, LPRECT, LPARAM data) {
  MONITORINFO info{};
  info.cbSize = sizeof(info);
  // A monitor whose information cannot be read is skipped, and enumeration goes on.
  if (!GetMonitorInfoA(monitor, &info)) return TRUE;
  // No exception may leave this callback, because the system is the caller.
  try {
    reinterpret_cast<std::vector<RECT>*>(data)->push_back(info.rcMonitor);
  } catch (...) {
    return FALSE;  // out of memory: keep the monitors found so far
  }
  return TRUE;
}

}  // namespace

std::vector<RECT> TScreen::MonitorRects() const {
  std::vector<RECT> rects;
  // The vector reaches the callback through the LPARAM.
  EnumDisplayMonitors(nullptr, nullptr, CollectMonitor, reinterpret_cast<LPARAM>(&rects));
  return rects;
}

TScreen& Screen() {
  // Built on the first call; C++ makes this initialisation thread-safe.
  static TScreen screen;
  return screen;
}
