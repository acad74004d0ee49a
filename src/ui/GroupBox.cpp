// TGroupBox: BUTTON control of the group-box style.
#include "ui/GroupBox.h"

void TGroupBox::Create(TForm& parent, const std::string& caption, int left, int top, int width, int height) {
  left_ = left;
  top_ = top;
  CreateChild(parent, "BUTTON", caption, WS_VISIBLE | BS_GROUPBOX, 0, left, top, width, height);
}
