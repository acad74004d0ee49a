// Shared helpers of the window-layer tests.
#include "UiTestSupport.h"

#include <gtest/gtest.h>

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

struct TWindowWait {
  std::string className, caption;
  bool anyClass = true, anyCaption = true;
  std::function<void(HWND)> action;
  DWORD start = 0, limitMs = 0;
  UINT_PTR timer = 0;
  // A wait gave up, and its quit message may still be there for the next call to take.
  bool gaveUp = false;
};
TWindowWait windowWait;
constexpr int kGaveUpExitCode = 0x5EE;

struct TThreadWindowQuery {
  const char* className;
  const char* caption;
  HWND found;
};

BOOL CALLBACK MatchThreadWindow(HWND hwnd, LPARAM lParam) {
  auto* query = reinterpret_cast<TThreadWindowQuery*>(lParam);
  if (!IsWindowVisible(hwnd)) return TRUE;
  char text[256] = {};
  if (query->className && (!GetClassNameA(hwnd, text, sizeof(text)) || lstrcmpiA(text, query->className) != 0))
    return TRUE;
  if (query->caption) {
    text[0] = 0;
    GetWindowTextA(hwnd, text, sizeof(text));
    if (lstrcmpA(text, query->caption) != 0) return TRUE;
  }
  query->found = hwnd;
  return FALSE;
}

void CALLBACK LookForWindow(HWND, UINT, UINT_PTR, DWORD) {
  TWindowWait& wait = windowWait;
  HWND found = FindThreadWindow(wait.anyClass ? nullptr : wait.className.c_str(),
                                wait.anyCaption ? nullptr : wait.caption.c_str());
  const bool late = GetTickCount() - wait.start >= wait.limitMs;
  if (!found && !late) return;
  KillTimer(nullptr, wait.timer);
  wait.timer = 0;
  std::function<void(HWND)> action = std::move(wait.action);
  wait.action = nullptr;
  if (found) {
    action(found);
    return;
  }
  ADD_FAILURE() << "no window of class \"" << (wait.anyClass ? "(any)" : wait.className) << "\" and caption \""
                << (wait.anyCaption ? "(any)" : wait.caption) << "\" appeared in this thread within " << wait.limitMs
                << " ms";
  wait.gaveUp = true;
  PostQuitMessage(kGaveUpExitCode);
}

}  // namespace

HWND FindThreadWindow(const char* className, const char* caption) {
  TThreadWindowQuery query{className, caption, nullptr};
  EnumThreadWindows(GetCurrentThreadId(), &MatchThreadWindow, reinterpret_cast<LPARAM>(&query));
  return query.found;
}

void RunWhenWindowAppears(const char* className, const char* caption, std::function<void(HWND)> action,
                          DWORD limitMs) {
  TWindowWait& wait = windowWait;
  if (wait.gaveUp) {
    TakeQuitMessage(nullptr);
    wait.gaveUp = false;
  }
  if (wait.timer) KillTimer(nullptr, wait.timer);
  wait.anyClass = className == nullptr;
  wait.className = className ? className : "";
  wait.anyCaption = caption == nullptr;
  wait.caption = caption ? caption : "";
  wait.action = std::move(action);
  wait.start = GetTickCount();
  wait.limitMs = limitMs;
  wait.timer = SetTimer(nullptr, 0, 10, &LookForWindow);
}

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
