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

bool TApplication::TakeTurnMark(const MSG& msg) {
  if (msg.message != kTurnMark || !handle_ || msg.hwnd != handle_.Get()) return false;
  if (msg.wParam == turnMark_) turnMark_ = 0;
  return true;
}

TApplication::TTurnEnd TApplication::RunTurn(bool wait, HWND dialog, const std::function<bool()>& done, MSG& quit) {
  const uint32_t turn = ++loopTurn_;
  MSG msg;
  // Both handle the messages that other threads send first; WM_TIMER comes when a timer is due
  // and nothing else waits. With no window given, GetMessage cannot fail. A mark left by a turn
  // that ended early is passed over.
  bool got;
  do {
    got = wait ? GetMessageA(&msg, nullptr, 0, 0) != -1 : PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE) != 0;
  } while (got && TakeTurnMark(msg));
  if (got) {
    if (msg.message == WM_QUIT) {
      quit = msg;
      return TTurnEnd::Quit;
    }
    DispatchOne(msg, dialog);
    if (done()) return TTurnEnd::Done;
    // More waiting: a mark posted behind them tells where the turn's messages end, so that a
    // flood that posts as it is handled gives way to the timers. The posted queue hands out a
    // quit only once it is empty; messages posted after the mark may still wait then, so the turn
    // looks for a quit before any timer ticks.
    if (handle_ && PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
      // With no room for the mark in the queue the turn ends after this message.
      turnMark_ = PostMessageA(handle_.Get(), kTurnMark, turn, 0) ? turn : 0;
      for (bool more = true; more; more = PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE) != 0) {
        if (TakeTurnMark(msg)) {
          if (msg.wParam != turn) continue;
          if (PeekMessageA(&quit, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE)) return TTurnEnd::Quit;
          break;
        }
        if (msg.message == WM_QUIT) {
          quit = msg;
          return TTurnEnd::Quit;
        }
        DispatchOne(msg, dialog);
        if (done()) return TTurnEnd::Done;
        // A loop run by the handler (its turns, or a loop of the system's that took the mark) has
        // handled the rest of this turn's messages.
        if (loopTurn_ != turn || turnMark_ != turn) break;
      }
    }
  }
  RunOverdueTimers();
  return got ? TTurnEnd::Turned : TTurnEnd::Empty;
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

void TApplication::DispatchOne(MSG& msg, HWND dialog) {
  // Tab and arrow keys move between the controls of the modal form, or of the active one.
  HWND target = dialog;
  if (!target) {
    HWND active = GetActiveWindow();
    if (active && TForm::FromHandle(active)) target = active;
  }
  if (target && IsDialogMessageA(target, &msg)) return;
  TranslateMessage(&msg);
  DispatchMessageA(&msg);
}

void TApplication::Terminate() {
  terminating_ = true;
  PostQuitMessage(0);
}

int TApplication::Run() {
  MSG quit;
  const auto never = [] { return false; };
  while (RunTurn(true, nullptr, never, quit) != TTurnEnd::Quit) {
  }
  terminated_ = true;
  terminating_ = true;
  return static_cast<int>(quit.wParam);
}

void TApplication::ProcessMessages() {
  MSG quit;
  const auto never = [] { return false; };
  // Until no posted or input message waits: a timer slower than its interval has a WM_TIMER
  // waiting after every tick, and would keep the call from returning.
  constexpr UINT kWaiting = QS_ALLPOSTMESSAGE | QS_INPUT;
  TTurnEnd end;
  do {
    end = RunTurn(false, nullptr, never, quit);
  } while (end == TTurnEnd::Turned && (HIWORD(GetQueueStatus(kWaiting)) & kWaiting));
  if (end != TTurnEnd::Quit) return;
  terminated_ = true;
  terminating_ = true;
  // Left for the loop that owns it; this turn is over, so the quit is not taken again here.
  PostQuitMessage(static_cast<int>(quit.wParam));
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
    case kTurnMark:
      // Dispatched by a loop not ours (a menu's, a system dialog's): the turn that posted it is over.
      if (wParam == turnMark_) turnMark_ = 0;
      return 0;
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
