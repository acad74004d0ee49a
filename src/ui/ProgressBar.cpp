// TProgressBar: msctls_progress32 with a 32-bit range starting at 0.
#include "ui/ProgressBar.h"

#include <commctrl.h>

void TProgressBar::Create(TForm& parent, int left, int top, int width, int height) {
  CreateChild(parent, PROGRESS_CLASSA, "", WS_VISIBLE, 0, left, top, width, height);
  Apply();
}

void TProgressBar::SetMax(int32_t max) {
  model_.SetMax(max);
  Apply();
}

void TProgressBar::SetPosition(int32_t position) {
  model_.SetPosition(position);
  Apply();
}

void TProgressBar::Apply() {
  if (!Handle()) return;
  // Each message costs the control a repaint: only what changed is sent. The control clamps its
  // position to a new range just as the model does, so the two stay equal.
  if (!sent_ || model_.Max() != sentMax_) SendMessageA(Handle(), PBM_SETRANGE32, 0, model_.Max());
  if (!sent_ || model_.Position() != sentPosition_)
    SendMessageA(Handle(), PBM_SETPOS, static_cast<WPARAM>(model_.Position()), 0);
  sent_ = true;
  sentMax_ = model_.Max();
  sentPosition_ = model_.Position();
}
