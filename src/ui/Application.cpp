// TApplication: application window, message loop, error display.
#include "ui/Application.h"

#include <commctrl.h>

#include <algorithm>

#include "ui/Form.h"
#include "ui/MessageDlg.h"

namespace {

constexpr char kAppWindowClass[] = "VeskApplication";

// Where a message that another thread sends may tick the form timers. Such a message is handled
// inside a loop's wait for its next message, whatever window it is for (forms, controls, plain
// windows), and every message sent to a window of the thread passes the thread's two
// window-procedure hooks: a wrapper around the layer's own window procedures would miss the
// windows it does not make. The hooks count the sent messages under way, so the hook after a
// message knows whether it came straight from the wait (a tick's place) or was sent while some
// handler sent or waited (not one). Under Wine every hooked message costs several server round
// trips, so the hooks are on only while a loop waits and another thread's message is pending,
// never while the loops' own dispatched messages run; the loops tick after those themselves.
struct TThreadMessages {
  HHOOK before = nullptr;
  HHOOK after = nullptr;
  // Sent messages and timer ticks under way.
  int depth = 0;
  // The loop waiting for its next message: its application and the depth of its wait.
  TApplication* waitingApp = nullptr;
  int waitDepth = -1;
};
// Trivially destructible, so nothing of it ends before the objects that use it.
thread_local TThreadMessages threadMessages;

// A tick under way counts as a message handling: what is sent to the thread inside it does not
// arrive at a loop's wait.
class TTickUnderWay {
public:
  TTickUnderWay() : outer_(threadMessages.depth++) {}
  ~TTickUnderWay() { threadMessages.depth = outer_; }
  TTickUnderWay(const TTickUnderWay&) = delete;
  TTickUnderWay& operator=(const TTickUnderWay&) = delete;

private:
  int outer_;
};

LRESULT CALLBACK BeforeSentMessage(int code, WPARAM wParam, LPARAM lParam) {
  if (code == HC_ACTION) ++threadMessages.depth;
  return CallNextHookEx(nullptr, code, wParam, lParam);
}

LRESULT CALLBACK AfterSentMessage(int code, WPARAM wParam, LPARAM lParam) {
  const LRESULT next = CallNextHookEx(nullptr, code, wParam, lParam);
  if (code != HC_ACTION) return next;
  TThreadMessages& thread = threadMessages;
  if (thread.depth > 0) --thread.depth;
  if (!thread.waitingApp || thread.depth != thread.waitDepth) return next;
  // Only messages of other threads and processes: what the system sends inside the wait while it
  // prepares a message of the queue is part of that message.
  const DWORD sent = InSendMessageEx(nullptr);
  if (sent == ISMEX_NOSEND) return next;
  // The sender has its answer before a tick runs, which may open a dialog.
  if (!(sent & (ISMEX_NOTIFY | ISMEX_REPLIED))) ReplyMessage(reinterpret_cast<const CWPRETSTRUCT*>(lParam)->lResult);
  thread.waitingApp->RunOverdueTimers();
  return next;
}

// A loop's wait for its next message.
class TLoopWait {
public:
  explicit TLoopWait(TApplication& app)
      : outerApp_(threadMessages.waitingApp), outerDepth_(threadMessages.waitDepth) {
    threadMessages.waitingApp = &app;
    threadMessages.waitDepth = threadMessages.depth;
  }
  ~TLoopWait() {
    TThreadMessages& thread = threadMessages;
    if (hooked_) {
      UnhookWindowsHookEx(thread.before);
      UnhookWindowsHookEx(thread.after);
      thread.before = thread.after = nullptr;
    }
    // Nothing is under way once the wait returns, whatever the hooks counted meanwhile.
    thread.depth = thread.waitDepth;
    thread.waitingApp = outerApp_;
    thread.waitDepth = outerDepth_;
  }
  TLoopWait(const TLoopWait&) = delete;
  TLoopWait& operator=(const TLoopWait&) = delete;

  // Whether the hooks are on, for this wait or an outer one that handles a sent message.
  bool Watching() const { return threadMessages.before != nullptr; }
  // Turns the hooks on for the rest of the wait. A message that another thread sends in the
  // instant before is handled unwatched: no tick follows it until the loop's next one.
  void Watch() {
    TThreadMessages& thread = threadMessages;
    if (thread.before) return;
    const DWORD threadId = GetCurrentThreadId();
    thread.before = SetWindowsHookExA(WH_CALLWNDPROC, &BeforeSentMessage, nullptr, threadId);
    thread.after = thread.before ? SetWindowsHookExA(WH_CALLWNDPROCRET, &AfterSentMessage, nullptr, threadId) : nullptr;
    // One without the other would miscount: then neither.
    if (thread.before && !thread.after) {
      UnhookWindowsHookEx(thread.before);
      thread.before = nullptr;
    }
    hooked_ = thread.before != nullptr;
  }

private:
  TApplication* outerApp_;
  int outerDepth_;
  bool hooked_ = false;
};

}  // namespace

TApplication::~TApplication() {
  if (handle_) SetWindowLongPtrA(handle_.Get(), GWLP_USERDATA, 0);
  for (TTimer* timer : timers_) timer->app_ = nullptr;
}

bool TApplication::NextMessage(MSG& msg, bool wait) {
  TLoopWait loopWait(*this);
  for (;;) {
    if (!loopWait.Watching() && (HIWORD(GetQueueStatus(QS_SENDMESSAGE)) & QS_SENDMESSAGE)) loopWait.Watch();
    // Handles the messages other threads send, then takes a message of the queue.
    if (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) return true;
    if (!wait) return false;
    // Returns as soon as anything comes, a sent message too, so that it is seen before it is
    // handled.
    MsgWaitForMultipleObjectsEx(0, nullptr, INFINITE, QS_ALLINPUT, MWMO_INPUTAVAILABLE);
  }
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
  if (std::none_of(timers_.begin(), timers_.end(), [now](const TTimer* t) { return t->Overdue(now); })) return;
  // A tick may make or free timers: walk a copy and pass over those gone meanwhile.
  const std::vector<TTimer*> timers = timers_;
  for (TTimer* timer : timers) {
    if (std::find(timers_.begin(), timers_.end(), timer) == timers_.end() || !timer->Overdue(now)) continue;
    // Ticked here as from WM_TIMER: as a message of its own, and no exception passes.
    TTickUnderWay tick;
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
