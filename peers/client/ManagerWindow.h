// The running manager's window as another process sees it: its texts, bar, list rows and dialogs.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

#include "base/KernelHandles.h"
#include "link/LivenessStamp.h"

// The manager's main window, its application window (whose text is the taskbar title) and
// the process and thread that own them.
struct TManagerWindow {
  HWND Main = nullptr;
  HWND App = nullptr;
  DWORD ProcessId = 0;
  DWORD ThreadId = 0;
};

// The manager named by the liveness stamp, when one runs.
bool FindManager(TManagerWindow& manager, const TStampPlace& place = {});

// One direct child of a window: its class, text and place in the parent's client area.
struct TChildControl {
  HWND Handle = nullptr;
  std::string ClassName;
  std::string Text;
  RECT Bounds{};
  bool Visible = false;
};
std::vector<TChildControl> ChildControls(HWND parent);

struct TRowText {
  std::string Name;
  std::string Size;
  std::string Status;
};

// What the main window shows.
struct TWindowState {
  std::string Caption;
  std::string Name;      // the name label
  std::string Progress;  // the progress label
  std::string Title;     // the taskbar title
  bool BarVisible = false;
  int32_t BarPosition = 0;
  int32_t BarMax = 0;
  int32_t RowCount = 0;
  std::vector<TRowText> Rows;  // filled only when asked for
};

// Reads the window's state; withRows also reads every list row (through memory in the manager's
// process, so only for a manager of this program's own bitness). False with a reason in error.
bool ReadWindowState(const TManagerWindow& manager, bool withRows, TWindowState& state, std::string& error);

// A window's text through WM_GETTEXT, which the system carries across processes.
std::string TextOf(HWND window);

// A visible top-level window of the process (other than the given windows) holding a static
// text that contains text; nullptr when there is none.
HWND FindDialog(DWORD processId, const std::string& text);
// Clicks the dialog's button with this caption; false when there is none.
bool PressButton(HWND dialog, const std::string& caption);

// Posts WM_CLOSE to the main window and waits up to timeoutMs for the process to end; its exit
// code, or -1 when it did not end in time.
int32_t CloseManager(const TManagerWindow& manager, DWORD timeoutMs);
