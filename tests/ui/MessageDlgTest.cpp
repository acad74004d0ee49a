// Message dialogs: captions, button sets, the answer of each button, Esc and the close box,
// a quit message arriving while the dialog is open, and the owner disabled meanwhile.
#include "ui/MessageDlg.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "UiTestSupport.h"
#include "ui/Form.h"

namespace {

// A form with no overrides, used only as an owner window; its destructor destroys the window.
class TPlainForm : public TForm {
public:
  explicit TPlainForm(TApplication& app) : TForm(app) {}
  ~TPlainForm() override { DestroyHandle(); }
};

// Runs action with the dialog of the kind once it is open.
void WhenDialogOpens(TMsgDlgType type, std::function<void(HWND)> action) {
  // MessageDlg runs its own loop until the dialog ends, so the action must be queued before the
  // call and run once a window with the caption for that dialog type exists.
  RunWhenWindowAppears("VeskForm", MessageDlgCaption(type), std::move(action));
}

std::string Text(HWND hwnd) {
  char buffer[256] = {};
  GetWindowTextA(hwnd, buffer, sizeof(buffer));
  return buffer;
}

// Collects the titles of the dialog's direct children of class Button in window order; GW_CHILD
// and GW_HWNDNEXT do not visit grandchildren, and class names are cut at 31 characters.
std::vector<std::string> ButtonCaptions(HWND dialog) {
  std::vector<std::string> captions;
  for (HWND child = GetWindow(dialog, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
    char name[32] = {};
    GetClassNameA(child, name, sizeof(name));
    if (lstrcmpiA(name, "Button") == 0) captions.push_back(Text(child));
  }
  return captions;
}

TEST(MessageDlg, EachButtonGivesItsAnswer) {
  struct Case {
    TMsgDlgType type;
    TMsgDlgButtons buttons;
    std::vector<std::string> captions;
    int pressId;
    int32_t answer;
  };
  const Case cases[] = {
      {TMsgDlgType::Error, TMsgDlgButtons::Ok, {"OK"}, IDOK, mrOk},
      {TMsgDlgType::Confirmation, TMsgDlgButtons::OkCancel, {"OK", "Cancel"}, IDOK, mrOk},
      {TMsgDlgType::Confirmation, TMsgDlgButtons::OkCancel, {"OK", "Cancel"}, IDCANCEL, mrCancel},
      {TMsgDlgType::Information, TMsgDlgButtons::YesNo, {"&Yes", "&No"}, IDYES, mrYes},
      {TMsgDlgType::Information, TMsgDlgButtons::YesNo, {"&Yes", "&No"}, IDNO, mrNo},
      {TMsgDlgType::Confirmation, TMsgDlgButtons::YesNoCancel, {"&Yes", "&No", "Cancel"}, IDYES, mrYes},
      {TMsgDlgType::Confirmation, TMsgDlgButtons::YesNoCancel, {"&Yes", "&No", "Cancel"}, IDNO, mrNo},
      {TMsgDlgType::Confirmation, TMsgDlgButtons::YesNoCancel, {"&Yes", "&No", "Cancel"}, IDCANCEL, mrCancel},
  };
  // Each case presses one button by id with BM_CLICK from inside the dialog's loop; the answer
  // must be the mr value for that id, and the captions must list the button set in order, with &
  // marking access keys.
  for (const Case& c : cases) {
    std::vector<std::string> captions;
    std::string text;
    WhenDialogOpens(c.type, [&](HWND dialog) {
      captions = ButtonCaptions(dialog);
      // The text stays empty unless some child shows exactly the question.
      for (HWND child = GetWindow(dialog, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT))
        if (Text(child) == "The question?") text = Text(child);
      SendMessageA(GetDlgItem(dialog, c.pressId), BM_CLICK, 0, 0);
    });
    EXPECT_EQ(MessageDlg(TestApp(), "The question?", c.type, c.buttons), c.answer) << c.pressId;
    EXPECT_EQ(captions, c.captions);
    EXPECT_EQ(text, "The question?");
  }
}

TEST(MessageDlg, EscAndTheCloseBoxGiveCancelOrNo) {
  struct Case {
    TMsgDlgButtons buttons;
    bool useEsc;
    int32_t answer;
  };
  // Esc and the close box both follow EscapeResult: Cancel if the set has it, else No, else OK.
  const Case cases[] = {
      {TMsgDlgButtons::Ok, true, mrOk},          {TMsgDlgButtons::OkCancel, true, mrCancel},
      {TMsgDlgButtons::YesNo, true, mrNo},       {TMsgDlgButtons::YesNoCancel, true, mrCancel},
      {TMsgDlgButtons::YesNo, false, mrNo},      {TMsgDlgButtons::OkCancel, false, mrCancel},
  };
  for (const Case& c : cases) {
    WhenDialogOpens(TMsgDlgType::Confirmation, [&](HWND dialog) {
      // Posted rather than sent, so the key passes through the dialog's loop as a real key press
      // would, to the focused control when there is one.
      if (c.useEsc)
        PostMessageA(GetFocus() ? GetFocus() : dialog, WM_KEYDOWN, VK_ESCAPE, 0);
      else
        PostMessageA(dialog, WM_CLOSE, 0, 0);
    });
    EXPECT_EQ(MessageDlg(TestApp(), "Esc?", TMsgDlgType::Confirmation, c.buttons), c.answer) << c.useEsc;
  }
}

TEST(MessageDlg, AQuitMessageEndsTheDialogAsCancelOrNoAndIsKept) {
  struct Case {
    TMsgDlgButtons buttons;
    int32_t answer;
  };
  const Case cases[] = {{TMsgDlgButtons::OkCancel, mrCancel}, {TMsgDlgButtons::YesNo, mrNo},
                        {TMsgDlgButtons::YesNoCancel, mrCancel}};
  for (const Case& c : cases) {
    // The dialog ends with the same answer as Esc, and the quit is posted again with its code 5
    // for the outer loop.
    RunSoon([] { PostQuitMessage(5); });
    EXPECT_EQ(MessageDlg(TestApp(), "Quit?", TMsgDlgType::Confirmation, c.buttons), c.answer);
    int code = 0;
    EXPECT_TRUE(TakeQuitMessage(&code));
    EXPECT_EQ(code, 5);
  }
  // A quit already waiting when the dialog opens ends it at once.
  PostQuitMessage(0);
  // No action is queued here; the waiting quit alone must end the dialog with No.
  EXPECT_EQ(MessageDlg(TestApp(), "Quit?", TMsgDlgType::Confirmation, TMsgDlgButtons::YesNo), mrNo);
  EXPECT_TRUE(TakeQuitMessage(nullptr));
}

TEST(MessageDlg, TheOwnerTakesNoInputWhileTheDialogIsOpenButStillHandlesMessages) {
  TPlainForm owner(TestApp());
  owner.CreateHandle("owner", 200, 100);
  owner.Show();
  bool enabledMeanwhile = true;
  // Starts at -1, so a handler that never runs fails the check for 5.
  LRESULT sentMeanwhile = -1;
  WhenDialogOpens(TMsgDlgType::Information, [&](HWND dialog) {
    enabledMeanwhile = IsWindowEnabled(owner.Handle()) != 0;
    // While disabled, the owner still answers sent messages: 5 is the length of its title "owner".
    sentMeanwhile = SendMessageA(owner.Handle(), WM_GETTEXTLENGTH, 0, 0);
    SendMessageA(GetDlgItem(dialog, IDOK), BM_CLICK, 0, 0);
  });
  EXPECT_EQ(MessageDlg(TestApp(), "Info", TMsgDlgType::Information, TMsgDlgButtons::Ok, owner.Handle()), mrOk);
  EXPECT_FALSE(enabledMeanwhile);
  EXPECT_EQ(sentMeanwhile, 5);
  // Once the dialog ends, the owner is enabled again.
  EXPECT_TRUE(IsWindowEnabled(owner.Handle()));
}

}  // namespace
