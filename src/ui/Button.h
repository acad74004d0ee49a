// TButton: a push button reporting clicks and, through subclassing, mouse presses.
#pragma once

#include <functional>

#include "ui/Control.h"

class TButton : public TControl {
public:
  TButton() = default;
  ~TButton() override;

  // id is the dialog command id (IDOK, IDCANCEL, ...) that keyboard handling of dialogs uses.
  void Create(TForm& parent, const std::string& caption, int left, int top, int width, int height, int id = 0);
  // Clicks the button as the user would (BM_CLICK).
  void Click();

  std::function<void()> OnClick;
  // A mouse button was pressed on the button, at client coordinates x, y. Buttons report no
  // press themselves, so the button window is subclassed to see it. A menu opened here opens
  // on the press, not on the release.
  std::function<void(TMouseButton button, int x, int y)> OnMouseDown;

protected:
  void HandleCommand(WORD code) override;

private:
  static LRESULT CALLBACK SubclassProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam, UINT_PTR id,
                                       DWORD_PTR refData);
};
