// MessageDlg: builds the dialog form from the text and button set and runs it modally.
#include "ui/MessageDlg.h"

#include <algorithm>
#include <array>
#include <memory>
#include <vector>

#include "ui/Button.h"
#include "ui/Form.h"

namespace {

// Pixel sizes that the constructor adds together to get the client area and to place each control
// in it.
constexpr int kMargin = 12;
constexpr int kIconSize = 32;
constexpr int kButtonWidth = 75;
constexpr int kButtonHeight = 25;
constexpr int kButtonGap = 6;

// One button of a set: its caption and the modal result it returns. The result also serves as the
// button's control id.
struct ButtonChoice {
  const char* caption;
  int32_t result;
};

// The first entry of each set becomes the default button. A value outside the enum falls through
// to a single OK button.
std::vector<ButtonChoice> ButtonsOf(TMsgDlgButtons buttons) {
  switch (buttons) {
    case TMsgDlgButtons::Ok:
      return {{"OK", mrOk}};
    case TMsgDlgButtons::OkCancel:
      return {{"OK", mrOk}, {"Cancel", mrCancel}};
    case TMsgDlgButtons::YesNo:
      return {{"&Yes", mrYes}, {"&No", mrNo}};
    case TMsgDlgButtons::YesNoCancel:
      return {{"&Yes", mrYes}, {"&No", mrNo}, {"Cancel", mrCancel}};
  }
  return {{"OK", mrOk}};
}

// Information, and any value not listed, gets the asterisk icon.
LPCSTR IconOf(TMsgDlgType type) {
  switch (type) {
    case TMsgDlgType::Error:
      return reinterpret_cast<LPCSTR>(IDI_HAND);
    case TMsgDlgType::Confirmation:
      return reinterpret_cast<LPCSTR>(IDI_QUESTION);
    case TMsgDlgType::Information:
      break;
  }
  return reinterpret_cast<LPCSTR>(IDI_ASTERISK);
}

// The dialog's icon and its word-wrapped text.
class TStaticControl : public TControl {
public:
  void Create(TForm& parent, const std::string& text, DWORD style, int left, int top, int width, int height) {
    CreateChild(parent, "STATIC", text, WS_VISIBLE | SS_NOPREFIX | style, 0, left, top, width, height);
  }
};

class TMessageForm : public TForm {
public:
  TMessageForm(TApplication& app, const std::string& text, TMsgDlgType type, TMsgDlgButtons buttons, HWND owner)
      : TForm(app) {
    std::vector<ButtonChoice> choices = ButtonsOf(buttons);
    defaultId_ = choices.front().result;

    // Measure the text with the dialog's font, wrapped at half the screen's width.
    RECT textRect{0, 0, GetSystemMetrics(SM_CXSCREEN) / 2, 0};
    // The text is measured on a screen device context with the form's font selected, so the size
    // matches what the static control will draw. The previous font is put back before the DC is
    // released.
    HDC dc = GetDC(nullptr);
    HGDIOBJ old = SelectObject(dc, Font());
    // With DT_CALCRECT nothing is drawn. The rectangle's bottom grows to fit the wrapped lines,
    // and its width can shrink to the longest line or grow for a word wider than the limit.
    DrawTextA(dc, text.c_str(), static_cast<int>(text.size()), &textRect,
              DT_CALCRECT | DT_WORDBREAK | DT_NOPREFIX | DT_EXPANDTABS);
    SelectObject(dc, old);
    ReleaseDC(nullptr, dc);
    int textWidth = textRect.right - textRect.left;
    // An empty text measures zero high; the floor of 13 keeps the text control one line tall.
    int textHeight = std::max<int>(textRect.bottom - textRect.top, 13);

    // Example with two buttons and a 200-pixel text: the buttons take 2*75+6 = 156, the text
    // starts at 12+32+12 = 56, and the client width is max(56+200+12, 156+24) = 268.
    int buttonsWidth = static_cast<int>(choices.size()) * kButtonWidth + (static_cast<int>(choices.size()) - 1) * kButtonGap;
    int textLeft = kMargin + kIconSize + kMargin;
    int clientWidth = std::max(textLeft + textWidth + kMargin, buttonsWidth + 2 * kMargin);
    // For a 13-pixel text the body is 32 high, the buttons sit at 12+32+12 = 56, and the client
    // height is 56+25+12 = 93.
    int bodyHeight = std::max(kIconSize, textHeight);
    int buttonsTop = kMargin + bodyHeight + kMargin;
    int clientHeight = buttonsTop + kButtonHeight + kMargin;

    CreateHandle(MessageDlgCaption(type), clientWidth, clientHeight, WS_POPUP | WS_CAPTION | WS_SYSMENU,
                 WS_EX_DLGMODALFRAME, owner);
    icon_.Create(*this, "", SS_ICON, kMargin, kMargin, kIconSize, kIconSize);
    // System icons are shared: nothing to destroy.
    SendMessageA(icon_.Handle(), STM_SETICON, reinterpret_cast<WPARAM>(LoadIconA(nullptr, IconOf(type))), 0);
    // A text shorter than the icon is centred beside it: (32-13)/2 puts it 9 pixels below the top
    // margin.
    int textTop = kMargin + (bodyHeight - textHeight) / 2;
    text_.Create(*this, text, SS_LEFT, textLeft, textTop, textWidth, textHeight);

    // The buttons are centred as a row; in the example above the first one starts at (268-156)/2 =
    // 56.
    int left = (clientWidth - buttonsWidth) / 2;
    buttons_.resize(choices.size());
    for (size_t i = 0; i < choices.size(); ++i) {
      buttons_[i] = std::make_unique<TButton>();
      TButton& button = *buttons_[i];
      int32_t result = choices[i].result;
      // Passing the result as the control id makes the id reported by DM_GETDEFID the default
      // button's own id.
      button.Create(*this, choices[i].caption, left, buttonsTop, kButtonWidth, kButtonHeight, result);
      // Capturing this is sound for the button's lifetime, because the form owns the buttons
      // through buttons_.
      button.OnClick = [this, result] { SetModalResult(result); };
      if (result == defaultId_)
        SetWindowLongA(button.Handle(), GWL_STYLE, GetWindowLongA(button.Handle(), GWL_STYLE) | BS_DEFPUSHBUTTON);
      left += kButtonWidth + kButtonGap;
    }
    CenterOnScreen();
  }

  // The window is destroyed here, while this class's members and its HandleMessage override still
  // exist. ~TForm runs only after they are gone.
  ~TMessageForm() override { DestroyHandle(); }

protected:
  LRESULT HandleMessage(UINT msg, WPARAM wParam, LPARAM lParam) override {
    // Answers the query for the default push button with the first button's id, flagged with
    // DC_HASDEFID in the high word.
    if (msg == DM_GETDEFID) return MAKELRESULT(defaultId_, DC_HASDEFID);
    return TForm::HandleMessage(msg, wParam, lParam);
  }

private:
  TStaticControl icon_;
  TStaticControl text_;
  std::vector<std::unique_ptr<TButton>> buttons_;
  int32_t defaultId_ = mrOk;
};

}  // namespace

const char* MessageDlgCaption(TMsgDlgType type) {
  switch (type) {
    case TMsgDlgType::Error:
      return "Error";
    case TMsgDlgType::Confirmation:
      return "Confirm";
    case TMsgDlgType::Information:
      break;
  }
  return "Information";
}

int32_t MessageDlg(TApplication& app, const std::string& text, TMsgDlgType type, TMsgDlgButtons buttons,
                   HWND owner) {
  TMessageForm form(app, text, type, buttons, owner);
  // If the window could not be created, the call answers as though the user had pressed Esc.
  if (!form.Handle()) return EscapeResult(buttons);
  return form.ShowModal(EscapeResult(buttons));
}
