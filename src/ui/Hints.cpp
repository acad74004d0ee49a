// THints: one tooltip control per form, one tool per control.
#include "ui/Hints.h"

#include <commctrl.h>

#include "ui/Form.h"

// The form's window is kept as the tools' owner. The tooltip is a topmost popup owned by the form.
void THints::Create(TForm& form) {
  owner_ = form.Handle();
  handle_ = CreateWindowExA(WS_EX_TOPMOST, TOOLTIPS_CLASSA, nullptr, WS_POPUP | TTS_ALWAYSTIP | TTS_NOPREFIX,
                            CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, owner_, nullptr,
                            form.App().Instance(), nullptr);
}

void THints::Add(const TControl& control, const std::string& text) {
  if (!handle_ || !control.Handle()) return;
  TTTOOLINFOA tool{};
  tool.cbSize = sizeof(tool);
  // TTF_IDISHWND makes uId the control's window; TTF_SUBCLASS lets the tooltip watch that window's
  // mouse messages itself.
  tool.uFlags = TTF_IDISHWND | TTF_SUBCLASS;
  tool.hwnd = owner_;
  tool.uId = reinterpret_cast<UINT_PTR>(control.Handle());
  tool.lpszText = const_cast<char*>(text.c_str());
  SendMessageA(handle_, TTM_ADDTOOLA, 0, reinterpret_cast<LPARAM>(&tool));
}

std::string THints::Text(const TControl& control) const {
  if (!handle_ || !control.Handle()) return {};
  char buffer[1024] = {};
  TTTOOLINFOA tool{};
  tool.cbSize = sizeof(tool);
  // The tool is found by the same owner and window pair that Add used.
  tool.hwnd = owner_;
  tool.uId = reinterpret_cast<UINT_PTR>(control.Handle());
  tool.lpszText = buffer;
  // wParam is the buffer size. The zeroed buffer makes an unknown tool come back as an empty
  // string.
  SendMessageA(handle_, TTM_GETTEXTA, sizeof(buffer), reinterpret_cast<LPARAM>(&tool));
  return buffer;
}
