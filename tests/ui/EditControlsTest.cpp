// Edit box, spin edit and group box: texts, limits, change reports, and the spin edit's arrows.
#include <windows.h>

#include <commctrl.h>
#include <gtest/gtest.h>

#include <string>

#include "UiTestSupport.h"
#include "ui/Edit.h"
#include "ui/Form.h"
#include "ui/GroupBox.h"
#include "ui/SpinEdit.h"

namespace {

class TPlainForm : public TForm {
public:
  explicit TPlainForm(TApplication& app) : TForm(app) {}
  ~TPlainForm() override { DestroyHandle(); }
};

void Type(HWND window, const std::string& text) {
  for (char c : text) SendMessageA(window, WM_CHAR, static_cast<unsigned char>(c), 1);
}

// A spin edit for a port number (0 to 65535, five digits at most) on a plain form.
struct TPortSpin {
  TPlainForm form{TestApp()};
  TSpinEdit spin;
  TPortSpin() {
    form.CreateHandle("spin", 300, 100);
    spin.Create(form, 50, 44, 96, 22);
    spin.SetLimits(0, 65535);
    spin.SetMaxLength(5);
  }
};

TEST(EditControls, EditReportsTypedAndProgramChangesAndHasNoLimitByDefault) {
  TPlainForm form(TestApp());
  form.CreateHandle("edit", 300, 100);
  TEdit edit;
  edit.Create(form, 50, 24, 246, 21);
  int changes = 0;
  edit.OnChange = [&] { ++changes; };
  EXPECT_GE(edit.MaxLength(), 0x7FFFFFFE);
  std::string longText(40000, 'h');  // beyond the system's usual default of 30000
  edit.SetText(longText);
  EXPECT_EQ(edit.Text(), longText);
  EXPECT_EQ(changes, 1);
  edit.SetText(longText);  // the same text again is no change
  EXPECT_EQ(changes, 1);
  edit.SetText("");
  Type(edit.Handle(), "ab");
  EXPECT_EQ(edit.Text(), "ab");
  EXPECT_EQ(changes, 4);
  edit.SetMaxLength(3);
  Type(edit.Handle(), "cd");
  EXPECT_EQ(edit.Text(), "abc");
  EXPECT_EQ(GetWindowLongA(edit.Handle(), GWL_EXSTYLE) & WS_EX_CLIENTEDGE, WS_EX_CLIENTEDGE);
}

TEST(EditControls, SpinEditKeepsItsValueWithinItsLimits) {
  TPortSpin port;
  TSpinEdit& spin = port.spin;
  ASSERT_TRUE(spin.UpDown());
  // Edit box and arrows fill the bounds together.
  RECT outer = spin.OuterRect();
  EXPECT_EQ(outer.left, 50);
  EXPECT_EQ(outer.top, 44);
  EXPECT_EQ(outer.right - outer.left, 96);
  EXPECT_EQ(outer.bottom - outer.top, 22);
  EXPECT_LT(spin.BoundsRect().right, outer.right);
  int lower = -1, upper = -1;
  SendMessageA(spin.UpDown(), UDM_GETRANGE32, reinterpret_cast<WPARAM>(&lower), reinterpret_cast<LPARAM>(&upper));
  EXPECT_EQ(lower, 0);
  EXPECT_EQ(upper, 65535);
  EXPECT_TRUE(GetWindowLongA(spin.UpDown(), GWL_STYLE) & UDS_NOTHOUSANDS);

  struct Case {
    int32_t set;
    int32_t value;
    const char* text;
  };
  const Case cases[] = {{3128, 3128, "3128"}, {70000, 65535, "65535"}, {-1, 0, "0"}, {65535, 65535, "65535"}};
  for (const Case& c : cases) {
    spin.SetValue(c.set);
    EXPECT_EQ(spin.Value(), c.value) << c.set;
    EXPECT_EQ(spin.Text(), c.text) << c.set;
  }
  // Typed text: five digits at most, read within the limits; no text reads as the minimum.
  SetWindowTextA(spin.Handle(), "");
  Type(spin.Handle(), "987654");
  EXPECT_EQ(spin.Text(), "98765");
  EXPECT_EQ(spin.Value(), 65535);
  SetWindowTextA(spin.Handle(), "");
  EXPECT_EQ(spin.Value(), 0);
}

TEST(EditControls, SpinEditArrowsCountWithoutThousandsSeparators) {
  TPortSpin port;
  TSpinEdit& spin = port.spin;
  int changes = 0;
  spin.OnChange = [&] { ++changes; };
  spin.SetValue(1999);
  changes = 0;
  // The arrow keys in the edit box step the value as the arrows do.
  SendMessageA(spin.Handle(), WM_KEYDOWN, VK_UP, 1);
  EXPECT_EQ(spin.Text(), "2000");
  spin.SetValue(65534);
  SendMessageA(spin.Handle(), WM_KEYDOWN, VK_UP, 1);
  EXPECT_EQ(spin.Text(), "65535");
  SendMessageA(spin.Handle(), WM_KEYDOWN, VK_UP, 1);
  EXPECT_EQ(spin.Text(), "65535");
  SendMessageA(spin.Handle(), WM_KEYDOWN, VK_DOWN, 1);
  EXPECT_EQ(spin.Text(), "65534");
  EXPECT_GT(changes, 0);
}

TEST(EditControls, SpinEditEnablesAndShowsItsArrowsWithIt) {
  TPlainForm form(TestApp());
  form.CreateHandle("spin", 300, 100);
  TSpinEdit spin;
  spin.Create(form, 50, 44, 96, 22);
  TControl& control = spin;  // through the base, as generic code reaches it
  control.SetEnabled(false);
  EXPECT_FALSE(IsWindowEnabled(spin.Handle()));
  EXPECT_FALSE(IsWindowEnabled(spin.UpDown()));
  control.SetEnabled(true);
  EXPECT_TRUE(IsWindowEnabled(spin.Handle()));
  EXPECT_TRUE(IsWindowEnabled(spin.UpDown()));
  control.SetVisible(false);
  EXPECT_FALSE(GetWindowLongA(spin.UpDown(), GWL_STYLE) & WS_VISIBLE);
  control.SetVisible(true);
  EXPECT_TRUE(GetWindowLongA(spin.UpDown(), GWL_STYLE) & WS_VISIBLE);
}

TEST(EditControls, GroupBoxFramesAndPlacesWhatItGroups) {
  TPlainForm form(TestApp());
  form.CreateHandle("group", 319, 127);
  TGroupBox box;
  box.Create(form, " Settings ", 5, 5, 306, 81);
  EXPECT_EQ(box.Caption(), " Settings ");
  EXPECT_EQ(GetWindowLongA(box.Handle(), GWL_STYLE) & BS_TYPEMASK, BS_GROUPBOX);
  EXPECT_FALSE(GetWindowLongA(box.Handle(), GWL_STYLE) & WS_TABSTOP);
  EXPECT_EQ(box.FormX(10), 15);
  EXPECT_EQ(box.FormY(22), 27);
  RECT r = box.BoundsRect();
  EXPECT_EQ(r.left, 5);
  EXPECT_EQ(r.right - r.left, 306);
  EXPECT_EQ(r.bottom - r.top, 81);
}

}  // namespace
