// Shared helpers of the window-layer tests.
#include "UiTestSupport.h"

#include <utility>

#include "ui/Form.h"

namespace {

std::function<void()> pendingAction;
UINT_PTR pendingTimer = 0;

void CALLBACK RunPending(HWND, UINT, UINT_PTR, DWORD) {
  KillTimer(nullptr, pendingTimer);
  pendingTimer = 0;
  std::function<void()> action = std::move(pendingAction);
  pendingAction = nullptr;
  if (action) action();
}

}  // namespace

TApplication& TestApp() {
  static TApplication app;
  static bool initialised = false;
  if (!initialised) {
    app.Initialize();
    initialised = true;
  }
  return app;
}

void PumpFor(DWORD milliseconds) {
  DWORD start = GetTickCount();
  MSG msg;
  while (GetTickCount() - start < milliseconds) {
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
      if (msg.message == WM_QUIT) {
        PostQuitMessage(static_cast<int>(msg.wParam));
        return;
      }
      TranslateMessage(&msg);
      DispatchMessageA(&msg);
    }
    Sleep(5);
  }
}

void PumpWhile(TApplication& app, const std::function<bool()>& busy, DWORD limitMs) {
  const DWORD start = GetTickCount();
  while (busy() && GetTickCount() - start < limitMs) {
    app.ProcessMessages();
    Sleep(1);
  }
}

void StartTimer(TTimer& timer, TForm& form, UINT interval, std::function<void()> onTimer) {
  timer.OnTimer = std::move(onTimer);
  timer.Create(form, 1);
  timer.SetInterval(interval);
  timer.SetEnabled(true);
}

void RunSoon(std::function<void()> action, UINT delayMs) {
  pendingAction = std::move(action);
  pendingTimer = SetTimer(nullptr, 0, delayMs, &RunPending);
}

bool TakeQuitMessage(int* exitCode) {
  MSG msg;
  if (!PeekMessageA(&msg, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE)) return false;
  if (exitCode) *exitCode = static_cast<int>(msg.wParam);
  return true;
}
