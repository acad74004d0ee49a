// Forms: the application window and its title, message routing to the object, errors caught
// at the window procedure, the minimum size, anchors, timers and the modal loop.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "UiTestSupport.h"
#include "ui/Button.h"
#include "ui/Form.h"
#include "ui/Label.h"

namespace {

// Private message numbers above WM_USER: the recording form logs and answers the first one, and
// its handler throws on the second.
constexpr UINT kRecordMessage = WM_USER + 7;
constexpr UINT kThrowMessage = WM_USER + 9;

// Test form that logs kRecordMessage parameters, throws on kThrowMessage and notes WM_DESTROY,
// then passes every other message to TForm. Its destructor destroys the window while this override
// is still the active one, so the WM_DESTROY sent then is still handled by this class.
class TRecordingForm : public TForm {
public:
  explicit TRecordingForm(TApplication& app) : TForm(app) {}
  ~TRecordingForm() override { DestroyHandle(); }
  std::vector<WPARAM> recorded;
  bool destroyed = false;

protected:
  // Answering 42 lets a test tell that this override produced the result, not the default window
  // procedure.
  LRESULT HandleMessage(UINT msg, WPARAM wParam, LPARAM lParam) override {
    if (msg == kRecordMessage) {
      recorded.push_back(wParam);
      return 42;
    }
    // The exception test expects this to be caught at the window procedure, passed to OnException,
    // and turned into a return value of 0.
    if (msg == kThrowMessage) throw std::runtime_error("handler failed");
    if (msg == WM_DESTROY) destroyed = true;
    return TForm::HandleMessage(msg, wParam, lParam);
  }
};

// Reads at most 255 characters of the title; longer titles are cut.
std::string WindowText(HWND hwnd) {
  char buffer[256] = {};
  GetWindowTextA(hwnd, buffer, sizeof(buffer));
  return buffer;
}

TEST(Form, ApplicationTitleIsTheTaskbarTextAndOwnsTheForms) {
  TApplication& app = TestApp();
  TRecordingForm form(app);
  // The form's caption and the application's title are set independently, so SetTitle changes only
  // the application window's text.
  form.CreateHandle("Orbalune Download Manager", 322, 400);
  app.SetTitle("50%");
  EXPECT_EQ(WindowText(app.Handle()), "50%");
  EXPECT_EQ(form.Caption(), "Orbalune Download Manager");
  EXPECT_EQ(app.Title(), "50%");
  // The form belongs to the application window, which alone has the taskbar entry.
  EXPECT_EQ(GetWindow(form.Handle(), GW_OWNER), app.Handle());
  // WS_EX_TOOLWINDOW would keep the application window off the taskbar.
  EXPECT_FALSE(GetWindowLongA(app.Handle(), GWL_EXSTYLE) & WS_EX_TOOLWINDOW);
}

TEST(Form, MessagesReachTheObjectAndClientSizeIsAsAsked) {
  TRecordingForm form(TestApp());
  form.CreateHandle("routing", 322, 400);
  ASSERT_TRUE(form.Handle());
  // FromHandle maps a form's window back to its object and gives nullptr for the application
  // window, which has no TForm behind it.
  EXPECT_EQ(TForm::FromHandle(form.Handle()), &form);
  EXPECT_EQ(TForm::FromHandle(TestApp().Handle()), nullptr);
  // The result is 42 only if the message went through the object to the overridden HandleMessage.
  EXPECT_EQ(SendMessageA(form.Handle(), kRecordMessage, 5, 0), 42);
  EXPECT_EQ(form.recorded, std::vector<WPARAM>{5});
  // The 322x400 passed to CreateHandle is the client size, not the outer size; only right and
  // bottom are checked, as the width and height.
  RECT client = form.ClientRect();
  EXPECT_EQ(client.right, 322);
  EXPECT_EQ(client.bottom, 400);
}

TEST(Form, DestroyingTheWindowRunsTheDerivedHandlerAndDetaches) {
  TRecordingForm form(TestApp());
  form.CreateHandle("destroy", 100, 100);
  HWND hwnd = form.Handle();
  // DestroyHandle must run the derived WM_DESTROY handler, clear the stored handle and destroy the
  // system window.
  form.DestroyHandle();
  EXPECT_TRUE(form.destroyed);
  EXPECT_EQ(form.Handle(), nullptr);
  EXPECT_FALSE(IsWindow(hwnd));
}

TEST(Form, AnExceptionInAHandlerIsReportedAndDoesNotLeaveTheWindowProcedure) {
  TApplication& app = TestApp();
  std::vector<std::string> reported;
  app.OnException = [&](const std::string& message) { reported.push_back(message); };
  TRecordingForm form(app);
  form.CreateHandle("errors", 100, 100);
  // The thrown exception makes SendMessage return 0, and its what() text is what OnException
  // receives.
  EXPECT_EQ(SendMessageA(form.Handle(), kThrowMessage, 0, 0), 0);
  // Cleared before the checks, so the shared test application keeps no handler that captures this
  // test's local vector.
  app.OnException = nullptr;
  EXPECT_EQ(reported, std::vector<std::string>{"handler failed"});
  // The window still works afterwards.
  EXPECT_EQ(SendMessageA(form.Handle(), kRecordMessage, 1, 0), 42);
}

TEST(Form, MinimumSizeHoldsForTheProgramAndTheUser) {
  TRecordingForm form(TestApp());
  form.CreateHandle("min", 322, 400);
  // The limits apply to the outer window rectangle: a 100x100 request from the program is raised
  // to 330x250, and WM_GETMINMAXINFO reports the same limits for resizing by the user.
  form.SetMinSize(330, 250);
  SetWindowPos(form.Handle(), nullptr, 0, 0, 100, 100, SWP_NOMOVE | SWP_NOZORDER);
  RECT r;
  GetWindowRect(form.Handle(), &r);
  EXPECT_EQ(r.right - r.left, 330);
  EXPECT_EQ(r.bottom - r.top, 250);
  MINMAXINFO info{};
  SendMessageA(form.Handle(), WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&info));
  EXPECT_EQ(info.ptMinTrackSize.x, 330);
  EXPECT_EQ(info.ptMinTrackSize.y, 250);
  // Larger sizes are taken as they are.
  SetWindowPos(form.Handle(), nullptr, 0, 0, 500, 600, SWP_NOMOVE | SWP_NOZORDER);
  GetWindowRect(form.Handle(), &r);
  EXPECT_EQ(r.right - r.left, 500);
  EXPECT_EQ(r.bottom - r.top, 600);
}

TEST(Form, AnchorsKeepTheDistancesToTheirSides) {
  struct Case {
    const char* name;
    uint8_t anchors;
    RECT expected;  // after the client grows from 300x200 to 340x230
  };
  // Each label starts at 10,20 with size 50x25, so it is 240 from the right and 155 from the
  // bottom of the 300x200 client; after growth a right anchor keeps 240 (right 340-240=100) and a
  // bottom anchor keeps 155 (bottom 230-155=75), while an unanchored side moves with the opposite
  // one and the size is kept.
  const Case cases[] = {
      {"left top", akLeft | akTop, {10, 20, 60, 45}},
      {"left top right", akLeft | akTop | akRight, {10, 20, 100, 45}},
      {"top right", akTop | akRight, {50, 20, 100, 45}},
      {"all four", akLeft | akTop | akRight | akBottom, {10, 20, 100, 75}},
      {"left bottom", akLeft | akBottom, {10, 50, 60, 75}},
  };
  TRecordingForm form(TestApp());
  // WS_OVERLAPPEDWINDOW gives a resizable frame; the growth is added to the outer size, which
  // grows the client by the same 40 and 30, as the ASSERTs check before the labels are read.
  form.CreateHandle("anchors", 300, 200, WS_OVERLAPPEDWINDOW);
  std::vector<TLabel> labels(std::size(cases));
  for (size_t i = 0; i < std::size(cases); ++i) {
    labels[i].Create(form, cases[i].name, 10, 20, 50, 25);
    labels[i].SetAnchors(cases[i].anchors);
  }
  RECT outer;
  GetWindowRect(form.Handle(), &outer);
  SetWindowPos(form.Handle(), nullptr, 0, 0, outer.right - outer.left + 40, outer.bottom - outer.top + 30,
               SWP_NOMOVE | SWP_NOZORDER);
  ASSERT_EQ(form.ClientRect().right, 340);
  ASSERT_EQ(form.ClientRect().bottom, 230);
  for (size_t i = 0; i < std::size(cases); ++i) {
    RECT r = labels[i].BoundsRect();
    EXPECT_EQ(r.left, cases[i].expected.left) << cases[i].name;
    EXPECT_EQ(r.top, cases[i].expected.top) << cases[i].name;
    EXPECT_EQ(r.right, cases[i].expected.right) << cases[i].name;
    EXPECT_EQ(r.bottom, cases[i].expected.bottom) << cases[i].name;
  }
}

TEST(Form, SettingBoundsMovesTheAnchorDistances) {
  TRecordingForm form(TestApp());
  form.CreateHandle("bounds", 300, 200, WS_OVERLAPPEDWINDOW);
  TLabel label;
  label.Create(form, "list", 10, 20, 280, 170);
  label.SetAnchors(akLeft | akTop | akRight | akBottom);
  label.SetBounds(10, 20, 280, 150);  // now 30 pixels above the bottom edge
  RECT outer;
  GetWindowRect(form.Handle(), &outer);
  SetWindowPos(form.Handle(), nullptr, 0, 0, outer.right - outer.left, outer.bottom - outer.top + 50,
               SWP_NOMOVE | SWP_NOZORDER);
  // The client grows from 200 to 250; with the 30 pixels from SetBounds the bottom is 220, whereas
  // the 10 pixels left by Create (200-190) would give 240.
  EXPECT_EQ(label.BoundsRect().bottom, 250 - 30);
}

TEST(Form, TimerRunsWhileEnabledOnly) {
  TRecordingForm form(TestApp());
  form.CreateHandle("timer", 100, 100);
  TTimer timer;
  int ticks = 0;
  timer.OnTimer = [&] { ++ticks; };
  // Creating the timer does not start it: 100 ms of pumping at a 20 ms interval must give no tick
  // until SetEnabled(true).
  timer.Create(form, 1);
  timer.SetInterval(20);
  PumpFor(100);
  EXPECT_EQ(ticks, 0);
  timer.SetEnabled(true);
  PumpFor(200);
  EXPECT_GT(ticks, 0);
  timer.SetEnabled(false);
  // Taken right after disabling; any tick after this point fails the last check.
  int stopped = ticks;
  PumpFor(100);
  EXPECT_EQ(ticks, stopped);
}

TEST(Form, ModalLoopEndsWithTheResultAndReenablesTheOtherWindows) {
  TRecordingForm owner(TestApp());
  owner.CreateHandle("owner", 200, 100);
  owner.Show();
  TRecordingForm dialog(TestApp());
  dialog.CreateHandle("dialog", 100, 100, WS_POPUP | WS_CAPTION | WS_SYSMENU, 0, owner.Handle());
  bool ownerEnabledMeanwhile = true;
  // The action runs inside ShowModal's loop: it notes whether the owner was disabled, sets result
  // 6 and posts WM_NULL so the loop gets a message, returns from waiting and sees the result.
  RunSoon([&] {
    ownerEnabledMeanwhile = IsWindowEnabled(owner.Handle()) != 0;
    dialog.SetModalResult(6);
    PostMessageA(dialog.Handle(), WM_NULL, 0, 0);
  });
  // The argument of ShowModal is the result used when the loop ends by closing or by a quit, as
  // the next two tests show.
  EXPECT_EQ(dialog.ShowModal(2), 6);
  EXPECT_FALSE(ownerEnabledMeanwhile);
  EXPECT_TRUE(IsWindowEnabled(owner.Handle()));
  // The ended dialog is hidden, not destroyed.
  EXPECT_FALSE(dialog.Visible());
}

TEST(Form, ClosingAModalFormGivesTheCancelResultAndKeepsTheWindow) {
  TRecordingForm dialog(TestApp());
  dialog.CreateHandle("dialog", 100, 100, WS_POPUP | WS_CAPTION | WS_SYSMENU);
  RunSoon([&] { PostMessageA(dialog.Handle(), WM_CLOSE, 0, 0); });
  // WM_CLOSE ends the loop with the result passed in, 2, and the window is kept rather than
  // destroyed.
  EXPECT_EQ(dialog.ShowModal(2), 2);
  EXPECT_TRUE(IsWindow(dialog.Handle()));
}

TEST(Form, AQuitMessageEndsTheModalLoopAndIsPostedAgain) {
  TRecordingForm dialog(TestApp());
  dialog.CreateHandle("dialog", 100, 100, WS_POPUP | WS_CAPTION | WS_SYSMENU);
  RunSoon([] { PostQuitMessage(3); });
  // The quit ends the loop with the passed result 7 and is posted again, so TakeQuitMessage still
  // finds its exit code 3.
  EXPECT_EQ(dialog.ShowModal(7), 7);
  int code = 0;
  EXPECT_TRUE(TakeQuitMessage(&code));
  EXPECT_EQ(code, 3);
}

TEST(Form, ButtonClicksAndMousePressesReachTheirHandlers) {
  TRecordingForm form(TestApp());
  form.CreateHandle("buttons", 200, 100);
  TButton button;
  button.Create(form, "Options", 10, 10, 75, 25);
  int clicks = 0;
  std::vector<std::pair<TMouseButton, POINT>> presses;
  button.OnClick = [&] { ++clicks; };
  button.Click();
  EXPECT_EQ(clicks, 1);
  button.OnMouseDown = [&](TMouseButton b, int x, int y) { presses.push_back({b, POINT{x, y}}); };
  // MAKELPARAM puts x in the low word and y in the high word; OnMouseDown receives them separately
  // with the button.
  SendMessageA(button.Handle(), WM_RBUTTONDOWN, MK_RBUTTON, MAKELPARAM(3, 4));
  SendMessageA(button.Handle(), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5, 6));
  // The left press on a button control captures the mouse; releasing it keeps the capture from
  // reaching later tests.
  ReleaseCapture();
  ASSERT_EQ(presses.size(), 2u);
  EXPECT_EQ(presses[0].first, TMouseButton::Right);
  EXPECT_EQ(presses[0].second.x, 3);
  EXPECT_EQ(presses[0].second.y, 4);
  EXPECT_EQ(presses[1].first, TMouseButton::Left);
  EXPECT_EQ(presses[1].second.x, 5);
  EXPECT_EQ(presses[1].second.y, 6);
  EXPECT_EQ(clicks, 1);  // a press is not a click
}

TEST(Form, ControlPropertiesRoundTrip) {
  TRecordingForm form(TestApp());
  form.CreateHandle("properties", 200, 100);
  TLabel label;
  label.Create(form, "lblName", 3, 10, 150, 13);
  EXPECT_EQ(label.Caption(), "lblName");
  label.SetCaption("");
  EXPECT_EQ(label.Caption(), "");
  // Captions come back byte for byte, including the empty one, the double space and the trailing
  // space.
  label.SetCaption("Downloading at 0 /s (0.00  of 2.00 MB) ");
  EXPECT_EQ(label.Caption(), "Downloading at 0 /s (0.00  of 2.00 MB) ");
  EXPECT_TRUE(label.Visible());
  label.SetVisible(false);
  EXPECT_FALSE(label.Visible());
  label.SetEnabled(false);
  EXPECT_FALSE(label.Enabled());
  // A label created on a form uses the form's font, read back here with WM_GETFONT.
  EXPECT_EQ(SendMessageA(label.Handle(), WM_GETFONT, 0, 0), reinterpret_cast<LRESULT>(form.Font()));
}

}  // namespace
