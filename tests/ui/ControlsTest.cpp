// Controls: the progress bar against its model, the report list view, the status bar panels,
// popup menus, hints, and the common-controls version the manifest selects.
#include <windows.h>

#include <commctrl.h>
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "UiTestSupport.h"
#include "ui/Button.h"
#include "ui/Form.h"
#include "ui/Hints.h"
#include "ui/ListView.h"
#include "ui/PopupMenu.h"
#include "ui/ProgressBar.h"
#include "ui/StatusBar.h"

namespace {

class TPlainForm : public TForm {
public:
  explicit TPlainForm(TApplication& app) : TForm(app) {}
  // Destroys the window while the object is still a TPlainForm, so each test's form is gone when
  // the test returns.
  ~TPlainForm() override { DestroyHandle(); }
};

// The manifest's side-by-side version 6 assembly is loaded from a path holding "common-controls"
// and "_6.0.", in whatever case the system writes it; the path is lowercased before it is
// searched.
TEST(Controls, CommonControlsVersion6IsLoaded) {
  TestApp();
  // The manifest makes the loader take the side-by-side version 6 assembly.
  HMODULE comctl = GetModuleHandleA("comctl32.dll");
  ASSERT_TRUE(comctl);
  char path[MAX_PATH] = {};
  GetModuleFileNameA(comctl, path, MAX_PATH);
  std::string lower = path;
  // tolower takes the byte as unsigned char, so characters above 127 do not give it a negative
  // value.
  for (char& c : lower) c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
  EXPECT_NE(lower.find("common-controls"), std::string::npos) << path;
  EXPECT_NE(lower.find("_6.0."), std::string::npos) << path;
}

TEST(Controls, ProgressBarControlShowsWhatTheModelHolds) {
  TPlainForm form(TestApp());
  form.CreateHandle("bar", 330, 100);
  TProgressBar bar;
  bar.Create(form, 3, 44, 316, 13);
  struct Step {
    int32_t max, position;
  };
  // Covers half full, a position past the range, a negative position, a negative range, zero and
  // the largest int. Each step only requires the control's range to be 0 to the model's Max and
  // its position to equal the model's Position, whatever clamping the model does.
  const Step steps[] = {{2097152, 1048576}, {2097152, 3000000}, {100, -4}, {-5120, 7}, {0, 0}, {INT32_MAX, INT32_MAX - 1}};
  for (const Step& step : steps) {
    bar.SetMax(step.max);
    bar.SetPosition(step.position);
    PBRANGE range{};
    SendMessageA(bar.Handle(), PBM_GETRANGE, FALSE, reinterpret_cast<LPARAM>(&range));
    EXPECT_EQ(range.iLow, 0);
    EXPECT_EQ(range.iHigh, bar.Max()) << step.max;
    EXPECT_EQ(SendMessageA(bar.Handle(), PBM_GETPOS, 0, 0), bar.Position()) << step.max << " " << step.position;
  }
  // A range that shrinks below the position pulls both down alike.
  bar.SetMax(1000);
  bar.SetPosition(900);
  // Position 900 under a new range of 500 is pulled down to 500 in both the model and the control.
  bar.SetMax(500);
  EXPECT_EQ(bar.Position(), 500);
  EXPECT_EQ(SendMessageA(bar.Handle(), PBM_GETPOS, 0, 0), 500);
}

// Counts the range and position messages that reach a progress bar's control.
WNDPROC BarControlProc = nullptr;
int BarRangeMessages = 0, BarPositionMessages = 0;
// Counts the two message kinds, then passes every message on to the control's own procedure so the
// bar keeps working.
LRESULT CALLBACK CountingBarProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == PBM_SETRANGE32) ++BarRangeMessages;
  if (message == PBM_SETPOS) ++BarPositionMessages;
  return CallWindowProcA(BarControlProc, window, message, wParam, lParam);
}

// Each message makes the control repaint: a value that did not change is not sent again.
TEST(Controls, ProgressBarSendsOnlyWhatChanged) {
  TPlainForm form(TestApp());
  form.CreateHandle("bar", 330, 100);
  TProgressBar bar;
  bar.Create(form, 3, 44, 316, 13);
  // SetWindowLongPtrA returns the previous procedure; CountingBarProc forwards to it, so it must
  // be stored before any counted message arrives.
  BarControlProc = reinterpret_cast<WNDPROC>(
      SetWindowLongPtrA(bar.Handle(), GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&CountingBarProc)));
  struct Step {
    const char* what;
    bool max;  // SetMax, else SetPosition
    int32_t value;
    int ranges, positions;  // messages sent by the step
  };
  // With the position at 10, a range of 5 sends one range message and one position message. A
  // later SetPosition(50) clamps to 5, where the bar already is, so nothing is sent.
  const Step steps[] = {
      {"a new range", true, 1000, 1, 0},          {"a new position", false, 10, 0, 1},
      {"the same range", true, 1000, 0, 0},       {"the same position", false, 10, 0, 0},
      {"a range below the position", true, 5, 1, 1},  // the position follows the range down
      {"a position clamped to where it is", false, 50, 0, 0},
  };
  for (const Step& step : steps) {
    BarRangeMessages = BarPositionMessages = 0;
    if (step.max)
      bar.SetMax(step.value);
    else
      bar.SetPosition(step.value);
    EXPECT_EQ(BarRangeMessages, step.ranges) << step.what;
    EXPECT_EQ(BarPositionMessages, step.positions) << step.what;
    EXPECT_EQ(SendMessageA(bar.Handle(), PBM_GETPOS, 0, 0), bar.Position()) << step.what;
  }
  // Puts the control's own procedure back, so later messages, its destruction among them, no
  // longer go through the counters.
  SetWindowLongPtrA(bar.Handle(), GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(BarControlProc));
}

TEST(Controls, ListViewRowsColumnsAndSelection) {
  TPlainForm form(TestApp());
  form.CreateHandle("list", 322, 400);
  TListView list;
  list.Create(form, 3, 90, 316, 285);
  list.AddColumn("Name", 0, TColumnAlignment::Left, true);
  list.AddColumn("Size", 60, TColumnAlignment::Right);
  list.AddColumn("Status", 75, TColumnAlignment::Right);
  RECT client;
  GetClientRect(list.Handle(), &client);
  // The Name column, added with width 0 and true, takes what is left of the client width: the
  // other two take 60 + 75 = 135.
  EXPECT_EQ(list.ColumnWidth(0), client.right - 135);
  EXPECT_EQ(list.ColumnWidth(1), 60);
  EXPECT_EQ(list.ColumnWidth(2), 75);
  EXPECT_TRUE(GetWindowLongA(list.Handle(), GWL_STYLE) & LVS_SINGLESEL);

  int changes = 0;
  list.OnChange = [&] { ++changes; };
  int a = 1, b = 2;
  // Rows added between BeginUpdate and EndUpdate still get the indices 0 and 1 back at once.
  list.BeginUpdate();
  EXPECT_EQ(list.AddItem("A", {"1.5 MB", ""}, &a), 0);
  EXPECT_EQ(list.AddItem("B", {"0.0 ", "error"}, &b), 1);
  list.EndUpdate();
  EXPECT_EQ(list.Count(), 2);
  EXPECT_EQ(list.ItemText(1, 0), "B");
  EXPECT_EQ(list.ItemText(1, 1), "0.0 ");
  EXPECT_EQ(list.ItemText(1, 2), "error");
  EXPECT_EQ(list.Data(0), &a);
  EXPECT_EQ(list.Data(1), &b);
  EXPECT_EQ(list.Selected(), -1);
  list.SetSelected(1);
  EXPECT_EQ(list.Selected(), 1);
  // Only at least one change is required, since selecting may raise more than one notification.
  EXPECT_GT(changes, 0);
  list.Clear();
  EXPECT_EQ(list.Count(), 0);
  EXPECT_EQ(list.Selected(), -1);
}

TEST(Controls, ListViewKeepsTheSelectedRowThroughRowChanges) {
  TPlainForm form(TestApp());
  form.CreateHandle("selection", 322, 300);
  TListView list;
  list.Create(form, 3, 3, 316, 290);
  list.AddColumn("Name", 0, TColumnAlignment::Left, true);
  // Reads the selection from the control itself: the first selected row counting from -1, or -1
  // when none is selected.
  auto controlSelected = [&] {
    return static_cast<int>(SendMessageA(list.Handle(), LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_SELECTED));
  };
  for (const char* name : {"a", "b", "c", "d"}) list.AddItem(name, {}, nullptr);
  struct Step {
    const char* what;
    std::function<void()> run;
    int selected;
  };
  // Trace: a b c d with c at 2; insert x at 0 puts c at 3; insert y at 4 gives x a b c y d, c
  // still 3; deleting a gives 2; deleting y keeps 2.
  const Step steps[] = {
      {"select c", [&] { list.SetSelected(2); }, 2},
      {"insert before", [&] { list.InsertItem(0, "x", {}, nullptr); }, 3},
      {"insert after", [&] { list.InsertItem(4, "y", {}, nullptr); }, 3},
      {"delete before", [&] { list.DeleteItem(1); }, 2},
      {"delete after", [&] { list.DeleteItem(3); }, 2},
      {"select another", [&] { list.SetSelected(0); }, 0},
      {"a click on a row", [&] {
         // Sets the selection in the control directly, bypassing SetSelected, so the model must
         // follow the control; deleting that row then leaves nothing selected.
         LVITEMA item{};
         item.stateMask = LVIS_SELECTED;
         item.state = LVIS_SELECTED;
         SendMessageA(list.Handle(), LVM_SETITEMSTATE, 1, reinterpret_cast<LPARAM>(&item));
       }, 1},
      {"delete the selected", [&] { list.DeleteItem(1); }, -1},
      {"select then clear selection", [&] { list.SetSelected(1); list.SetSelected(-1); }, -1},
      {"select then delete all", [&] { list.SetSelected(0); list.Clear(); }, -1},
  };
  for (const Step& step : steps) {
    step.run();
    EXPECT_EQ(list.Selected(), step.selected) << step.what;
    EXPECT_EQ(controlSelected(), step.selected) << step.what;
  }
}

TEST(Controls, ListViewCustomDrawAsksForEachRowAndEachSubItem) {
  TPlainForm form(TestApp());
  form.CreateHandle("draw", 322, 200);
  TListView list;
  list.Create(form, 3, 3, 316, 190);
  list.AddColumn("Name", 0, TColumnAlignment::Left, true);
  list.AddColumn("Size", 60, TColumnAlignment::Right);
  list.AddColumn("Status", 75, TColumnAlignment::Right);
  int first = 0, second = 0;
  list.AddItem("first", {"1.0 KB", ""}, &first);
  list.AddItem("second", {"2.0 KB", "error"}, &second);
  std::vector<std::pair<int, void*>> rows;
  std::vector<std::pair<int, int>> cells;
  COLORREF cellStart = 0;
  list.OnCustomDrawItem = [&](int index, void* data, COLORREF& color) {
    rows.push_back({index, data});
    // Row 1's colour is set here, and its sub-items must receive that colour as their starting
    // colour (cellStart).
    if (index == 1) color = RGB(128, 0, 0);
  };
  list.OnCustomDrawSubItem = [&](int index, int subItem, void*, COLORREF& color) {
    cells.push_back({index, subItem});
    if (index == 1) cellStart = color;
    color = RGB(128, 128, 128);
  };
  form.Show();
  InvalidateRect(list.Handle(), nullptr, TRUE);
  UpdateWindow(list.Handle());
  // InvalidateRect and UpdateWindow force a paint, and the pump lets it run; at least two row
  // calls are required, since more than one paint may come.
  PumpFor(50);
  ASSERT_GE(rows.size(), 2u);
  EXPECT_EQ(rows[0].first, 0);
  EXPECT_EQ(rows[0].second, &first);
  EXPECT_EQ(rows[1].first, 1);
  EXPECT_EQ(rows[1].second, &second);
  // Sub-items 1 and 2 of each row; the name column keeps the row's colour.
  for (int row = 0; row < 2; ++row)
    for (int sub = 1; sub <= 2; ++sub)
      EXPECT_NE(std::find(cells.begin(), cells.end(), std::make_pair(row, sub)), cells.end()) << row << sub;
  // The name column, sub-item 0, is never asked for, so it keeps the row's colour.
  EXPECT_EQ(std::find(cells.begin(), cells.end(), std::make_pair(0, 0)), cells.end());
  EXPECT_EQ(cellStart, RGB(128, 0, 0));
}

TEST(Controls, StatusBarPanelsAndPlace) {
  TPlainForm form(TestApp());
  // WS_OVERLAPPEDWINDOW gives a resizable frame for the growth step below.
  form.CreateHandle("status", 322, 400, WS_OVERLAPPEDWINDOW);
  TStatusBar status;
  status.Create(form, 20);
  status.SetPanels({{90, TPanelAlignment::Center, "version 1.0.9"}, {50, TPanelAlignment::Left, ""}});
  int edges[4] = {};
  ASSERT_EQ(SendMessageA(status.Handle(), SB_GETPARTS, 4, reinterpret_cast<LPARAM>(edges)), 2);
  EXPECT_EQ(edges[0], 90);
  // The last panel's edge is -1, reaching to the window's right edge, so its width of 50 is not
  // kept.
  EXPECT_EQ(edges[1], -1);
  char text[64] = {};
  SendMessageA(status.Handle(), SB_GETTEXTA, 0, reinterpret_cast<LPARAM>(text));
  // A Center panel's text goes to the control with one leading tab, the status bar's way of
  // centring.
  EXPECT_STREQ(text, "\tversion 1.0.9");
  status.SetPanelText(1, "ERROR: Not found");
  EXPECT_EQ(status.PanelText(1), "ERROR: Not found");
  SendMessageA(status.Handle(), SB_GETTEXTA, 1, reinterpret_cast<LPARAM>(text));
  EXPECT_STREQ(text, "ERROR: Not found");
  RECT r = status.BoundsRect();
  // The bar sits at the bottom of the 400-high form, 20 high as Create was given.
  EXPECT_EQ(r.bottom, 400);
  EXPECT_EQ(r.bottom - r.top, 20);
  // It follows the bottom edge when the form grows.
  RECT outer;
  GetWindowRect(form.Handle(), &outer);
  // Growing the window by 30 moves the bar's bottom from 400 to 430.
  SetWindowPos(form.Handle(), nullptr, 0, 0, outer.right - outer.left, outer.bottom - outer.top + 30,
               SWP_NOMOVE | SWP_NOZORDER);
  EXPECT_EQ(status.BoundsRect().bottom, 430);
}

TEST(Controls, PopupMenuBuildsVisibleItemsAndRunsTheChosenOne) {
  TPopupMenu menu;
  std::vector<std::string> clicked;
  auto record = [&](TMenuItem& item) { clicked.push_back(item.Caption + (item.Checked ? "+" : "-")); };
  menu.Add("Clear", record);
  menu.Add("Remove active downloads", record).Visible = false;
  menu.Add("-");
  TMenuItem& tick = menu.Add("Add completed items to list", record);
  tick.AutoCheck = true;
  menu.Add("Check for updates now", record).Enabled = false;

  UniqueMenu built = menu.Build();
  ASSERT_TRUE(built);
  // Five items were added and the hidden one is not built, leaving Clear, the separator, the tick
  // item and the greyed one at positions 0 to 3.
  ASSERT_EQ(GetMenuItemCount(built.Get()), 4);
  char text[64] = {};
  GetMenuStringA(built.Get(), 0, text, sizeof(text), MF_BYPOSITION);
  EXPECT_STREQ(text, "Clear");
  EXPECT_TRUE(GetMenuState(built.Get(), 1, MF_BYPOSITION) & MF_SEPARATOR);
  EXPECT_FALSE(GetMenuState(built.Get(), 2, MF_BYPOSITION) & MF_CHECKED);
  EXPECT_TRUE(GetMenuState(built.Get(), 3, MF_BYPOSITION) & MF_GRAYED);

  // Choose takes 1-based ids in the order of Add, counting hidden items and the separator.
  // AutoCheck sets Checked before the callback runs, so the record reads "+". Disabled, hidden and
  // unknown ids run nothing.
  menu.Choose(4);  // ticks itself, then runs
  menu.Choose(5);  // disabled: nothing
  menu.Choose(2);  // hidden: nothing
  menu.Choose(99);
  EXPECT_EQ(clicked, std::vector<std::string>{"Add completed items to list+"});
  EXPECT_TRUE(tick.Checked);
  built = menu.Build();
  // A rebuilt menu shows the new check mark at the tick item's position, 2.
  EXPECT_TRUE(GetMenuState(built.Get(), 2, MF_BYPOSITION) & MF_CHECKED);
}

TEST(Controls, PopupMenuOpensAndTheKeyboardChoosesAnItem) {
  TPlainForm form(TestApp());
  form.CreateHandle("menu owner", 200, 100);
  form.Show();
  // Popup menus take keyboard input only while their owner is the foreground window.
  SetForegroundWindow(form.Handle());
  TPopupMenu menu;
  menu.Alignment = TPopupAlignment::Center;
  std::vector<std::string> clicked;
  menu.Add("Restart", [&](TMenuItem& item) { clicked.push_back(item.Caption); });
  menu.Add("Remove", [&](TMenuItem& item) { clicked.push_back(item.Caption); });
  // Popup does not return until the menu closes, so the keys are posted once the menu window
  // (class "#32768") exists. The first Down highlights Restart, the second Remove, and Return
  // chooses it.
  RunWhenWindowAppears("#32768", nullptr, [](HWND popup) {
    PostMessageA(popup, WM_KEYDOWN, VK_DOWN, 0);
    PostMessageA(popup, WM_KEYDOWN, VK_DOWN, 0);
    PostMessageA(popup, WM_KEYDOWN, VK_RETURN, 0);
  });
  menu.Popup(form.Handle(), 100, 100);
  EXPECT_EQ(clicked, std::vector<std::string>{"Remove"});
}

TEST(Controls, HintsBelongToTheirControls) {
  TPlainForm form(TestApp());
  form.CreateHandle("hints", 200, 100);
  TButton cancel, options;
  cancel.Create(form, "Cancel", 3, 61, 75, 25);
  options.Create(form, "Options", 100, 61, 75, 25);
  THints hints;
  hints.Create(form);
  hints.Add(cancel, "Cancel the current download");
  ASSERT_TRUE(hints.Handle());
  // Only cancel was given a hint, so the tooltip control holds one tool and options has no text.
  EXPECT_EQ(SendMessageA(hints.Handle(), TTM_GETTOOLCOUNT, 0, 0), 1);
  EXPECT_EQ(hints.Text(cancel), "Cancel the current download");
  EXPECT_EQ(hints.Text(options), "");
}

}  // namespace
