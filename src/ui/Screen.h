// TScreen: the screen's cursor table, size and monitor list, as controls and forms use them.
#pragma once

#include <windows.h>

#include <cstdint>
#include <map>
#include <vector>

class TScreen {
public:
  // The cursor registered under Index, or the system arrow when there is none.
  HCURSOR Cursor(int32_t index) const;
  bool HasCursor(int32_t index) const { return cursors_.count(index) != 0; }
  // Registers a cursor under Index; nullptr removes the entry. Cursors loaded from resources
  // are shared system objects: the table never destroys them.
  void SetCursor(int32_t index, HCURSOR cursor);

  // Size of the primary screen in pixels, and its pixels per logical inch.
  int32_t Width() const;
  int32_t Height() const;
  int32_t PixelsPerInch() const;
  // Every monitor's full rectangle, in the system's enumeration order.
  std::vector<RECT> MonitorRects() const;

private:
  std::map<int32_t, HCURSOR> cursors_;
};

// The program's one screen object.
TScreen& Screen();
