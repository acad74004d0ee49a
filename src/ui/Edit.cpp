// TEdit: single-line EDIT control with a change callback.
#include "ui/Edit.h"

void TEdit::Create(TForm& parent, int left, int top, int width, int height) {
  CreateChild(parent, "EDIT", "", WS_VISIBLE | WS_TABSTOP | ES_AUTOHSCROLL, WS_EX_CLIENTEDGE, left, top, width,
              height);
  SetMaxLength(0);
}

void TEdit::SetMaxLength(int32_t length) {
  // EM_LIMITTEXT with 0 sets the largest limit the control has.
  if (Handle()) SendMessageA(Handle(), EM_LIMITTEXT, static_cast<WPARAM>(length > 0 ? length : 0), 0);
}

int32_t TEdit::MaxLength() const {
  return Handle() ? static_cast<int32_t>(SendMessageA(Handle(), EM_GETLIMITTEXT, 0, 0)) : 0;
}

void TEdit::HandleCommand(WORD code) {
  if (code == EN_CHANGE && OnChange) OnChange();
}
