// The main window during a real download: its controls where the layout puts them, and a
// picture of it taken from the screen, kept as a test artifact.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <iostream>
#include <string>
#include <vector>

#include "EndToEndFixture.h"
#include "PngFile.h"

namespace {

// The window as drawn on the screen, top row first, three bytes a pixel.
struct TPicture {
  int32_t Width = 0;
  int32_t Height = 0;
  POINT ClientOrigin{};  // where the client area starts in the picture
  std::vector<uint8_t> Rgb;

  COLORREF At(int32_t clientX, int32_t clientY) const {
    int32_t x = clientX + ClientOrigin.x, y = clientY + ClientOrigin.y;
    if (x < 0 || y < 0 || x >= Width || y >= Height) return CLR_INVALID;
    const uint8_t* p = &Rgb[(static_cast<size_t>(y) * Width + x) * 3];
    return RGB(p[0], p[1], p[2]);
  }
  // Pixels of a client rectangle darker than mid grey: drawn text and lines.
  int32_t DarkPixels(const RECT& r) const {
    int32_t count = 0;
    for (int32_t y = r.top; y < r.bottom; ++y)
      for (int32_t x = r.left; x < r.right; ++x) {
        COLORREF c = At(x, y);
        if (c != CLR_INVALID && GetRValue(c) + GetGValue(c) + GetBValue(c) < 3 * 100) ++count;
      }
    return count;
  }
};

TPicture TakePicture(HWND window) {
  TPicture picture;
  RECT bounds;
  GetWindowRect(window, &bounds);
  POINT origin{0, 0};
  ClientToScreen(window, &origin);
  picture.Width = bounds.right - bounds.left;
  picture.Height = bounds.bottom - bounds.top;
  picture.ClientOrigin = {origin.x - bounds.left, origin.y - bounds.top};

  HDC screen = GetDC(nullptr);
  HDC memory = CreateCompatibleDC(screen);
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof info.bmiHeader;
  info.bmiHeader.biWidth = picture.Width;
  info.bmiHeader.biHeight = -picture.Height;  // top row first
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  void* bits = nullptr;
  HBITMAP bitmap = CreateDIBSection(screen, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  bool copied = false;
  if (bitmap) {
    HGDIOBJ old = SelectObject(memory, bitmap);
    copied = BitBlt(memory, 0, 0, picture.Width, picture.Height, screen, bounds.left, bounds.top, SRCCOPY) != FALSE;
    GdiFlush();
    if (copied) {
      const auto* bgra = static_cast<const uint8_t*>(bits);
      picture.Rgb.resize(static_cast<size_t>(picture.Width) * picture.Height * 3);
      for (size_t i = 0; i < static_cast<size_t>(picture.Width) * picture.Height; ++i) {
        picture.Rgb[i * 3] = bgra[i * 4 + 2];
        picture.Rgb[i * 3 + 1] = bgra[i * 4 + 1];
        picture.Rgb[i * 3 + 2] = bgra[i * 4];
      }
    }
    SelectObject(memory, old);
    DeleteObject(bitmap);
  }
  DeleteDC(memory);
  ReleaseDC(nullptr, screen);
  if (!copied) picture.Width = picture.Height = 0;
  return picture;
}

bool SameClass(const TChildControl& control, const char* name) { return lstrcmpiA(control.ClassName.c_str(), name) == 0; }

void ExpectBounds(const TChildControl* control, const char* what, RECT expected) {
  ASSERT_NE(control, nullptr) << what;
  EXPECT_EQ(control->Bounds.left, expected.left) << what;
  EXPECT_EQ(control->Bounds.top, expected.top) << what;
  EXPECT_EQ(control->Bounds.right, expected.right) << what;
  EXPECT_EQ(control->Bounds.bottom, expected.bottom) << what;
  EXPECT_TRUE(control->Visible) << what;
}

TEST_F(EndToEnd, WindowDuringADownloadShowsItsControlsWhereTheLayoutPutsThem) {
  const std::string exe = MakeProgramFolder(true);
  TChild& listener = Listener(exe);
  TManagerWindow manager = Manager();

  // A slow file runs while two more wait in the list.
  TChild& slow = Request(Url("/slow?size=2097152&piece=16384&delay=20"), work_ + "\\slow.bin",
                         "||Window picture file|0|2048|0", "--no-wait");
  ASSERT_EQ(slow.WaitExit(kWaitMs), 0) << slow.Output();
  for (const char* name : {"1", "2"}) {
    TChild& waiting = Request(Url("/file?size=65536"), work_ + "\\waiting" + name + ".bin",
                              std::string("||Waiting file ") + name + "|0|64|0", "--no-wait");
    ASSERT_EQ(waiting.WaitExit(kWaitMs), 0) << waiting.Output();
  }
  // The pointer out of the way: a hint over the list would cover part of the picture.
  SetCursorPos(GetSystemMetrics(SM_CXSCREEN) - 1, GetSystemMetrics(SM_CYSCREEN) - 1);

  TWindowState state = WaitForWindow(manager, false, [](const TWindowState& s) {
    return s.BarVisible && s.RowCount == 2 && s.BarMax == 2097152 && s.BarPosition * 4 >= s.BarMax &&
           s.BarPosition * 4 <= s.BarMax * 3 && s.Title.size() > 1 && s.Title.back() == '%';
  });
  TPicture picture = TakePicture(manager.Main);
  EXPECT_EQ(state.Name, "Window picture file");
  EXPECT_EQ(state.Progress.rfind("Downloading at ", 0), 0u) << state.Progress;

  // With nothing stored the window takes the default bounds 340 x 375: a client area of
  // 332 x 348. The controls are laid out for the design's 322 x 400 and follow their anchors.
  RECT client;
  GetClientRect(manager.Main, &client);
  EXPECT_EQ(client.right, 332);
  EXPECT_EQ(client.bottom, 348);
  const LONG dx = client.right - 322, dy = client.bottom - 400;
  std::vector<TChildControl> controls = ChildControls(manager.Main);
  auto find = [&](const char* className, const std::string& text) -> const TChildControl* {
    for (const TChildControl& control : controls)
      if (SameClass(control, className) && (text.empty() || control.Text == text)) return &control;
    return nullptr;
  };
  std::vector<const TChildControl*> labels;
  for (const TChildControl& control : controls)
    if (SameClass(control, "Static")) labels.push_back(&control);
  std::sort(labels.begin(), labels.end(),
            [](const TChildControl* a, const TChildControl* b) { return a->Bounds.top < b->Bounds.top; });
  ASSERT_EQ(labels.size(), 2u);
  ExpectBounds(labels[0], "name label", {3, 10, 318 + dx, 23});
  ExpectBounds(labels[1], "progress label", {3, 25, 318 + dx, 38});
  const TChildControl* bar = find("msctls_progress32", "");
  ExpectBounds(bar, "progress bar", {3, 44, 319 + dx, 57});
  ExpectBounds(find("Button", "Cancel"), "Cancel", {3, 61, 78, 86});
  ExpectBounds(find("Button", "Pause"), "Pause", {81, 61, 156, 86});
  ExpectBounds(find("Button", "Options"), "Options", {244 + dx, 61, 319 + dx, 86});
  const TChildControl* status = find("msctls_statusbar32", "");
  ASSERT_NE(status, nullptr);
  ExpectBounds(status, "status bar", {0, 380 + dy, 322 + dx, 400 + dy});
  const TChildControl* list = find("SysListView32", "");
  ExpectBounds(list, "list", {3, 90, 319 + dx, status->Bounds.top - 5});

  // The picture: the whole window, and the controls drawn where they are.
  ASSERT_GT(picture.Width, 0) << "the screen could not be read";
  RECT window;
  GetWindowRect(manager.Main, &window);
  EXPECT_EQ(picture.Width, window.right - window.left);
  EXPECT_EQ(picture.Height, window.bottom - window.top);
  CreateDirectoryA(kArtifacts.c_str(), nullptr);
  const std::string file = kArtifacts + "\\window-during-download.png";
  ASSERT_TRUE(WritePng(file, picture.Width, picture.Height, picture.Rgb)) << file;
  std::cout << "screenshot of the window during a download: " << VESK_INTEGRATION_ARTIFACTS
            << "/window-during-download.png\n";
  RecordProperty("screenshot", VESK_INTEGRATION_ARTIFACTS "/window-during-download.png");

  // At least a quarter of the bar is filled in one colour, and its far end is not.
  const RECT& b = bar->Bounds;
  int32_t middle = (b.top + b.bottom) / 2;
  COLORREF fill = picture.At(b.left + 4, middle);
  int32_t filled = 0, span = (b.right - b.left) / 5;
  for (int32_t x = b.left + 4; x < b.left + 4 + span; ++x) filled += picture.At(x, middle) == fill;
  EXPECT_GE(filled * 10, span * 8) << "the bar's filled part is not one colour";
  EXPECT_NE(picture.At(b.right - 4, middle), fill) << "the bar looks full";
  EXPECT_GT(picture.DarkPixels(labels[0]->Bounds), 20) << "no name drawn";
  EXPECT_GT(picture.DarkPixels(labels[1]->Bounds), 20) << "no progress text drawn";
  RECT rows = list->Bounds;
  rows.top += 20;  // below the column headers
  rows.bottom = rows.top + 40;
  EXPECT_GT(picture.DarkPixels(rows), 20) << "no rows drawn";
  RECT versionPanel{status->Bounds.left, status->Bounds.top, status->Bounds.left + 90, status->Bounds.bottom};
  EXPECT_GT(picture.DarkPixels(versionPanel), 20) << "no version drawn";

  // All three end, each announced to the client that started the manager.
  EXPECT_TRUE(WaitUntil([&] { return listener.Count("finished") == 3; })) << listener.Output();
  EXPECT_EQ(CloseManager(manager, kWaitMs), 0);
}

}  // namespace
