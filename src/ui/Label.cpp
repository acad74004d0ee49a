// TLabel: static text control.
#include "ui/Label.h"

void TLabel::Create(TForm& parent, const std::string& caption, int left, int top, int width, int height) {
  // SS_NOPREFIX shows ampersands as typed; SS_LEFTNOWORDWRAP keeps one line, clipping the rest.
  CreateChild(parent, "STATIC", caption, WS_VISIBLE | SS_LEFTNOWORDWRAP | SS_NOPREFIX, 0, left, top, width, height);
}
