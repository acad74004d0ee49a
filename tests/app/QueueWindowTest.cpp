// The main window over a stored queue, under Wine: the placement it comes back with, the two
// menus as the system shows them (with screenshots kept in the build folder), the item menu's
// commands on the list, row colours from the list's custom-draw notices, the close query, and a
// save that fails while the window is destroyed.
#include <windows.h>

#include <commctrl.h>
#include <gtest/gtest.h>

#include <iostream>

#include "MemoryStore.h"
#include "Screenshot.h"
#include "StoredQueueRun.h"
#include "UiTestSupport.h"
#include "app/MainForm.h"
#include "app/SystemAdapters.h"
#include "controls/QuickMenuProp.h"
#include "util/Colors.h"

namespace {

class TNoLinkMessages : public ILinkMessages {
public:
  bool IsLinkMessage(UINT) const override { return false; }
  void HandleLinkMessage(UINT, WPARAM, LPARAM) override {}
};

// One item of a menu as the system holds it.
struct TShownItem {
  std::string caption;  // "-" for a separator
  bool enabled = true;
  bool checked = false;
  bool operator==(const TShownItem&) const = default;
};

std::ostream& operator<<(std::ostream& out, const TShownItem& item) {
  return out << "{" << item.caption << (item.enabled ? "" : " disabled") << (item.checked ? " checked" : "") << "}";
}

std::vector<TShownItem> ItemsOf(HMENU menu) {
  std::vector<TShownItem> items;
  for (int i = 0; i < GetMenuItemCount(menu); ++i) {
    UINT state = GetMenuState(menu, static_cast<UINT>(i), MF_BYPOSITION);
    char text[128] = {};
    GetMenuStringA(menu, static_cast<UINT>(i), text, sizeof(text), MF_BYPOSITION);
    if (state & MF_SEPARATOR)
      items.push_back({"-", true, false});
    else
      items.push_back({text, !(state & (MF_GRAYED | MF_DISABLED)), (state & MF_CHECKED) != 0});
  }
  return items;
}

// What an open popup menu shows, with a screenshot of it.
struct TOpenMenu {
  bool done = false;  // looked for as long as it may take
  bool shown = false;
  std::vector<TShownItem> items;
  RECT rect{};
  size_t colours = 0;
  std::string screenshot;  // the PNG file in the build folder, empty when not written
};

// Inspects the popup menu once it is open, keeps a screenshot, and closes the menu. On a busy
// machine the menu may come late: it looks again a little later, for up to about two seconds.
void InspectOpenMenu(TOpenMenu& open, const std::string& screenshotName, int attempts = 40) {
  HWND menu = FindThreadWindow("#32768", nullptr);
  open.shown = menu && IsWindowVisible(menu);
  if (!open.shown && attempts > 1) {
    RunSoon([&open, screenshotName, attempts] { InspectOpenMenu(open, screenshotName, attempts - 1); }, 50);
    return;
  }
  if (open.shown) {
    open.items = ItemsOf(reinterpret_cast<HMENU>(SendMessageA(menu, MN_GETHMENU, 0, 0)));
    GetWindowRect(menu, &open.rect);
    // Let the menu paint before the picture is taken.
    RedrawWindow(menu, nullptr, nullptr, RDW_UPDATENOW);
    TScreenImage image = CaptureScreen();
    open.colours = image.ColoursIn(open.rect);
    // Not painted yet on a busy machine: the menu's own loop paints it before the next look.
    if (open.colours <= 2 && attempts > 1) {
      RunSoon([&open, screenshotName, attempts] { InspectOpenMenu(open, screenshotName, attempts - 1); }, 50);
      return;
    }
    std::string path = ArtifactPath(screenshotName + ".png"), error;
    if (SavePng(image, path, error))
      open.screenshot = path;
    else
      std::cout << "screenshot not kept: " << error << std::endl;
  }
  open.done = true;
  EndMenu();
}

// Handles messages until the menu was looked at.
void WaitUntilInspected(const TOpenMenu& open) {
  for (int i = 0; i < 200 && !open.done; ++i) PumpFor(20);
}

class QueueWindow : public ::testing::Test {
protected:
  void SetUp() override { app.Initialize(); }
  // Creates and shows the window over the stored queue.
  void Open(const std::function<void(TMySettings&)>& storeSettings = {}) {
    if (storeSettings) {
      TMySettings s(backend->Store(), backend->Root, backend->Key);
      s.Load();
      storeSettings(s);
      s.Save();
    }
    settings = std::make_unique<TMySettings>(backend->Store(), backend->Root, backend->Key);
    TMainFormServices services{h.engines, h.links,     linkMessages, h.clock,   *dialogs,
                               h.files,   h.clipboard, h.shell,      *settings, THarness::kProgram};
    form = std::make_unique<TVeskDownloadManagerMainForm>(app, services);
    app.SetMainForm(form.get());
    form->Create();
    form->ShowCentred();
    PumpFor(50);
  }
  void TearDown() override {
    form.reset();
    TakeQuitMessage(nullptr);
  }
  // Closes the window by its close box's road.
  void Close() {
    HWND hwnd = form->Handle();
    SendMessageA(hwnd, WM_CLOSE, 0, 0);
    PumpFor(20);
  }
  RECT WindowRect() {
    RECT r{};
    GetWindowRect(form->Handle(), &r);
    return r;
  }
  // The list's text colour for a row, or for one of its cells, as its custom-draw notice gives it.
  COLORREF DrawnColour(int row, int subItem) {
    NMLVCUSTOMDRAW draw{};
    draw.nmcd.hdr.hwndFrom = form->DownloadList.Handle();
    draw.nmcd.hdr.idFrom = static_cast<UINT_PTR>(GetDlgCtrlID(form->DownloadList.Handle()));
    draw.nmcd.hdr.code = NM_CUSTOMDRAW;
    draw.nmcd.dwItemSpec = static_cast<DWORD_PTR>(row);
    draw.nmcd.dwDrawStage = CDDS_PREPAINT;
    LRESULT answer = SendMessageA(form->Handle(), WM_NOTIFY, 0, reinterpret_cast<LPARAM>(&draw));
    EXPECT_EQ(answer, CDRF_NOTIFYITEMDRAW);
    draw.nmcd.dwDrawStage = CDDS_ITEMPREPAINT;
    answer = SendMessageA(form->Handle(), WM_NOTIFY, 0, reinterpret_cast<LPARAM>(&draw));
    EXPECT_EQ(answer, CDRF_NOTIFYSUBITEMDRAW);
    if (subItem == 0) return draw.clrText;
    draw.nmcd.dwDrawStage = CDDS_ITEMPREPAINT | CDDS_SUBITEM;
    draw.iSubItem = subItem;
    SendMessageA(form->Handle(), WM_NOTIFY, 0, reinterpret_cast<LPARAM>(&draw));
    return draw.clrText;
  }
  std::vector<std::string> ListNames() {
    std::vector<std::string> names;
    for (int i = 0; i < form->DownloadList.Count(); ++i) names.push_back(form->DownloadList.ItemText(i, 0));
    return names;
  }

  TApplication app;
  std::unique_ptr<TBackend> backend = MakeBackend("Memory");
  std::unique_ptr<TMySettings> settings;
  THarness h;
  IUserDialogs* dialogs = &h.dialogs;
  TNoLinkMessages linkMessages;
  std::unique_ptr<TVeskDownloadManagerMainForm> form;
};

const std::vector<TKept> kMixedQueue = [] {
  TKept failed = Waiting("C", dsError);
  failed.error = "ERROR: Disk full";
  return std::vector<TKept>{Waiting("A"), Waiting("B"), failed, Waiting("D", dsCancelled), Waiting("E", dsFinished)};
}();

TEST_F(QueueWindow, AStoredQueueComesBackWaitingForResume) {
  Open([](TMySettings& s) { StoreRecords(s, kMixedQueue); });
  EXPECT_EQ(ListNames(), (std::vector<std::string>{"A", "B", "C", "D", "E"}));
  EXPECT_EQ(form->DownloadList.ItemText(2, 2), "error");
  EXPECT_EQ(form->CancelBtn.Caption(), "Resume");
  EXPECT_TRUE(form->CancelBtn.Enabled());
  EXPECT_EQ(form->Logic().Current(), nullptr);
}

struct TBoundsCase {
  const char* name;
  int32_t left, top, width, height;
  bool moved;
};

class StoredBounds : public QueueWindow, public ::testing::WithParamInterface<TBoundsCase> {};

TEST_P(StoredBounds, AreRestoredAndBroughtOnScreen) {
  const TBoundsCase& c = GetParam();
  Open([&](TMySettings& s) {
    s.SetInt("Window\\Left", c.left);
    s.SetInt("Window\\Top", c.top);
    s.SetInt("Window\\Width", c.width);
    s.SetInt("Window\\Height", c.height);
  });
  RECT r = WindowRect();
  EXPECT_EQ(r.right - r.left, c.width);
  EXPECT_EQ(r.bottom - r.top, c.height);
  if (c.moved) {
    RECT area{};
    SystemParametersInfoA(SPI_GETWORKAREA, 0, &area, 0);
    EXPECT_GE(r.left, area.left);
    EXPECT_GE(r.top, area.top);
    EXPECT_LE(r.right, area.right);
    EXPECT_LE(r.bottom, area.bottom);
  } else {
    EXPECT_EQ(r.left, c.left);
    EXPECT_EQ(r.top, c.top);
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, StoredBounds,
                         ::testing::Values(TBoundsCase{"AsStored", 60, 70, 500, 420, false},
                                           TBoundsCase{"FarOffScreen", -5000, -4000, 500, 420, true},
                                           TBoundsCase{"BeyondTheRightEdge", 100000, 200, 400, 300, true}),
                         [](const ::testing::TestParamInfo<TBoundsCase>& info) { return info.param.name; });

TEST_F(QueueWindow, TheMinimumSizeHoldsForStoredBounds) {
  Open([](TMySettings& s) {
    s.SetInt("Window\\Width", 10);
    s.SetInt("Window\\Height", -3);
  });
  RECT r = WindowRect();
  EXPECT_EQ(r.right - r.left, 330);
  EXPECT_EQ(r.bottom - r.top, 250);
}

TEST_F(QueueWindow, AMaximisedWindowStaysMaximised) {
  Open([](TMySettings& s) {
    s.SetInt("Window\\State", 2);
    s.SetInt("Window\\Left", 60);
    s.SetInt("Window\\Top", 70);
  });
  EXPECT_TRUE(IsZoomed(form->Handle()));
  EXPECT_EQ(form->WindowState(), wsMaximized);
  Close();
  EXPECT_FALSE(IsWindow(form->Handle()));
  TMySettings s(backend->Store(), backend->Root, backend->Key);
  s.Load();
  EXPECT_EQ(s.GetInt("Window\\State"), 2);
  EXPECT_EQ(s.GetInt("Window\\Left"), 60);  // the normal bounds stay as they were
  EXPECT_EQ(s.GetInt("Window\\Top"), 70);
}

TEST_F(QueueWindow, ANormalWindowStoresWhereItIs) {
  Open();
  SetWindowPos(form->Handle(), nullptr, 33, 44, 480, 360, SWP_NOZORDER);
  Close();
  TMySettings s(backend->Store(), backend->Root, backend->Key);
  s.Load();
  EXPECT_EQ(s.GetInt("Window\\State"), 0);
  EXPECT_EQ((std::vector<int32_t>{s.GetInt("Window\\Left"), s.GetInt("Window\\Top"), s.GetInt("Window\\Width"),
                                  s.GetInt("Window\\Height")}),
            (std::vector<int32_t>{33, 44, 480, 360}));
}

TEST_F(QueueWindow, RowColoursFromTheCustomDrawNotices) {
  Open([](TMySettings& s) { StoreRecords(s, kMixedQueue); });
  const COLORREF text = GetSysColor(COLOR_WINDOWTEXT);
  const COLORREF expected[] = {text, text, 0x000080, 0x808080, 0x808080};
  for (int row = 0; row < 5; ++row) {
    EXPECT_EQ(DrawnColour(row, 0), expected[row]) << row;
    EXPECT_EQ(DrawnColour(row, 1), 0x808080u) << row;
    EXPECT_EQ(DrawnColour(row, 2), 0x808080u) << row;
  }
}

TEST_F(QueueWindow, TheItemMenuOpensOnARightClickWithItsStates) {
  Open([](TMySettings& s) { StoreRecords(s, kMixedQueue); });
  form->DownloadList.SetSelected(2);  // the error row
  PumpFor(20);
  EXPECT_EQ(form->StatusBar.PanelText(1), "ERROR: Disk full");
  // Right on the error row, which the list keeps selected.
  RECT row{};
  row.left = LVIR_BOUNDS;
  SendMessageA(form->DownloadList.Handle(), LVM_GETITEMRECT, 2, reinterpret_cast<LPARAM>(&row));
  LPARAM point = MAKELPARAM(20, (row.top + row.bottom) / 2);
  TOpenMenu open;
  RunSoon([&] { InspectOpenMenu(open, "item-menu"); }, 150);
  // The list tracks the right button until it comes up.
  PostMessageA(form->DownloadList.Handle(), WM_RBUTTONUP, 0, point);
  SendMessageA(form->DownloadList.Handle(), WM_RBUTTONDOWN, MK_RBUTTON, point);
  WaitUntilInspected(open);
  ASSERT_TRUE(open.shown);
  EXPECT_EQ(open.items, (std::vector<TShownItem>{{"Restart", true, false},
                                                 {"Remove", true, false},
                                                 {"-", true, false},
                                                 {"Move up", false, false},
                                                 {"Move down", false, false}}));
  EXPECT_GT(open.colours, 2u) << "the screenshot shows no menu";
  ASSERT_FALSE(open.screenshot.empty());
  std::cout << "screenshot of the item menu: " << open.screenshot << std::endl;
}

TEST_F(QueueWindow, TheOptionsMenuAsShown) {
  Open([](TMySettings& s) {
    s.SetBool("Add completed", false);
    s.SetBool("Auto close", true);
  });
  TOpenMenu open;
  RunSoon([&] { InspectOpenMenu(open, "options-menu"); }, 150);
  SendMessageA(form->OptionsBtn.Handle(), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5, 5));
  WaitUntilInspected(open);
  ASSERT_TRUE(open.shown);
  EXPECT_EQ(open.items, (std::vector<TShownItem>{{"Clear", true, false},
                                                 {"-", true, false},
                                                 {"Add completed items to list", true, false},
                                                 {"Close when downloads are done", true, true},
                                                 {"-", true, false},
                                                 {"Configure proxy server...", true, false},
                                                 {"-", true, false},
                                                 {"Check for updates now", true, false}}));
  // Centred on the button's lower left corner.
  RECT button = form->OptionsBtn.BoundsRect();
  POINT below{button.left, button.bottom};
  MapWindowPoints(form->Handle(), nullptr, &below, 1);
  EXPECT_NEAR((open.rect.left + open.rect.right) / 2, below.x, 1);
  EXPECT_EQ(open.rect.top, below.y);
  EXPECT_GT(open.colours, 2u) << "the screenshot shows no menu";
  ASSERT_FALSE(open.screenshot.empty());
  std::cout << "screenshot of the options menu: " << open.screenshot << std::endl;
}

// Each item of the menus reaches its command: the list shows the result.
TEST_F(QueueWindow, MenuItemsActOnTheList) {
  Open([](TMySettings& s) { StoreRecords(s, kMixedQueue); });
  auto choose = [&](TPopupMenu& menu, const std::string& caption) {
    for (int i = 0; i < menu.Count(); ++i)
      if (menu.Item(i).Caption == caption) return menu.Choose(static_cast<UINT>(i + 1));
    ADD_FAILURE() << caption;
  };
  form->DownloadList.SetSelected(0);
  PumpFor(10);
  choose(form->ItemPopup, "Move down");
  EXPECT_EQ(ListNames(), (std::vector<std::string>{"B", "A", "C", "D", "E"}));
  EXPECT_EQ(form->DownloadList.Selected(), 1);
  choose(form->ItemPopup, "Move up");
  EXPECT_EQ(ListNames(), (std::vector<std::string>{"A", "B", "C", "D", "E"}));
  EXPECT_EQ(form->DownloadList.Selected(), 0);
  form->DownloadList.SetSelected(3);
  PumpFor(10);
  choose(form->ItemPopup, "Remove");
  EXPECT_EQ(ListNames(), (std::vector<std::string>{"A", "B", "C", "E"}));
  form->DownloadList.SetSelected(2);
  PumpFor(10);
  choose(form->ItemPopup, "Restart");
  // Idle: the first waiting entry starts, the restarted one waits behind the others.
  EXPECT_EQ(form->lblName.Caption(), "A");
  EXPECT_EQ(ListNames(), (std::vector<std::string>{"B", "C", "E"}));
  EXPECT_EQ(form->DownloadList.ItemText(1, 2), "");
  choose(form->PopupMenu, "Clear");
  EXPECT_EQ(ListNames(), (std::vector<std::string>{"B", "C"}));
  for (int i = 0; i < 2; ++i) {
    choose(form->PopupMenu, "Add completed items to list");
    EXPECT_EQ(settings->GetBool("Add completed"), form->PopupMenu.Item(3).Checked);
  }
  choose(form->PopupMenu, "Close when downloads are done");
  EXPECT_TRUE(settings->GetBool("Auto close"));
  EXPECT_TRUE(form->Logic().CloseWhenDone());
}

TEST_F(QueueWindow, TheCloseQueryThroughTheCloseBox) {
  Open([](TMySettings& s) { StoreRecords(s, {Waiting("A"), Waiting("B")}); });
  form->CancelBtn.Click();  // Resume
  PumpFor(20);
  ASSERT_EQ(form->lblName.Caption(), "A");
  h.dialogs.answers = {mrCancel};
  Close();
  EXPECT_TRUE(IsWindow(form->Handle()));
  EXPECT_EQ(form->Logic().Current()->GetDisplayName(), "A");
  h.dialogs.answers = {mrYes};
  Close();
  EXPECT_FALSE(IsWindow(form->Handle()));
  EXPECT_EQ(h.dialogs.calls.size(), 2u);
  EXPECT_EQ(Stored(*backend), (std::vector<TKept>{Waiting("B"), Waiting("A")}));
}

TEST_F(QueueWindow, MenuColoursFollowTheSystemColours) {
  bool made = false;
  if (!MenuProp) {
    CreateMenuProp(96);
    made = true;
  }
  Open();
  // The recolouring keeps each base colour's luminance: it starts from the default scheme.
  TQuickMenuProp expected;
  expected.SetDefaults();
  expected.Recolor(AdjustBrightness(GetSysColor(COLOR_BTNFACE), 16));
  MenuProp->SetDefaults();
  ASSERT_NE(MenuProp->Color1, expected.Color1);
  SendMessageA(form->Handle(), WM_SYSCOLORCHANGE, 0, 0);
  EXPECT_EQ(MenuProp->Color1, expected.Color1);
  EXPECT_EQ(MenuProp->Color2, expected.Color2);
  EXPECT_EQ(MenuProp->Shade1, expected.Shade1);
  if (made) FreeMenuProp();
}

// A save refused while the window is destroyed is reported with the real dialog, and the
// destruction still ends in order.
TEST_F(QueueWindow, AFailedSaveAtTheEndIsReportedAndTheEndGoesOn) {
  TWindowDialogs windowDialogs(app);
  dialogs = &windowDialogs;
  auto& store = static_cast<TMemoryStore&>(backend->Store());
  Open([](TMySettings& s) { StoreRecords(s, {Waiting("A")}); });
  windowDialogs.SetOwner(form->Handle());
  // Only what changed is written at the end: here the queue is emptied.
  form->Logic().RemoveActiveClick();
  store.RefuseWrite = [](const std::string& path, const std::string&) {
    return path.find("Downloads") != std::string::npos;
  };
  std::string reported;
  bool done = false;
  std::function<void(int)> answer = [&](int attempts) {
    HWND dialog = FindThreadWindow(nullptr, "Error");
    if (!dialog) {
      if (attempts > 1)
        RunSoon([&answer, attempts] { answer(attempts - 1); }, 50);
      else
        done = true;
      return;
    }
    done = true;
    HWND text = FindWindowExA(dialog, nullptr, "STATIC", nullptr);
    text = FindWindowExA(dialog, text, "STATIC", nullptr);  // after the icon
    char buffer[512] = {};
    GetWindowTextA(text, buffer, sizeof(buffer));
    reported = buffer;
    PostMessageA(dialog, WM_CLOSE, 0, 0);
  };
  RunSoon([&] { answer(40); }, 100);
  h.log.clear();
  Close();
  for (int i = 0; i < 200 && !done; ++i) PumpFor(20);
  EXPECT_EQ(reported.rfind(kQueueSaveFailedText, 0), 0u) << reported;
  EXPECT_FALSE(IsWindow(form->Handle()));
  EXPECT_EQ(h.log, (TCallLog{"closed stamp", "engine released", "library unloaded", "link released"}));
}

}  // namespace
