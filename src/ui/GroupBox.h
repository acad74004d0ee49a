// TGroupBox: the framed, captioned box that groups controls. The grouped controls are the form's
// own children, placed over the box: a box as their parent would keep their notifications.
#pragma once

#include "ui/Control.h"

class TGroupBox : public TControl {
public:
  void Create(TForm& parent, const std::string& caption, int left, int top, int width, int height);
  // Where a control placed at (x, y) inside the box sits on the form.
  int FormX(int x) const { return left_ + x; }
  int FormY(int y) const { return top_ + y; }

private:
  int left_ = 0;
  int top_ = 0;
};
