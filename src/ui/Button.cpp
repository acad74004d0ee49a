// TButton: push button with click and mouse-down callbacks.
#include "ui/Button.h"

#include <commctrl.h>

#include "ui/Form.h"

namespace {
constexpr UINT_PTR kSubclassId = 1;
}

TButton::~TButton() {
  if (Handle()) RemoveWindowSubclass(Handle(), &TButton::SubclassProc, kSubclassId);
}

void TButton::Create(TForm& parent, const std::string& caption, int left, int top, int width, int height, int id) {
  CreateChild(parent, "BUTTON", caption, WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON, 0, left, top, width, height, id);
  if (Handle()) SetWindowSubclass(Handle(), &TButton::SubclassProc, kSubclassId, reinterpret_cast<DWORD_PTR>(this));
}

void TButton::Click() {
  if (Handle()) SendMessageA(Handle(), BM_CLICK, 0, 0);
}

void TButton::HandleCommand(WORD code) {
  if (code == BN_CLICKED && OnClick) OnClick();
}

LRESULT CALLBACK TButton::SubclassProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam, UINT_PTR /*id*/,
                                       DWORD_PTR refData) {
  auto* self = reinterpret_cast<TButton*>(refData);
  TMouseButton button;
  switch (msg) {
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
      button = TMouseButton::Left;
      break;
    case WM_RBUTTONDOWN:
    case WM_RBUTTONDBLCLK:
      button = TMouseButton::Right;
      break;
    case WM_MBUTTONDOWN:
    case WM_MBUTTONDBLCLK:
      button = TMouseButton::Middle;
      break;
    case WM_NCDESTROY:
      RemoveWindowSubclass(hwnd, &TButton::SubclassProc, kSubclassId);
      return DefSubclassProc(hwnd, msg, wParam, lParam);
    default:
      return DefSubclassProc(hwnd, msg, wParam, lParam);
  }
  // The button takes its pressed look and the focus first; then the handler runs. A menu that
  // the handler opens takes the mouse capture, and losing it releases the button's press.
  LRESULT result = DefSubclassProc(hwnd, msg, wParam, lParam);
  if (self->OnMouseDown) {
    int x = static_cast<short>(LOWORD(lParam));
    int y = static_cast<short>(HIWORD(lParam));
    try {
      self->OnMouseDown(button, x, y);
    } catch (const std::exception& e) {
      if (self->Parent()) self->Parent()->App().HandleException(e.what());
    }
  }
  return result;
}
