// TForm: form window class, message routing to the object and its controls, modal loop; TTimer.
#include "ui/Form.h"

#include <algorithm>

#include "ui/Control.h"

namespace {

constexpr char kFormClass[] = "VeskForm";

// Carries the modal window to leave alone and the list that collects what DisableOther disabled.
struct DisableContext {
  HWND keep;
  std::vector<HWND>* disabled;
};

// Disables each visible, enabled window of the thread other than the modal one and records it, so
// ShowModal re-enables exactly those; hidden or already disabled windows keep their state. TRUE
// keeps the enumeration going.
BOOL CALLBACK DisableOther(HWND hwnd, LPARAM lParam) {
  auto* context = reinterpret_cast<DisableContext*>(lParam);
  if (hwnd != context->keep && IsWindowVisible(hwnd) && IsWindowEnabled(hwnd)) {
    EnableWindow(hwnd, FALSE);
    context->disabled->push_back(hwnd);
  }
  return TRUE;
}

}  // namespace

// The font belongs to the form and is deleted with it; controls only borrow it through WM_SETFONT.
TForm::TForm(TApplication& app) : app_(app) {
  // Every control of the program's forms uses Tahoma at 8 points.
  font_.Reset(CreateFontA(-11, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                          CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH | FF_DONTCARE, "Tahoma"));
}

// Here virtual calls reach only TForm's own HandleMessage, which is why derived forms destroy the
// window earlier. Afterwards the back-pointers are cleared so controls and timers that outlive the
// form do not unregister from it.
TForm::~TForm() {
  DestroyHandle();
  for (TControl* control : controls_) control->parent_ = nullptr;
  for (TTimer* timer : timers_) timer->form_ = nullptr;
}

// The class name is checked before GWLP_USERDATA is read, so a window of another class is never
// taken as a form.
TForm* TForm::FromHandle(HWND hwnd) {
  char name[32] = {};
  if (!hwnd || !GetClassNameA(hwnd, name, sizeof(name)) || lstrcmpA(name, kFormClass) != 0) return nullptr;
  return reinterpret_cast<TForm*>(GetWindowLongPtrA(hwnd, GWLP_USERDATA));
}

void TForm::CreateHandle(const std::string& caption, int clientWidth, int clientHeight, DWORD style,
                         DWORD exStyle, HWND owner) {
  // A second call while a window exists does nothing.
  if (handle_) return;
  HINSTANCE instance = app_.Instance();
  WNDCLASSEXA wc{};
  // The class is registered once per instance; later forms find it already there.
  if (!GetClassInfoExA(instance, kFormClass, &wc)) {
    wc = WNDCLASSEXA{};
    wc.cbSize = sizeof(wc);
    wc.style = CS_DBLCLKS;
    wc.lpfnWndProc = &TForm::WndProc;
    wc.hInstance = instance;
    wc.hIcon = LoadIconA(nullptr, reinterpret_cast<LPCSTR>(IDI_APPLICATION));
    wc.hCursor = LoadCursorA(nullptr, reinterpret_cast<LPCSTR>(IDC_ARROW));
    wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    wc.lpszClassName = kFormClass;
    RegisterClassExA(&wc);
  }
  // The window is always created hidden, whatever style is passed; Show or ShowModal makes it
  // visible. WS_EX_CONTROLPARENT lets dialog keyboard navigation go into the form's controls.
  style &= ~WS_VISIBLE;
  exStyle |= WS_EX_CONTROLPARENT;
  RECT r{0, 0, clientWidth, clientHeight};
  // Turns the wanted client size into the outer size for the frame and caption of this style.
  AdjustWindowRectEx(&r, style, FALSE, exStyle);
  // handle_ is not assigned here: WndProc's WM_NCCREATE branch sets it from the this passed as
  // creation parameter, so handle_ stays null when creation fails.
  CreateWindowExA(exStyle, kFormClass, caption.c_str(), style, CW_USEDEFAULT, CW_USEDEFAULT, r.right - r.left,
                  r.bottom - r.top, owner ? owner : app_.Handle(), nullptr, instance, this);
}

void TForm::DestroyHandle() {
  // The form keeps its handle while the window is destroyed, so that destroy handlers still see
  // a live window (its state, its bounds); WM_NCDESTROY then lets go of it.
  if (handle_) DestroyWindow(handle_.Get());
}

// Without a window the rectangle is all zero.
RECT TForm::ClientRect() const {
  RECT r{};
  if (handle_) GetClientRect(handle_.Get(), &r);
  return r;
}

void TForm::SetCaption(const std::string& caption) {
  if (handle_) SetWindowTextA(handle_.Get(), caption.c_str());
}

std::string TForm::Caption() const {
  if (!handle_) return {};
  // Captions longer than 1023 characters come back cut off.
  char buffer[1024] = {};
  int got = GetWindowTextA(handle_.Get(), buffer, sizeof(buffer));
  return std::string(buffer, static_cast<size_t>(got > 0 ? got : 0));
}

// The minimum is stored even without a window, for WM_GETMINMAXINFO and WM_WINDOWPOSCHANGING to
// apply; a window already smaller is grown in place.
void TForm::SetMinSize(int width, int height) {
  minWidth_ = width;
  minHeight_ = height;
  if (!handle_) return;
  RECT r;
  GetWindowRect(handle_.Get(), &r);
  if (r.right - r.left < width || r.bottom - r.top < height)
    SetWindowPos(handle_.Get(), nullptr, 0, 0, std::max<int>(r.right - r.left, width),
                 std::max<int>(r.bottom - r.top, height), SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void TForm::SetBounds(int left, int top, int width, int height) {
  if (handle_) MoveWindow(handle_.Get(), left, top, width, height, TRUE);
}

void TForm::CenterOnScreen() {
  if (!handle_) return;
  RECT area{};
  SystemParametersInfoA(SPI_GETWORKAREA, 0, &area, 0);
  RECT r;
  GetWindowRect(handle_.Get(), &r);
  int width = r.right - r.left, height = r.bottom - r.top;
  // Centres in the work area, without the taskbar. Example: work area 0..1920, window 600 wide:
  // left = 0 + (1920 - 600) / 2 = 660.
  SetWindowPos(handle_.Get(), nullptr, area.left + (area.right - area.left - width) / 2,
               area.top + (area.bottom - area.top - height) / 2, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void TForm::Show() {
  if (!handle_) return;
  // The application window is shown, without activation, when the main form first appears.
  if (app_.MainForm() == this && app_.Handle() && !IsWindowVisible(app_.Handle()))
    ShowWindow(app_.Handle(), SW_SHOWNOACTIVATE);
  ShowWindow(handle_.Get(), SW_SHOW);
}

void TForm::Hide() {
  if (handle_) ShowWindow(handle_.Get(), SW_HIDE);
}

bool TForm::Visible() const { return handle_ && IsWindowVisible(handle_.Get()); }

void TForm::Close() {
  if (handle_) SendMessageA(handle_.Get(), WM_CLOSE, 0, 0);
}

int32_t TForm::ShowModal(int32_t cancelResult) {
  // Without a window, or when already running modally, cancelResult is answered at once.
  if (!handle_ || inModal_) return cancelResult;
  modalResult_ = 0;
  cancelResult_ = cancelResult;
  inModal_ = true;
  std::vector<HWND> disabled;
  DisableContext context{handle_.Get(), &disabled};
  EnumThreadWindows(GetCurrentThreadId(), &DisableOther, reinterpret_cast<LPARAM>(&context));
  Show();
  SetActiveWindow(handle_.Get());
  // Focus goes to the first tab stop, if there is one.
  if (HWND first = GetNextDlgTabItem(handle_.Get(), nullptr, FALSE)) SetFocus(first);

  // The loop ends as soon as a message gives the form its result or destroys it.
  const auto ended = [this] { return modalResult_ != 0 || !handle_; };
  MSG quit;
  // ended is re-checked after each turn, so a handler that sets ModalResult or destroys the form
  // ends the loop.
  while (!ended()) {
    if (app_.RunTurn(true, handle_.Get(), ended, quit) == TApplication::TTurnEnd::Quit) {
      // The program is ending: let the outer loop see the quit message too.
      app_.NoteQuitMessage();
      // The quit is posted again with its own exit code for the outer loop.
      PostQuitMessage(static_cast<int>(quit.wParam));
      modalResult_ = cancelResult;
    }
  }
  // A form destroyed during the loop leaves the result at 0, which becomes cancelResult.
  if (modalResult_ == 0) modalResult_ = cancelResult;
  // Enable the other windows before hiding, so that activation goes back to them.
  for (HWND hwnd : disabled)
    if (IsWindow(hwnd)) EnableWindow(hwnd, TRUE);
  // Hiding comes after re-enabling so activation has somewhere to go.
  Hide();
  inModal_ = false;
  return modalResult_;
}

void TForm::AddControl(TControl* control) { controls_.push_back(control); }

void TForm::RemoveControl(TControl* control) {
  // Erase-remove drops every copy of the pointer; an unknown pointer changes nothing.
  controls_.erase(std::remove(controls_.begin(), controls_.end(), control), controls_.end());
}

TControl* TForm::FindControl(HWND hwnd) const {
  for (TControl* control : controls_)
    if (control->handle_ == hwnd) return control;
  return nullptr;
}

void TForm::AddTimer(TTimer* timer) { timers_.push_back(timer); }

void TForm::RemoveTimer(TTimer* timer) {
  timers_.erase(std::remove(timers_.begin(), timers_.end(), timer), timers_.end());
}

// GetClientRect's origin is (0, 0), so right and bottom are the client width and height.
void TForm::Realign() {
  RECT client = ClientRect();
  // A control's resize may re-enter through messages; walk a copy.
  std::vector<TControl*> controls = controls_;
  for (TControl* control : controls) control->ParentResized(client.right, client.bottom);
}

// Runs on WM_NCDESTROY: clearing GWLP_USERDATA sends any later message to DefWindowProc, and
// control handles are nulled because child windows are destroyed along with the form.
void TForm::Detach() {
  SetWindowLongPtrA(handle_.Get(), GWLP_USERDATA, 0);
  handle_.Release();
  for (TControl* control : controls_) control->handle_ = nullptr;
}

LRESULT CALLBACK TForm::WndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_NCCREATE) {
    auto* form = static_cast<TForm*>(reinterpret_cast<CREATESTRUCTA*>(lParam)->lpCreateParams);
    SetWindowLongPtrA(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(form));
    form->handle_.Reset(hwnd);
  }
  auto* self = reinterpret_cast<TForm*>(GetWindowLongPtrA(hwnd, GWLP_USERDATA));
  // Messages that come before WM_NCCREATE, such as an early WM_GETMINMAXINFO, and all after
  // Detach, go to the default procedure.
  if (!self) return DefWindowProcA(hwnd, msg, wParam, lParam);
  TApplication& app = self->app_;
  LRESULT result = 0;
  // Exceptions must not cross the system callback; they go to the application's handler and the
  // message answers 0.
  try {
    result = self->HandleMessage(msg, wParam, lParam);
  } catch (const std::exception& e) {
    app.HandleException(e.what());
  } catch (...) {
    app.HandleException("Unknown error");
  }
  // Detach comes after HandleMessage, so a derived handler still sees the live form on
  // WM_NCDESTROY.
  if (msg == WM_NCDESTROY) self->Detach();
  return result;
}

LRESULT TForm::HandleMessage(UINT msg, WPARAM wParam, LPARAM lParam) {
  HWND hwnd = handle_.Get();
  switch (msg) {
    case WM_GETMINMAXINFO: {
      auto* info = reinterpret_cast<MINMAXINFO*>(lParam);
      // The minimum is only ever raised, never lowered below the system's own.
      info->ptMinTrackSize.x = std::max<LONG>(info->ptMinTrackSize.x, minWidth_);
      info->ptMinTrackSize.y = std::max<LONG>(info->ptMinTrackSize.y, minHeight_);
      return 0;
    }
    case WM_WINDOWPOSCHANGING: {
      // The minimum holds for the program's own moves as well as for the user's.
      auto* pos = reinterpret_cast<WINDOWPOS*>(lParam);
      // Minimized and maximized sizes are left to the system, and SWP_NOSIZE moves carry no size.
      if (!(pos->flags & SWP_NOSIZE) && !IsIconic(hwnd) && !IsZoomed(hwnd)) {
        pos->cx = std::max(pos->cx, minWidth_);
        pos->cy = std::max(pos->cy, minHeight_);
      }
      break;
    }
    case WM_SIZE:
      // A minimized form reports a tiny client area; realigning to it would squash stretched
      // controls to zero.
      if (wParam != SIZE_MINIMIZED) Realign();
      break;
    case WM_COMMAND:
      // lParam is the child window for control notifications, and 0 for menus and accelerators.
      if (lParam) {
        if (TControl* control = FindControl(reinterpret_cast<HWND>(lParam))) {
          control->HandleCommand(HIWORD(wParam));
          return 0;
        }
      }
      // IDCANCEL (Esc) ends a modal run with cancelResult; outside one it goes on to
      // DefWindowProc.
      if (LOWORD(wParam) == IDCANCEL && inModal_) {
        modalResult_ = cancelResult_;
        return 0;
      }
      break;
    case WM_NOTIFY: {
      auto* header = reinterpret_cast<NMHDR*>(lParam);
      if (TControl* control = FindControl(header->hwndFrom)) return control->HandleNotify(header);
      break;
    }
    case WM_TIMER:
      // The id picks the timer. A WM_TIMER still pending for a disabled timer is swallowed without
      // a tick.
      for (TTimer* timer : timers_)
        if (timer->id_ == wParam) {
          if (timer->enabled_) timer->Tick();
          return 0;
        }
      break;
    case WM_SYSCOMMAND:
      // The low four bits of wParam are the system's own, hence the mask. Minimizing the main form
      // minimizes the application instead.
      if ((wParam & 0xFFF0) == SC_MINIMIZE && app_.MainForm() == this) {
        app_.Minimize();
        return 0;
      }
      break;
    case WM_CLOSE:
      // In a modal run, closing only sets the result; ShowModal hides the window, which stays for
      // the next run.
      if (inModal_) {
        modalResult_ = cancelResult_;
        return 0;
      }
      // Outside a modal run the window is destroyed, but the object lives on.
      DestroyWindow(hwnd);
      return 0;
    case WM_DESTROY:
      // Destroying the main form's window ends the application.
      if (app_.MainForm() == this) app_.Terminate();
      return 0;
  }
  return DefWindowProcA(hwnd, msg, wParam, lParam);
}

// The system timer is stopped first, then the timer unregisters from its form and from the
// application.
TTimer::~TTimer() {
  SetEnabled(false);
  if (form_) form_->RemoveTimer(this);
  if (app_) app_->RemoveTimer(this);
}

// form_ must be set before Apply, which needs it to reach the system timer.
void TTimer::Create(TForm& form, UINT_PTR id) {
  form_ = &form;
  app_ = &form.App();
  id_ = id;
  form.AddTimer(this);
  app_->AddTimer(this);
  Apply();
}

void TTimer::SetInterval(UINT milliseconds) {
  // Within SetTimer's limits, so the loops' own ticks come no more often than WM_TIMER would; a
  // longer interval would be negative in the wrap-safe compare. 0 keeps the timer off.
  interval_ = milliseconds == 0 ? 0 : std::clamp<UINT>(milliseconds, USER_TIMER_MINIMUM, USER_TIMER_MAXIMUM);
  Apply();
}

void TTimer::SetEnabled(bool enabled) {
  enabled_ = enabled;
  Apply();
}

void TTimer::Apply() {
  // lastTick_ is reset on every change, so Overdue counts a whole interval from the change.
  lastTick_ = GetTickCount();
  // Without a window the settings are only kept; they reach the system on a later Apply.
  if (!form_ || !form_->Handle()) return;
  if (enabled_ && interval_ > 0)
    SetTimer(form_->Handle(), id_, interval_, nullptr);
  else
    KillTimer(form_->Handle(), id_);
}

void TTimer::Tick() {
  lastTick_ = GetTickCount();
  // Records the loop turn in which this tick ran.
  if (app_) tickTurn_ = app_->LoopTurn();
  if (OnTimer) OnTimer();
}

// Subtracting as unsigned and comparing as signed survives the wrap. Example: lastTick_
// 0xFFFFFF00, now 0x00000064: difference 0x164 = 356 ms.
bool TTimer::Overdue(DWORD now) const {
  return enabled_ && interval_ > 0 && form_ && form_->Handle() &&
         static_cast<int32_t>(now - lastTick_) >= static_cast<int32_t>(interval_);
}

void TTimer::TickOverdue() {
  // SetTimer on the same window and id replaces the timer, which starts its interval anew.
  SetTimer(form_->Handle(), id_, interval_, nullptr);
  Tick();
}
