// TConfigureProxyDlg: layout of the proxy dialog, its handlers and its modal show.
#include "app/ConfigureProxyWnd.h"

#include <algorithm>

#include "ui/DialogTypes.h"

TConfigureProxyDlg* ConfigureProxyDlg = nullptr;

namespace {

constexpr int kClientWidth = 319;
constexpr int kClientHeight = 127;
// A fixed dialog frame: no sizing border, no minimise or maximise box.
constexpr DWORD kDialogStyle = WS_POPUP | WS_CAPTION | WS_SYSMENU;
constexpr DWORD kDialogExStyle = WS_EX_DLGMODALFRAME;

}  // namespace

TConfigureProxyDlg::TConfigureProxyDlg(TApplication& app) : TForm(app) {
  // The buttons' face name has no installed font behind it everywhere; the system then
  // substitutes one of the same height.
  buttonFont_.Reset(CreateFontA(-11, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                                CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH | FF_DONTCARE, "Plumate fonts"));
}

TConfigureProxyDlg::~TConfigureProxyDlg() {
  if (ConfigureProxyDlg == this) ConfigureProxyDlg = nullptr;
  DestroyHandle();
}

void TConfigureProxyDlg::Create(HWND owner) {
  CreateHandle("Proxy server...", kClientWidth, kClientHeight, kDialogStyle, kDialogExStyle, owner);
  if (!Handle()) return;
  // No button is the default or the cancel button: Enter clicks the button that has the focus.
  OKBtn.Create(*this, "OK", 155, 95, 75, 25);
  OKBtn.SetFont(buttonFont_.Get());
  OKBtn.OnClick = [this] { OKBtnClick(); };
  CancelBtn.Create(*this, "Cancel", 235, 95, 75, 25);
  CancelBtn.SetFont(buttonFont_.Get());
  CancelBtn.OnClick = [this] { CancelBtnClick(); };
  GroupBox1.Create(*this, " Settings ", 5, 5, 306, 81);
  Label1.Create(*this, "HTTP", GroupBox1.FormX(10), GroupBox1.FormY(22), 25, 13);
  ProxyEdit.Create(*this, GroupBox1.FormX(50), GroupBox1.FormY(19), 246, 21);
  ProxyEdit.OnChange = [this] { ProxyEditChange(); };
  Label2.Create(*this, "Port", GroupBox1.FormX(10), GroupBox1.FormY(47), 20, 13);
  ProxyPortSpin.Create(*this, GroupBox1.FormX(50), GroupBox1.FormY(44), 96, 22);
  ProxyPortSpin.SetLimits(kProxyPortMin, kProxyPortMax);
  ProxyPortSpin.SetMaxLength(kProxyPortDigits);
  ProxyPortSpin.SetValue(kProxyPortAtDesign);
  UpdatePortEnabled();
}

bool TConfigureProxyDlg::Execute() {
  UpdatePortEnabled();
  CenterOnMainForm();
  return ShowModal(mrCancel) == mrOk;
}

void TConfigureProxyDlg::UpdatePortEnabled() { ProxyPortSpin.SetEnabled(ProxyPortEnabled(ProxyEdit.Text())); }

void TConfigureProxyDlg::OKBtnClick() { SetModalResult(mrOk); }

void TConfigureProxyDlg::CancelBtnClick() { SetModalResult(mrCancel); }

void TConfigureProxyDlg::ProxyEditChange() { UpdatePortEnabled(); }

void TConfigureProxyDlg::FormKeyUp(WORD key) {
  if (key == VK_ESCAPE) SetModalResult(mrCancel);
}

void TConfigureProxyDlg::CenterOnMainForm() {
  TForm* main = App().MainForm();
  if (!main || !main->Handle() || main == this) return;
  RECT owner, self;
  GetWindowRect(main->Handle(), &owner);
  GetWindowRect(Handle(), &self);
  int width = self.right - self.left, height = self.bottom - self.top;
  int left = owner.left + (owner.right - owner.left - width) / 2;
  int top = owner.top + (owner.bottom - owner.top - height) / 2;
  // A main window partly off the desktop's top or left must not take the dialog's caption along.
  left = std::max<int>(left, GetSystemMetrics(SM_XVIRTUALSCREEN));
  top = std::max<int>(top, GetSystemMetrics(SM_YVIRTUALSCREEN));
  SetWindowPos(Handle(), nullptr, left, top, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

LRESULT TConfigureProxyDlg::HandleMessage(UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_KEYUP:
      FormKeyUp(static_cast<WORD>(wParam));
      return 0;
    case WM_COMMAND:
      // Enter, as the dialog manager reports it when no button is the default: the focused
      // button takes it.
      if (LOWORD(wParam) == IDOK && HIWORD(wParam) == 0 && lParam == 0) {
        HWND focus = GetFocus();
        if (focus && focus == OKBtn.Handle()) OKBtnClick();
        if (focus && focus == CancelBtn.Handle()) CancelBtnClick();
        return 0;
      }
      break;
  }
  return TForm::HandleMessage(msg, wParam, lParam);
}
