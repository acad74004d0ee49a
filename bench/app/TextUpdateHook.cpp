// A message hook loaded into the manager's process: notes every WM_SETTEXT that the interface
// thread receives into the benchmark's shared log, and counts the progress bar's position
// changes. It only reads messages and changes nothing.
#include <windows.h>
#include <commctrl.h>
#include <mmsystem.h>

#include "TextUpdateLog.h"

namespace {

TTextUpdateLog* Log() {
  static TTextUpdateLog* log = [] {
    HANDLE mapping = OpenFileMappingA(FILE_MAP_WRITE, FALSE, TextUpdateLogName(GetCurrentThreadId()).c_str());
    // The view stays mapped while the hook is loaded; the handle is not needed for it.
    void* view = mapping ? MapViewOfFile(mapping, FILE_MAP_WRITE, 0, 0, sizeof(TTextUpdateLog)) : nullptr;
    if (mapping) CloseHandle(mapping);
    return static_cast<TTextUpdateLog*>(view);
  }();
  return log;
}

}  // namespace

extern "C" __declspec(dllexport) LRESULT CALLBACK TextUpdateHookProc(int code, WPARAM wParam, LPARAM lParam) {
  if (code == HC_ACTION) {
    const auto* message = reinterpret_cast<const CWPSTRUCT*>(lParam);
    if (message->message == PBM_SETPOS) {
      if (TTextUpdateLog* log = Log()) InterlockedIncrement(&log->BarUpdates);
    } else if (message->message == WM_SETTEXT) {
      if (TTextUpdateLog* log = Log()) {
        LONG at = InterlockedIncrement(&log->Count) - 1;
        if (at < kTextUpdateLogSize) {
          log->Window[at] = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(message->hwnd));
          log->Time[at] = timeGetTime();
        }
      }
    }
  }
  return CallNextHookEx(nullptr, code, wParam, lParam);
}
