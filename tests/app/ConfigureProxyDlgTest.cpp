// The proxy dialog under Wine: its layout, the port field's rule, the ways it closes and their
// answers, where it opens, and a screenshot of it kept beside the test.
#include "app/ConfigureProxyWnd.h"

#include <commctrl.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Screenshot.h"
#include "UiTestSupport.h"

namespace {

class TPlainForm : public TForm {
public:
  explicit TPlainForm(TApplication& app) : TForm(app) {}
  ~TPlainForm() override { DestroyHandle(); }
};

// Reads the font's LOGFONT and returns its face name; the height is written only when a pointer is
// given, so callers that check the face alone pass nullptr. The struct starts zeroed so the face
// name is always terminated.
std::string FaceOf(HFONT font, LONG* height) {
  LOGFONTA info{};
  GetObjectA(font, sizeof info, &info);
  if (height) *height = info.lfHeight;
  return info.lfFaceName;
}

// SetUp creates the dialog only after the main form has a handle, because that handle becomes the
// dialog's owner (checked through GW_OWNER). TearDown undoes the steps in reverse: the dialog
// first, then the main form is detached from the application and destroyed. TakeQuitMessage comes
// last; the closing test also calls it after each case, one of which posts a quit message.
class ProxyDialog : public ::testing::Test {
protected:
  void SetUp() override {
    app.Initialize();
    main = std::make_unique<TPlainForm>(app);
    main->CreateHandle("main", 322, 400);
    main->SetBounds(200, 150, 330, 427);
    app.SetMainForm(main.get());
    main->Show();
    dialog = std::make_unique<TConfigureProxyDlg>(app);
    dialog->Create(main->Handle());
  }
  void TearDown() override {
    dialog.reset();
    app.SetMainForm(nullptr);
    main.reset();
    TakeQuitMessage(nullptr);
  }

  // Shows the dialog; inside its modal loop, runs the steps one after the other from timers.
  bool ExecuteWith(std::vector<std::function<void()>> steps) {
    // The state lives in shared pointers so that every copy of the closure handed to RunSoon sees
    // the same queue, position and retry count. `next` holds the closure that re-arms itself, so
    // the closure keeps a pointer to itself.
    auto queue = std::make_shared<std::vector<std::function<void()>>>(std::move(steps));
    auto index = std::make_shared<size_t>(0);
    auto next = std::make_shared<std::function<void()>>();
    // 100 tries 20 ms apart is the roughly two-second wait for focus described below.
    auto waits = std::make_shared<int>(100);
    *next = [this, queue, index, next, waits] {
      // Once every step has run, the chain stops re-arming itself.
      if (*index >= queue->size()) return;
      // On a busy machine the shown dialog gets its activation and focus late: the steps start
      // once it has them (or after about two seconds, when the steps' checks say what is wrong).
      if (*index == 0 && GetFocus() == nullptr && --*waits > 0) {
        RunSoon(*next, 20);
        return;
      }
      // The index is advanced before the step runs, so the step is not run again if messages are
      // pumped while it runs.
      std::function<void()> step = (*queue)[(*index)++];
      step();
      RunSoon(*next, 20);
    };
    // The first timer is armed before Execute, because Execute does not return until the modal
    // loop ends.
    RunSoon(*next, 50);
    bool result = dialog->Execute();
    // What is left of the steps runs off before the next show.
    PumpFor(30);
    *next = nullptr;
    return result;
  }

  RECT Bounds(const TControl& control) const { return control.BoundsRect(); }

  TApplication app;
  std::unique_ptr<TPlainForm> main;
  std::unique_ptr<TConfigureProxyDlg> dialog;
};

TEST_F(ProxyDialog, LaidOutAsDescribed) {
  EXPECT_EQ(dialog->Caption(), "Proxy server...");
  EXPECT_FALSE(dialog->Visible());
  RECT client = dialog->ClientRect();
  EXPECT_EQ(client.right, 319);
  EXPECT_EQ(client.bottom, 127);
  LONG style = GetWindowLongA(dialog->Handle(), GWL_STYLE);
  EXPECT_TRUE(style & WS_CAPTION);
  EXPECT_TRUE(style & WS_SYSMENU);
  EXPECT_FALSE(style & WS_THICKFRAME);
  EXPECT_FALSE(style & (WS_MINIMIZEBOX | WS_MAXIMIZEBOX));
  EXPECT_TRUE(GetWindowLongA(dialog->Handle(), GWL_EXSTYLE) & WS_EX_DLGMODALFRAME);
  EXPECT_EQ(GetWindow(dialog->Handle(), GW_OWNER), main->Handle());

  struct Place {
    const char* name;
    RECT bounds;
    int left, top, width, height;
  };
  // Each expected place is left, top, width, height in dialog client coordinates. The spin field
  // is measured with OuterRect rather than BoundsRect.
  const Place places[] = {
      {"OKBtn", Bounds(dialog->OKBtn), 155, 95, 75, 25},
      {"CancelBtn", Bounds(dialog->CancelBtn), 235, 95, 75, 25},
      {"GroupBox1", Bounds(dialog->GroupBox1), 5, 5, 306, 81},
      // Inside the box: its offsets plus the box's own 5, 5.
      {"Label1", Bounds(dialog->Label1), 15, 27, 25, 13},
      {"ProxyEdit", Bounds(dialog->ProxyEdit), 55, 24, 246, 21},
      {"Label2", Bounds(dialog->Label2), 15, 52, 20, 13},
      {"ProxyPortSpin", dialog->ProxyPortSpin.OuterRect(), 55, 49, 96, 22},
  };
  // Width and height are derived from the rectangle. For example, OKBtn must span 155 to 230
  // across and 95 to 120 down.
  for (const Place& p : places) {
    EXPECT_EQ(p.bounds.left, p.left) << p.name;
    EXPECT_EQ(p.bounds.top, p.top) << p.name;
    EXPECT_EQ(p.bounds.right - p.bounds.left, p.width) << p.name;
    EXPECT_EQ(p.bounds.bottom - p.bounds.top, p.height) << p.name;
  }
  EXPECT_EQ(dialog->OKBtn.Caption(), "OK");
  EXPECT_EQ(dialog->CancelBtn.Caption(), "Cancel");
  EXPECT_EQ(dialog->GroupBox1.Caption(), " Settings ");
  EXPECT_EQ(dialog->Label1.Caption(), "HTTP");
  EXPECT_EQ(dialog->Label2.Caption(), "Port");

  // The buttons have a font of their own; every other control has the form's.
  LONG height = 0;
  // A negative lfHeight gives the character height rather than the cell height, so -11 is the
  // requested point size at the screen's resolution.
  EXPECT_EQ(FaceOf(dialog->OKBtn.Font(), &height), "Plumate fonts");
  EXPECT_EQ(height, -11);
  EXPECT_EQ(FaceOf(dialog->CancelBtn.Font(), nullptr), "Plumate fonts");
  EXPECT_EQ(FaceOf(dialog->ProxyEdit.Font(), &height), "Tahoma");
  EXPECT_EQ(height, -11);
  // The two HFONT handles are compared directly: the spin field and the label use the form's own
  // font object, not a copy of it.
  EXPECT_EQ(dialog->ProxyPortSpin.Font(), dialog->Font());
  EXPECT_EQ(dialog->Label1.Font(), dialog->Font());

  // The fields: the host without a length limit, the port 0 to 65535 in at most five digits,
  // 80 at design, and disabled while the host is empty.
  EXPECT_GE(dialog->ProxyEdit.MaxLength(), 65535);
  EXPECT_EQ(dialog->ProxyPortSpin.MinValue(), 0);
  EXPECT_EQ(dialog->ProxyPortSpin.MaxValue(), 65535);
  // The five-character limit fits 65535 only because of UDS_NOTHOUSANDS below. With a thousands
  // separator the up-down would write "65,535", which is six characters.
  EXPECT_EQ(SendMessageA(dialog->ProxyPortSpin.Handle(), EM_GETLIMITTEXT, 0, 0), 5);
  EXPECT_TRUE(GetWindowLongA(dialog->ProxyPortSpin.UpDown(), GWL_STYLE) & UDS_NOTHOUSANDS);
  EXPECT_EQ(dialog->ProxyPortSpin.Text(), "80");
  EXPECT_FALSE(dialog->ProxyPortSpin.Enabled());

  // Tab order: OK, Cancel, then the host and the port inside the box (which takes part once a
  // host enables it).
  dialog->SetHost("h");
  std::vector<HWND> order;
  HWND at = GetNextDlgTabItem(dialog->Handle(), nullptr, FALSE);
  // Five stops are collected, so the fifth must wrap back to OKBtn, showing a cycle of exactly
  // four controls.
  for (int i = 0; i < 5 && at; ++i) {
    order.push_back(at);
    at = GetNextDlgTabItem(dialog->Handle(), at, FALSE);
  }
  EXPECT_EQ(order, (std::vector<HWND>{dialog->OKBtn.Handle(), dialog->CancelBtn.Handle(), dialog->ProxyEdit.Handle(),
                                      dialog->ProxyPortSpin.Handle(), dialog->OKBtn.Handle()}));
}

TEST_F(ProxyDialog, OpensOnOkCentredOnTheMainWindowWithTheFieldsAsSet) {
  struct Case {
    std::string host;
    int32_t port;
    std::string portText;
    bool portEnabled;
  };
  // The last two cases show that SetPort values outside 0 to 65535 come out clamped in the field
  // (70000 shows as 65535, -1 as 0). The blank-only host counts as empty and leaves the port
  // disabled.
  const Case cases[] = {
      {"proxy.local", 3128, "3128", true},
      {"", 3128, "3128", false},
      {"   ", 8080, "8080", false},
      {"h", 70000, "65535", true},  // the field keeps its limits
      {"h", -1, "0", true},
  };
  for (const Case& c : cases) {
    dialog->SetHost(c.host);
    dialog->SetPort(c.port);
    HWND focus = nullptr;
    bool enabled = false;
    std::string portText;
    RECT shown{};
    bool visible = false, mainEnabled = true;
    // Everything is sampled from inside the modal loop, while the dialog is shown, before Cancel
    // closes it.
    ExecuteWith({[&] {
      focus = GetFocus();
      enabled = dialog->ProxyPortSpin.Enabled();
      portText = dialog->ProxyPortSpin.Text();
      GetWindowRect(dialog->Handle(), &shown);
      visible = dialog->Visible();
      mainEnabled = IsWindowEnabled(main->Handle()) != FALSE;
      dialog->CancelBtn.Click();
    }});
    EXPECT_TRUE(visible) << c.host;
    EXPECT_FALSE(mainEnabled) << c.host;
    EXPECT_EQ(focus, dialog->OKBtn.Handle()) << c.host;
    EXPECT_EQ(enabled, c.portEnabled) << '"' << c.host << '"';
    EXPECT_EQ(portText, c.portText) << c.port;
    // Cancel leaves the host as it was set, blanks included.
    EXPECT_EQ(dialog->Host(), c.host);
    RECT mainRect;
    GetWindowRect(main->Handle(), &mainRect);
    // Centres are compared within one pixel, since halving an odd width or height rounds down.
    EXPECT_NEAR((shown.left + shown.right) / 2, (mainRect.left + mainRect.right) / 2, 1);
    EXPECT_NEAR((shown.top + shown.bottom) / 2, (mainRect.top + mainRect.bottom) / 2, 1);
    EXPECT_FALSE(dialog->Visible());
    EXPECT_TRUE(IsWindowEnabled(main->Handle()));
  }
}

TEST_F(ProxyDialog, DialogStaysOnTheDesktopWhenTheMainWindowHangsOffItsCorner) {
  // The main window starts 300 pixels left of and 350 above the virtual screen's origin. Centring
  // the dialog on it would put the dialog partly off the desktop, so the test expects the dialog
  // pulled in to that origin.
  main->SetBounds(GetSystemMetrics(SM_XVIRTUALSCREEN) - 300, GetSystemMetrics(SM_YVIRTUALSCREEN) - 350, 330, 427);
  RECT shown{};
  ExecuteWith({[&] {
    GetWindowRect(dialog->Handle(), &shown);
    dialog->CancelBtn.Click();
  }});
  EXPECT_EQ(shown.left, GetSystemMetrics(SM_XVIRTUALSCREEN));
  EXPECT_EQ(shown.top, GetSystemMetrics(SM_YVIRTUALSCREEN));
}

TEST_F(ProxyDialog, PortFieldFollowsTheHostAsItIsTyped) {
  dialog->SetHost("");
  std::vector<bool> enabled;
  ExecuteWith({[&] {
                 HWND edit = dialog->ProxyEdit.Handle();
                 // Two blanks and a tab leave the host effectively empty, so the port stays off;
                 // the final 'p' turns it on. WM_CHAR's lParam of 1 is a repeat count of one.
                 for (char c : std::string("  \tp")) {
                   SendMessageA(edit, WM_CHAR, static_cast<unsigned char>(c), 1);
                   enabled.push_back(dialog->ProxyPortSpin.Enabled());
                 }
                 // Emptied again, the field goes off again; set by the program, it follows too.
                 SetWindowTextA(edit, "");
                 enabled.push_back(dialog->ProxyPortSpin.Enabled());
                 dialog->SetHost("proxy");
                 enabled.push_back(dialog->ProxyPortSpin.Enabled());
               },
               [&] { dialog->OKBtn.Click(); }});
  EXPECT_EQ(enabled, (std::vector<bool>{false, false, false, true, false, true}));
  // The up-down half of the spin field follows the edit's enabled state.
  EXPECT_TRUE(IsWindowEnabled(dialog->ProxyPortSpin.UpDown()));
}

TEST_F(ProxyDialog, EachWayOfClosingGivesItsAnswer) {
  struct Case {
    const char* name;
    std::vector<std::function<void(TConfigureProxyDlg&)>> steps;
    bool result;
  };
  // Keys are posted rather than sent, so they reach the dialog through its own modal loop, as real
  // input would.
  auto post = [](HWND window, UINT msg, WPARAM key) { PostMessageA(window, msg, key, 1); };
  // A case that must not close the dialog checks that it is both visible and still in its modal
  // loop, and then closes it with OK or Cancel.
  auto stillOpen = [](TConfigureProxyDlg& d) { EXPECT_TRUE(d.Visible() && d.InModal()); };
  auto ok = [](TConfigureProxyDlg& d) { d.OKBtn.Click(); };
  auto cancel = [](TConfigureProxyDlg& d) { d.CancelBtn.Click(); };
  const Case cases[] = {
      {"OK", {ok}, true},
      {"Cancel", {cancel}, false},
      {"close box", {[](TConfigureProxyDlg& d) { PostMessageA(d.Handle(), WM_CLOSE, 0, 0); }}, false},
      {"Esc released on the form", {[&](TConfigureProxyDlg& d) { post(d.Handle(), WM_KEYUP, VK_ESCAPE); }}, false},
      {"another key released on the form",
       {[&](TConfigureProxyDlg& d) { post(d.Handle(), WM_KEYUP, 'A'); }, stillOpen, ok},
       true},
      {"Esc in the host field", {[&](TConfigureProxyDlg& d) { post(d.ProxyEdit.Handle(), WM_KEYDOWN, VK_ESCAPE); }},
       false},
      {"Enter on the focused OK", {[&](TConfigureProxyDlg&) { post(GetFocus(), WM_KEYDOWN, VK_RETURN); }}, true},
      {"Enter on the focused Cancel",
       {[&](TConfigureProxyDlg& d) {
          SetFocus(d.CancelBtn.Handle());
          post(d.CancelBtn.Handle(), WM_KEYDOWN, VK_RETURN);
        }},
       false},
      // No button is the default: Enter in a field does nothing.
      {"Enter in the host field",
       {[&](TConfigureProxyDlg& d) {
          SetFocus(d.ProxyEdit.Handle());
          post(d.ProxyEdit.Handle(), WM_KEYDOWN, VK_RETURN);
        },
        stillOpen, cancel},
       false},
      {"quit message", {[](TConfigureProxyDlg&) { PostQuitMessage(5); }}, false},
  };
  for (const Case& c : cases) {
    dialog->SetHost("proxy.local");
    std::vector<std::function<void()>> steps;
    // Each step captures the loop's reference into `cases`, which outlives the ExecuteWith call.
    for (const auto& step : c.steps) steps.push_back([&] { step(*dialog); });
    EXPECT_EQ(ExecuteWith(steps), c.result) << c.name;
    EXPECT_FALSE(dialog->Visible()) << c.name;
    // Clears the quit message the quit-message case posts, so it does not end the next case's
    // modal loop.
    TakeQuitMessage(nullptr);
  }
}

TEST_F(ProxyDialog, ScreenshotIsKeptAsAnArtifact) {
  dialog->SetHost("proxy.example.com");
  dialog->SetPort(3128);
  std::string path = ArtifactPath("proxy-dialog.png");
  // The old file is deleted first, so the size check below cannot pass on a screenshot from an
  // earlier run.
  DeleteFileA(path.c_str());
  std::string error;
  bool saved = false;
  ExecuteWith({[] {},  // a moment for the dialog to reach the display
               [&] {
                 // Invalidating and updating the dialog and all its children at once makes it
                 // paint before the screen is captured.
                 RedrawWindow(dialog->Handle(), nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN);
                 PumpFor(100);
                 RECT area;
                 GetWindowRect(dialog->Handle(), &area);
                 saved = SavePng(CaptureScreen(area), path, error);
                 dialog->CancelBtn.Click();
               }});
  ASSERT_TRUE(saved) << error;
  WIN32_FILE_ATTRIBUTE_DATA data{};
  ASSERT_TRUE(GetFileAttributesExA(path.c_str(), GetFileExInfoStandard, &data));
  // Only the low 32 bits of the size are checked; a PNG of a dialog stays far below 4 GiB.
  EXPECT_GT(data.nFileSizeLow, 100u);
  std::printf("proxy dialog screenshot: %s\n", path.c_str());
}

}  // namespace
