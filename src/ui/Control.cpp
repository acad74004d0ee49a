// TControl: child window placement, anchors and common properties.
#include "ui/Control.h"

#include <vector>

#include "ui/Form.h"

// Unregisters from the form so the form's control list keeps no dangling pointer; when the form is
// destroyed first, its destructor has already cleared parent_.
TControl::~TControl() {
  if (parent_) parent_->RemoveControl(this);
}

void TControl::CreateChild(TForm& parent, const char* className, const std::string& text, DWORD style,
                           DWORD exStyle, int left, int top, int width, int height, int id) {
  // The parent is set before the window exists and cleared again if creation fails, so a control
  // without a window never has a parent.
  parent_ = &parent;
  // WS_CHILD is always added, and the id travels in the menu slot, which is where child windows
  // take it.
  handle_ = CreateWindowExA(exStyle, className, text.c_str(), style | WS_CHILD, left, top, width, height,
                            parent.Handle(), reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)),
                            parent.App().Instance(), nullptr);
  if (!handle_) {
    parent_ = nullptr;
    return;
  }
  // FALSE: the new window takes the form's font without being redrawn.
  SendMessageA(handle_, WM_SETFONT, reinterpret_cast<WPARAM>(parent.Font()), FALSE);
  parent.AddControl(this);
  // Margins can only be measured once both the handle and the parent are set, so this comes last.
  RememberMargins();
}

RECT TControl::BoundsRect() const {
  RECT r{};
  if (!handle_) return r;
  GetWindowRect(handle_, &r);
  // Screen coordinates of both corners are turned into the parent's client coordinates; the RECT
  // is read as two POINTs.
  MapWindowPoints(HWND_DESKTOP, GetParent(handle_), reinterpret_cast<POINT*>(&r), 2);
  return r;
}

int TControl::Width() const {
  RECT r = BoundsRect();
  return r.right - r.left;
}

int TControl::Height() const {
  RECT r = BoundsRect();
  return r.bottom - r.top;
}

void TControl::SetBounds(int left, int top, int width, int height) {
  if (!handle_) return;
  MoveWindow(handle_, left, top, width, height, TRUE);
  RememberMargins();
}

void TControl::SetAnchors(uint8_t anchors) {
  anchors_ = anchors;
  RememberMargins();
}

// Records how far the control's right and bottom edges are from the form's client edges. Example:
// client 400 wide, control's right edge at 380, rightMargin_ = 20.
void TControl::RememberMargins() {
  if (!handle_ || !parent_) return;
  RECT client = parent_->ClientRect();
  RECT r = BoundsRect();
  rightMargin_ = client.right - r.right;
  bottomMargin_ = client.bottom - r.bottom;
}

// With akRight alone the control moves; with akLeft as well it stretches. Example: rightMargin_
// 20, width 100, client grows to 500: left = 500 - 20 - 100 = 380.
void TControl::ParentResized(int clientWidth, int clientHeight) {
  if (!handle_) return;
  RECT r = BoundsRect();
  int left = r.left, top = r.top, width = r.right - r.left, height = r.bottom - r.top;
  if (anchors_ & akRight) {
    if (anchors_ & akLeft)
      width = clientWidth - rightMargin_ - left;
    else
      left = clientWidth - rightMargin_ - width;
  }
  if (anchors_ & akBottom) {
    if (anchors_ & akTop)
      height = clientHeight - bottomMargin_ - top;
    else
      top = clientHeight - bottomMargin_ - height;
  }
  // A form shrunk below the margins would give negative sizes; they stop at 0.
  if (width < 0) width = 0;
  if (height < 0) height = 0;
  // The window is moved only when something changed, sparing a repaint on every resize.
  if (left != r.left || top != r.top || width != r.right - r.left || height != r.bottom - r.top)
    MoveWindow(handle_, left, top, width, height, TRUE);
}

void TControl::SetEnabled(bool enabled) {
  if (handle_) EnableWindow(handle_, enabled ? TRUE : FALSE);
}

bool TControl::Enabled() const { return handle_ && IsWindowEnabled(handle_); }

void TControl::SetVisible(bool visible) {
  if (handle_) ShowWindow(handle_, visible ? SW_SHOWNA : SW_HIDE);
}

bool TControl::Visible() const {
  return handle_ && (GetWindowLongA(handle_, GWL_STYLE) & WS_VISIBLE) != 0;
}

void TControl::SetCaption(const std::string& text) {
  if (!handle_) return;
  // Comparing first means an unchanged text sends nothing, so no change notification follows.
  if (Caption() != text) SetWindowTextA(handle_, text.c_str());
}

std::string TControl::Caption() const {
  if (!handle_) return {};
  int length = GetWindowTextLengthA(handle_);
  // One extra char for the terminator; the returned count can be less than the reported length.
  std::vector<char> buffer(static_cast<size_t>(length) + 1);
  int got = GetWindowTextA(handle_, buffer.data(), length + 1);
  return std::string(buffer.data(), static_cast<size_t>(got > 0 ? got : 0));
}

void TControl::SetFont(HFONT font) {
  if (handle_) SendMessageA(handle_, WM_SETFONT, reinterpret_cast<WPARAM>(font), TRUE);
}

HFONT TControl::Font() const {
  return handle_ ? reinterpret_cast<HFONT>(SendMessageA(handle_, WM_GETFONT, 0, 0)) : nullptr;
}
