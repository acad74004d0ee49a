// TSpinEdit: EDIT control with an UPDOWN_CLASS buddy.
#include "ui/SpinEdit.h"

#include <commctrl.h>

#include <algorithm>

#include "ui/Form.h"
#include "ui/SpinEditModel.h"

void TSpinEdit::Create(TForm& parent, int left, int top, int width, int height) {
  // ES_NUMBER lets the user type only digits, so a minus sign can come only from SetValue.
  CreateChild(parent, "EDIT", "0", WS_VISIBLE | WS_TABSTOP | ES_AUTOHSCROLL | ES_NUMBER, WS_EX_CLIENTEDGE, left, top,
              width, height);
  // Without an edit box no arrows are made and the limits are not applied.
  if (!Handle()) return;
  // Right-aligned arrows take their width off the edit box, so both fill the bounds together.
  upDown_ = CreateWindowExA(0, UPDOWN_CLASSA, "",
                            WS_CHILD | WS_VISIBLE | UDS_SETBUDDYINT | UDS_ALIGNRIGHT | UDS_ARROWKEYS | UDS_NOTHOUSANDS,
                            0, 0, 0, 0, parent.Handle(), nullptr, parent.App().Instance(), nullptr);
  // The arrows are created with zero size. Binding them to the buddy under UDS_ALIGNRIGHT sizes
  // and places them at the box's right edge, and UDS_SETBUDDYINT makes them write their position
  // into its text.
  if (upDown_) {
    SendMessageA(upDown_, UDM_SETBUDDY, reinterpret_cast<WPARAM>(Handle()), 0);
    // The arrows overlap the edit box's sunken border, which leaves the field short of its
    // width by that overlap: widen the box and move the arrows along.
    RECT outer = OuterRect();
    // Example: with left 10 and width 80 the field should end at 90. If the arrows end at 88, the
    // box widens by 2 and the arrows move 2 to the right.
    int shortfall = left + width - outer.right;
    if (shortfall > 0) {
      RECT edit = BoundsRect();
      SetBounds(edit.left, edit.top, edit.right - edit.left + shortfall, edit.bottom - edit.top);
      RECT arrows{};
      GetWindowRect(upDown_, &arrows);
      // Maps both corners of the screen rectangle into the parent's client coordinates, where
      // MoveWindow expects them.
      MapWindowPoints(HWND_DESKTOP, parent.Handle(), reinterpret_cast<POINT*>(&arrows), 2);
      MoveWindow(upDown_, arrows.left + shortfall, arrows.top, arrows.right - arrows.left, arrows.bottom - arrows.top,
                 TRUE);
    }
  }
  // Sends the default 0..100 range to the arrows and rewrites the text as a value within it.
  SetLimits(min_, max_);
}

void TSpinEdit::SetLimits(int32_t min, int32_t max) {
  min_ = min;
  max_ = max;
  if (upDown_) SendMessageA(upDown_, UDM_SETRANGE32, static_cast<WPARAM>(min), static_cast<LPARAM>(max));
  // Rereads the current text and writes it back within the new limits: "250" under 0..100 becomes
  // "100". When max is not above min, no clamping takes place.
  SetValue(Value());
}

void TSpinEdit::SetMaxLength(int32_t length) {
  // Zero or a negative length sends 0, which the edit control takes as its largest limit.
  if (Handle()) SendMessageA(Handle(), EM_LIMITTEXT, static_cast<WPARAM>(length > 0 ? length : 0), 0);
}

// Read from the text on each call, not stored: "abc" with limits 0..100 gives 0.
int32_t TSpinEdit::Value() const { return SpinEditValue(Caption(), min_, max_); }

void TSpinEdit::SetValue(int32_t value) {
  value = ClampSpinValue(value, min_, max_);
  SetCaption(std::to_string(value));
  if (upDown_) SendMessageA(upDown_, UDM_SETPOS32, 0, static_cast<LPARAM>(value));
}

RECT TSpinEdit::OuterRect() const {
  RECT edit = BoundsRect();
  if (!upDown_) return edit;
  RECT arrows{};
  GetWindowRect(upDown_, &arrows);
  // Mapped into the arrows' parent coordinates, the same frame Create compares against its left +
  // width.
  MapWindowPoints(HWND_DESKTOP, GetParent(upDown_), reinterpret_cast<POINT*>(&arrows), 2);
  RECT outer;
  UnionRect(&outer, &edit, &arrows);
  return outer;
}

void TSpinEdit::SetEnabled(bool enabled) {
  TControl::SetEnabled(enabled);
  // The arrows are a separate window, so the base call reaches only the edit box.
  if (upDown_) EnableWindow(upDown_, enabled ? TRUE : FALSE);
}

void TSpinEdit::SetVisible(bool visible) {
  TControl::SetVisible(visible);
  // SW_SHOWNA shows the arrows without activating them.
  if (upDown_) ShowWindow(upDown_, visible ? SW_SHOWNA : SW_HIDE);
}

void TSpinEdit::HandleCommand(WORD code) {
  // Only EN_CHANGE is passed on; the other edit notices are ignored.
  if (code == EN_CHANGE && OnChange) OnChange();
}
