// TApplication: application window, message loop, error display.
#include "ui/Application.h"

#include <commctrl.h>

#include <algorithm>

#include "ui/Form.h"
#include "ui/MessageDlg.h"

namespace {

constexpr char kAppWindowClass[] = "VeskApplication";

}  // namespace

TApplication::~TApplication() {
  if (handle_) SetWindowLongPtrA(handle_.Get(), GWLP_USERDATA, 0);
  for (TTimer* timer : timers_) timer->app_ = nullptr;
}

bool TApplication::NextMessage(MSG& msg, bool wait) {
  ++loopTurn_;
  // Both handle the messages that other threads send first, each answered with its own
  // handler's result as that handler returns; WM_TIMER comes when a timer is due and no other
  // message waits. With no window given, GetMessage cannot fail.
  if (wait) return GetMessageA(&msg, nullptr, 0, 0) != -1;
  return PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE) != 0;
}

HINSTANCE TApplication::Instance() const { return GetModuleHandleA(nullptr); }

void TApplication::Initialize() {
  INITCOMMONCONTROLSEX icc{sizeof(icc), ICC_WIN95_CLASSES | ICC_BAR_CLASSES | ICC_PROGRESS_CLASS |
                                            ICC_LISTVIEW_CLASSES | ICC_STANDARD_CLASSES};
  InitCommonControlsEx(&icc);
  if (handle_) return;
  WNDCLASSEXA wc{};
  if (!GetClassInfoExA(Instance(), kAppWindowClass, &wc)) {
    wc = WNDCLASSEXA{};
    wc.cbSize = sizeof(wc);
    wc.lpfnWndProc = &TApplication::WndProc;
    wc.hInstance = Instance();
    wc.hIcon = LoadIconA(nullptr, reinterpret_cast<LPCSTR>(IDI_APPLICATION));
    wc.hCursor = LoadCursorA(nullptr, reinterpret_cast<LPCSTR>(IDC_ARROW));
    wc.lpszClassName = kAppWindowClass;
    RegisterClassExA(&wc);
  }
  // A zero-sized captioned popup: it has a taskbar entry but nothing to see; the main form is
  // owned by it and therefore has no entry of its own.
  int x = GetSystemMetrics(SM_CXSCREEN) / 2;
  int y = GetSystemMetrics(SM_CYSCREEN) / 2;
  HWND hwnd = CreateWindowExA(0, kAppWindowClass, title_.c_str(),
                              WS_POPUP | WS_CAPTION | WS_CLIPSIBLINGS | WS_SYSMENU | WS_MINIMIZEBOX,
                              x, y, 0, 0, nullptr, nullptr, Instance(), this);
  if (hwnd) handle_.Reset(hwnd);
}

void TApplication::SetTitle(const std::string& title) {
  title_ = title;
  if (handle_) SetWindowTextA(handle_.Get(), title_.c_str());
}

void TApplication::ShowMainForm() {
  if (handle_) ShowWindow(handle_.Get(), SW_SHOWNOACTIVATE);
  if (mainForm_) mainForm_->Show();
}

bool TApplication::DispatchOne(MSG& msg) {
  // Tab and arrow keys move between the controls of the active form.
  HWND active = GetActiveWindow();
  if (active && TForm::FromHandle(active) && IsDialogMessageA(active, &msg)) return true;
  TranslateMessage(&msg);
  DispatchMessageA(&msg);
  return true;
}

void TApplication::Terminate() {
  terminating_ = true;
  PostQuitMessage(0);
}

int TApplication::Run() {
  MSG msg;
  for (;;) {
    NextMessage(msg, true);
    if (msg.message == WM_QUIT) {
      terminated_ = true;
      terminating_ = true;
      return static_cast<int>(msg.wParam);
    }
    DispatchOne(msg);
    RunOverdueTimers();
  }
}

void TApplication::ProcessMessages() {
  MSG msg;
  while (NextMessage(msg, false)) {
    if (msg.message == WM_QUIT) {
      terminated_ = true;
      terminating_ = true;
      return;
    }
    DispatchOne(msg);
    RunOverdueTimers();
  }
}

void TApplication::AddTimer(TTimer* timer) {
  if (std::find(timers_.begin(), timers_.end(), timer) == timers_.end()) timers_.push_back(timer);
}

void TApplication::RemoveTimer(TTimer* timer) {
  timers_.erase(std::remove(timers_.begin(), timers_.end(), timer), timers_.end());
}

void TApplication::RunOverdueTimers() {
  const DWORD now = GetTickCount();
  // At most one tick per timer and turn of a loop, whether WM_TIMER or this sweep ran it: the
  // loop looks at its own state (a modal result, Terminated) before a timer ticks again, so a
  // tick slower than its interval cannot hold a loop whose end is due.
  const auto due = [this, now](const TTimer* t) { return t->tickTurn_ != loopTurn_ && t->Overdue(now); };
  if (std::none_of(timers_.begin(), timers_.end(), due)) return;
  // A tick may make or free timers: walk a copy and pass over those gone meanwhile.
  const std::vector<TTimer*> timers = timers_;
  for (TTimer* timer : timers) {
    if (std::find(timers_.begin(), timers_.end(), timer) == timers_.end() || !due(timer)) continue;
    // Ticked here as from WM_TIMER, and no exception passes.
    try {
      timer->TickOverdue();
    } catch (const std::exception& e) {
      HandleException(e.what());
    } catch (...) {
      HandleException("Unknown error");
    }
  }
}

void TApplication::Minimize() {
  if (!handle_) return;
  ShowOwnedPopups(handle_.Get(), FALSE);
  ShowWindow(handle_.Get(), SW_MINIMIZE);
}

void TApplication::Restore() {
  if (!handle_) return;
  ShowWindow(handle_.Get(), SW_RESTORE);
  ShowOwnedPopups(handle_.Get(), TRUE);
  HWND popup = GetLastActivePopup(handle_.Get());
  if (popup && popup != handle_.Get() && IsWindowEnabled(popup)) SetForegroundWindow(popup);
}

void TApplication::HandleException(const std::string& message) {
  if (OnException) {
    OnException(message);
    return;
  }
  // An error raised while the previous one is on screen goes to the debugger output only.
  if (showingException_) {
    OutputDebugStringA(message.c_str());
    return;
  }
  showingException_ = true;
  HWND owner = mainForm_ ? mainForm_->Handle() : nullptr;
  MessageDlg(*this, message, TMsgDlgType::Error, TMsgDlgButtons::Ok, owner);
  showingException_ = false;
}

LRESULT CALLBACK TApplication::WndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_NCCREATE) {
    auto* cs = reinterpret_cast<CREATESTRUCTA*>(lParam);
    SetWindowLongPtrA(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(cs->lpCreateParams));
  }
  auto* self = reinterpret_cast<TApplication*>(GetWindowLongPtrA(hwnd, GWLP_USERDATA));
  if (!self) return DefWindowProcA(hwnd, msg, wParam, lParam);
  try {
    return self->HandleMessage(hwnd, msg, wParam, lParam);
  } catch (const std::exception& e) {
    self->HandleException(e.what());
  } catch (...) {
    self->HandleException("Unknown error");
  }
  return 0;
}

LRESULT TApplication::HandleMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_SYSCOMMAND:
      switch (wParam & 0xFFF0) {
        case SC_MINIMIZE:
          Minimize();
          return 0;
        case SC_RESTORE:
          Restore();
          return 0;
        case SC_CLOSE:
          if (mainForm_ && mainForm_->Handle()) PostMessageA(mainForm_->Handle(), WM_CLOSE, 0, 0);
          return 0;
      }
      break;
    case WM_SETFOCUS: {
      // The application window never keeps the focus: hand it to the form last active.
      HWND popup = GetLastActivePopup(hwnd);
      if (popup && popup != hwnd && IsWindowVisible(popup) && IsWindowEnabled(popup)) SetFocus(popup);
      return 0;
    }
    case WM_CLOSE:
      if (mainForm_ && mainForm_->Handle()) PostMessageA(mainForm_->Handle(), WM_CLOSE, 0, 0);
      return 0;
    case WM_NCDESTROY:
      SetWindowLongPtrA(hwnd, GWLP_USERDATA, 0);
      if (handle_.Get() == hwnd) handle_.Release();
      break;
  }
  return DefWindowProcA(hwnd, msg, wParam, lParam);
}
