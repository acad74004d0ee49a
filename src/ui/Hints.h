// THints: the tooltips that show a control's hint while the mouse rests on it.
#pragma once

#include <string>

#include "ui/Control.h"

class THints {
public:
  // The tooltip window is owned by the form and destroyed with it.
  void Create(TForm& form);
  void Add(const TControl& control, const std::string& text);
  // The hint text of a control, empty when it has none.
  std::string Text(const TControl& control) const;
  HWND Handle() const { return handle_; }

private:
  HWND handle_ = nullptr;
  HWND owner_ = nullptr;
};
