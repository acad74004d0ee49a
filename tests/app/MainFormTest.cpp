// The main window over the logic, under Wine: its controls as laid out, what the logic shows in
// them, the routing of link and private messages, the Options menu, and a close that arrives
// while a link message is handled.
#include "app/MainForm.h"

#include <commctrl.h>
#include <gtest/gtest.h>

#include "Fakes.h"
#include "UiTestSupport.h"

namespace {

constexpr UINT kLinkMessage = WM_APP + 40;

class TFakeLinkMessages : public ILinkMessages {
public:
  std::vector<UINT> handled;
  std::function<void()> whileHandling;
  bool IsLinkMessage(UINT msg) const override { return msg == kLinkMessage; }
  void HandleLinkMessage(UINT msg, WPARAM, LPARAM) override {
    handled.push_back(msg);
    if (whileHandling) whileHandling();
  }
};

class MainForm : public ::testing::Test {
protected:
  void SetUp() override {
    h.files.versions[THarness::kProgram] = "1.0.9.0";
    TMainFormServices services{h.engines, h.links,     linkMessages, h.clock,    h.dialogs,
                               h.files,   h.clipboard, h.shell,      h.settings, THarness::kProgram};
    // An application object of its own: the test's end quits it.
    app.Initialize();
    form = std::make_unique<TVeskDownloadManagerMainForm>(app, services);
    app.SetMainForm(form.get());
    form->Create();
    form->ShowCentred();
  }
  void TearDown() override {
    form.reset();
    TakeQuitMessage(nullptr);
  }
  void Request(const std::string& name, int32_t sizeKB = 1024) { h.Request(name, sizeKB); }

  TApplication app;
  THarness h;
  TFakeLinkMessages linkMessages;
  std::unique_ptr<TVeskDownloadManagerMainForm> form;
};

RECT Bounds(const TControl& control) { return control.BoundsRect(); }

TEST_F(MainForm, ControlsAsLaidOut) {
  EXPECT_EQ(form->Caption(), "Orbalune Download Manager");
  EXPECT_EQ(app.Title(), "Orbalune Download Manager");
  RECT client = form->ClientRect();
  RECT cancel = Bounds(form->CancelBtn);
  EXPECT_EQ(cancel.left, 3);
  EXPECT_EQ(cancel.top, 61);
  EXPECT_EQ(cancel.right - cancel.left, 75);
  EXPECT_EQ(form->CancelBtn.Caption(), "Cancel");
  EXPECT_FALSE(form->CancelBtn.Enabled());
  EXPECT_FALSE(form->PauseBtn.Visible());
  EXPECT_FALSE(form->ProgressBar.Visible());
  RECT options = Bounds(form->OptionsBtn);
  EXPECT_EQ(client.right - options.right, 322 - 319);
  EXPECT_EQ(form->OptionsBtn.Caption(), "Options");
  RECT list = Bounds(form->DownloadList);
  EXPECT_EQ(list.top, 90);
  EXPECT_EQ(Bounds(form->StatusBar).top - list.bottom, 5);
  EXPECT_EQ(form->StatusBar.PanelText(0), "version 1.0.9");
  EXPECT_EQ(form->lblName.Caption(), "");
  EXPECT_EQ(form->Hints.Text(form->CancelBtn), "Cancel the current download");
  EXPECT_EQ(form->Hints.Text(form->OptionsBtn), "Downloader options");
  EXPECT_EQ(form->Hints.Text(form->PauseBtn), "Stop this download but keep it in the list");
  EXPECT_EQ(form->Hints.Text(form->DownloadList), "Right-click items for more options");
  MINMAXINFO info{};
  SendMessageA(form->Handle(), WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&info));
  EXPECT_EQ(info.ptMinTrackSize.x, 330);
  EXPECT_EQ(info.ptMinTrackSize.y, 250);
  EXPECT_TRUE(h.links.link != nullptr);
}

TEST_F(MainForm, ResizingKeepsTheAnchors) {
  RECT outer;
  GetWindowRect(form->Handle(), &outer);
  RECT listBefore = Bounds(form->DownloadList);
  SetWindowPos(form->Handle(), nullptr, 0, 0, outer.right - outer.left + 100, outer.bottom - outer.top + 50,
               SWP_NOMOVE | SWP_NOZORDER);
  RECT client = form->ClientRect();
  EXPECT_EQ(client.right - Bounds(form->OptionsBtn).right, 3);
  EXPECT_EQ(Bounds(form->CancelBtn).left, 3);
  RECT list = Bounds(form->DownloadList);
  EXPECT_EQ(list.right - list.left, listBefore.right - listBefore.left + 100);
  EXPECT_EQ(list.bottom - list.top, listBefore.bottom - listBefore.top + 50);
  EXPECT_EQ(Bounds(form->StatusBar).top - list.bottom, 5);
  EXPECT_EQ(Bounds(form->lblName).right, client.right - 4);
}

TEST_F(MainForm, ADownloadAsTheWindowShowsIt) {
  Request("A", 3072);
  Request("B");
  ASSERT_EQ(form->DownloadList.Count(), 1);
  EXPECT_EQ(form->DownloadList.ItemText(0, 0), "B");
  EXPECT_EQ(form->DownloadList.ItemText(0, 1), "1.0 MB");
  EXPECT_EQ(form->DownloadList.ItemText(0, 2), "");
  EXPECT_EQ(form->lblName.Caption(), "A");
  EXPECT_TRUE(form->PauseBtn.Visible());
  EXPECT_TRUE(form->ProgressBar.Visible());
  EXPECT_TRUE(form->CancelBtn.Enabled());
  int32_t id = form->Logic().Current()->TransferId;
  h.engines.events->EngineEvent(id, kTransferTotal, 3145728);
  h.clock.now += 1000;
  h.engines.events->EngineEvent(id, kTransferProgress, 1572864);
  EXPECT_EQ(SendMessageA(form->ProgressBar.Handle(), PBM_GETPOS, 0, 0), 1572864);
  EXPECT_EQ(SendMessageA(form->ProgressBar.Handle(), PBM_GETRANGE, FALSE, 0), 3145728);
  EXPECT_EQ(app.Title(), "50%");
  EXPECT_EQ(form->Caption(), "Orbalune Download Manager");
  EXPECT_EQ(form->lblProgress.Caption(), "Downloading at 2 MB/s (1.50 MB of 3.00 MB) ");
  // The end is posted to the window and handled from its message loop.
  h.engines.events->EngineEvent(id, kTransferEnd, 0);
  PumpFor(50);
  EXPECT_EQ(form->lblName.Caption(), "B");
  ASSERT_EQ(form->DownloadList.Count(), 1);
  EXPECT_EQ(form->DownloadList.ItemText(0, 0), "A");
  EXPECT_EQ(form->DownloadList.ItemText(0, 2), "error");
  EXPECT_EQ(form->DownloadList.Data(0), &form->Logic().Queue().At(0));
}

TEST_F(MainForm, PauseAndResumeThroughTheButtons) {
  Request("A");
  h.dialogs.answers = {mrYes};
  form->PauseBtn.Click();
  EXPECT_EQ(form->CancelBtn.Caption(), "Resume");
  EXPECT_EQ(form->CancelBtn.Tag, 1);
  EXPECT_TRUE(form->CancelBtn.Enabled());
  EXPECT_FALSE(form->PauseBtn.Visible());
  form->CancelBtn.Click();
  PumpFor(50);
  EXPECT_EQ(form->CancelBtn.Caption(), "Cancel");
  EXPECT_EQ(form->lblName.Caption(), "A");
}

TEST_F(MainForm, LinkMessagesGoToTheLinkAndOthersDoNot) {
  SendMessageA(form->Handle(), kLinkMessage, 1, 2);
  SendMessageA(form->Handle(), kLinkMessage + 1, 1, 2);
  EXPECT_EQ(linkMessages.handled, std::vector<UINT>{kLinkMessage});
}

TEST_F(MainForm, ACloseDuringALinkMessageWaitsForIt) {
  HWND hwnd = form->Handle();
  bool aliveAfterClose = false;
  linkMessages.whileHandling = [&] {
    SendMessageA(hwnd, WM_CLOSE, 0, 0);
    aliveAfterClose = IsWindow(hwnd) && !form->Logic().Destroying();
  };
  SendMessageA(hwnd, kLinkMessage, 0, 0);
  EXPECT_TRUE(aliveAfterClose);
  EXPECT_TRUE(IsWindow(hwnd));
  EXPECT_EQ(h.links.closedStamps, 0);
  PumpFor(50);
  EXPECT_FALSE(IsWindow(hwnd));
  EXPECT_EQ(h.links.closedStamps, 1);
}

TEST_F(MainForm, DestroyingTheWindowEndsTheLogicInOrder) {
  Request("A");
  h.log.clear();
  form->DestroyHandle();
  EXPECT_EQ(h.log, (TCallLog{"closed stamp", "engine released", "library unloaded", "link released"}));
  EXPECT_FALSE(form->Timer.Enabled());
  EXPECT_TRUE(TakeQuitMessage(nullptr));
  EXPECT_TRUE(app.Terminating());
}

// The title bar's minimise minimises the application window, which hides the form; the state
// the window is closed in is what the store keeps.
TEST_F(MainForm, TheStateOfAMinimisedWindowIsMinimised) {
  SendMessageA(form->Handle(), WM_SYSCOMMAND, SC_MINIMIZE, 0);
  PumpFor(50);
  EXPECT_TRUE(IsIconic(app.Handle()));
  EXPECT_EQ(form->WindowState(), wsMinimized);
  SendMessageA(app.Handle(), WM_SYSCOMMAND, SC_RESTORE, 0);
  PumpFor(50);
  EXPECT_EQ(form->WindowState(), wsNormal);
  SendMessageA(form->Handle(), WM_SYSCOMMAND, SC_MINIMIZE, 0);
  PumpFor(50);
  form->DestroyHandle();
  EXPECT_EQ(h.settings.GetInt("Window\\State"), wsMinimized);
}

// A window destroyed without a close (the program quits) is still live while its state and
// bounds are stored.
TEST_F(MainForm, AWindowDestroyedByTheQuitStoresItsBounds) {
  RECT r;
  GetWindowRect(form->Handle(), &r);
  form->DestroyHandle();
  EXPECT_EQ(h.settings.GetInt("Window\\State"), wsNormal);
  EXPECT_EQ(h.settings.GetInt("Window\\Left"), r.left);
  EXPECT_EQ(h.settings.GetInt("Window\\Width"), r.right - r.left);
  EXPECT_EQ(h.settings.GetInt("Window\\Height"), r.bottom - r.top);
}

TEST_F(MainForm, OptionsMenuOpensOnTheLeftPressOnly) {
  h.settings.SetBool("Add completed", true);
  bool menuShown = false;
  RunWhenWindowAppears("#32768", nullptr, [&](HWND) {
    menuShown = true;
    PostMessageA(form->Handle(), WM_CANCELMODE, 0, 0);
    EndMenu();
  });
  SendMessageA(form->OptionsBtn.Handle(), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5, 5));
  EXPECT_TRUE(menuShown);
  EXPECT_TRUE(form->PopupMenu.Item(3).Checked);  // "Add completed items to list", from the setting
  int opened = 0;
  RunSoon([&] {
    if (FindThreadWindow("#32768", nullptr)) ++opened;
    EndMenu();
  }, 50);
  SendMessageA(form->OptionsBtn.Handle(), WM_RBUTTONDOWN, MK_RBUTTON, MAKELPARAM(5, 5));
  PumpFor(100);
  EXPECT_EQ(opened, 0);
}

TEST_F(MainForm, OptionTicksReachTheSettings) {
  TMenuItem& closeWhenDone = form->PopupMenu.Item(4);
  EXPECT_EQ(closeWhenDone.Caption, "Close when downloads are done");
  form->PopupMenu.Choose(5);
  EXPECT_TRUE(h.settings.GetBool("Auto close"));
  EXPECT_TRUE(form->Logic().CloseWhenDone());
  form->PopupMenu.Choose(4);
  EXPECT_TRUE(h.settings.GetBool("Add completed"));
}

}  // namespace
