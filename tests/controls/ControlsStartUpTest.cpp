// Control library start-up and end: the stylus option from the registry, the selection cursors
// and their hot spot, cursor clip, desktop bounds with injected monitors, and the end steps.
#include "controls/ControlsStartUp.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "ChildProcess.h"
#include "base/Registry.h"
#include "base/GdiHandles.h"
#include "controls/InterfaceState.h"
#include "controls/QuickMenuProp.h"
#include "controls/QuickTimer.h"
#include "controls/SharedTimer.h"
#include "ui/Screen.h"
#include "util/Colors.h"

namespace {

// The tests write under their own HKEY_CURRENT_USER key and delete it whole before and after each
// test, so no case ever sees a value left by an earlier one.
constexpr char kTestKey[] = "Software\\VeskTests\\Controls";
const std::string kStylusKey = std::string(kTestKey) + "\\Shared\\General";

// A registry value exactly as it is handed to SetValueEx: the value type plus its raw bytes.
struct RegValue {
  DWORD type;
  std::vector<BYTE> data;
};

// Stores the characters without a terminating zero, so "1" is one byte; the type can be switched,
// as the REG_EXPAND_SZ case does.
RegValue Text(const std::string& s, DWORD type = REG_SZ) {
  return {type, std::vector<BYTE>(s.begin(), s.end())};
}
// The same text with one zero byte added, as a value written with its terminator would be: "1"
// becomes the two bytes '1', 0.
RegValue TextWithZero(const std::string& s) {
  RegValue v = Text(s);
  v.data.push_back(0);
  return v;
}
// Copies the four bytes of n in memory order, giving a four-byte REG_DWORD value.
RegValue Dword(DWORD n) {
  return {REG_DWORD, std::vector<BYTE>(reinterpret_cast<BYTE*>(&n), reinterpret_cast<BYTE*>(&n) + 4)};
}

void DeleteTestKey() { RegDeleteKeyTree(HKEY_CURRENT_USER, kTestKey); }

// ASSERT_EQ inside a void helper only leaves this helper on failure, so the calling test keeps
// running and its later checks report what follows from the missing value.
void WriteValue(const std::string& key, const char* name, const RegValue& value) {
  TRegKey k;
  ASSERT_EQ(k.CreateKeyEx(HKEY_CURRENT_USER, key, KEY_ALL_ACCESS), ERROR_SUCCESS);
  ASSERT_EQ(k.SetValueEx(name, value.type, value.data.data(), static_cast<DWORD>(value.data.size())), ERROR_SUCCESS);
}

// Makes the key with no values in it, for the case where the key exists but UseStylus does not.
void CreateKey(const std::string& key) {
  TRegKey k;
  ASSERT_EQ(k.CreateKeyEx(HKEY_CURRENT_USER, key, KEY_ALL_ACCESS), ERROR_SUCCESS);
}

// UseStylus is library-wide state read by other tests, so the fixture turns it off again after
// each test.
class StylusOptionTest : public testing::Test {
protected:
  void SetUp() override { DeleteTestKey(); }
  void TearDown() override {
    DeleteTestKey();
    SetStylus(false);
  }
};

// Each row presets the option with SetStylus(before), reads the registry, and checks the result.
// The rows show which values decide the option: REG_SZ or REG_EXPAND_SZ text that parses as a
// number, with leading blanks, a sign or a $, 0x or x hex prefix, sets it from zero or nonzero. A
// missing key, a non-text type or unparsable text leaves the current option unchanged: "abc" gives
// false after false and true after true.
TEST_F(StylusOptionTest, OptionTable) {
  enum Setup { NoKey, KeyWithoutValue, WithValue };
  struct Case {
    const char* name;
    Setup setup;
    RegValue value;
    bool before;
    bool expected;
  };
  const Case cases[] = {
      {"missing key", NoKey, {}, false, false},
      {"missing key keeps the current option", NoKey, {}, true, true},
      {"missing value", KeyWithoutValue, {}, false, false},
      {"\"1\"", WithValue, Text("1"), false, true},
      {"\"2\"", WithValue, Text("2"), false, true},
      {"\"1\" stored with its zero", WithValue, TextWithZero("1"), false, true},
      {"\"0\"", WithValue, Text("0"), true, false},
      {"empty text", WithValue, Text(""), false, false},
      {"\"abc\"", WithValue, Text("abc"), false, false},
      {"\"abc\" keeps a current True", WithValue, Text("abc"), true, true},
      {"leading blanks", WithValue, Text("  3"), false, true},
      {"trailing blank", WithValue, Text("1 "), false, false},
      {"negative", WithValue, Text("-1"), false, true},
      {"hex with $", WithValue, Text("$10"), false, true},
      {"hex with 0x, zero", WithValue, Text("0x0"), true, false},
      {"hex with x", WithValue, Text("x1"), false, true},
      {"expandable text", WithValue, Text("1", REG_EXPAND_SZ), false, true},
      {"DWORD 1 is not text", WithValue, Dword(1), false, false},
      {"DWORD 0 keeps a current True", WithValue, Dword(0), true, true},
      {"binary", WithValue, {REG_BINARY, {'1', 0}}, false, false},
      {"multi-string", WithValue, {REG_MULTI_SZ, {'1', 0, 0}}, false, false},
  };
  // Deleting the key on every row keeps one row's value from reaching the next.
  for (const Case& c : cases) {
    DeleteTestKey();
    if (c.setup == KeyWithoutValue) CreateKey(kStylusKey);
    if (c.setup == WithValue) WriteValue(kStylusKey, "UseStylus", c.value);
    SetStylus(c.before);
    ReadStylusOption(HKEY_CURRENT_USER, kStylusKey);
    EXPECT_EQ(UseStylus, c.expected) << c.name;
    // The two derived values are checked in every row, including rows where the read changes
    // nothing, so they must follow the option's final state.
    EXPECT_EQ(StylusValue1, c.expected ? -1 : 1) << c.name;
    EXPECT_EQ(StylusValue2, c.expected ? 79 : 59) << c.name;
  }
}

// The no-argument read uses the shared settings key under HKEY_CURRENT_USER. The test removes only
// the value it wrote, and turns the option off before reading again, so the final false shows that
// a missing value leaves the option as it was.
TEST_F(StylusOptionTest, ReadFromTheSharedSettingsKey) {
  const std::string key = "Software\\Tarvenic\\Shared\\General";
  WriteValue(key, "UseStylus", Text("1"));
  ReadStylusOption();
  EXPECT_TRUE(UseStylus);
  TRegKey k;
  ASSERT_EQ(k.OpenKeyEx(HKEY_CURRENT_USER, key, KEY_SET_VALUE), ERROR_SUCCESS);
  k.DeleteValue("UseStylus");
  k.Close();
  SetStylus(false);
  ReadStylusOption();
  EXPECT_FALSE(UseStylus);
}

// --- Cursors ---

enum class Pixel { Transparent, Black, White, Inverted };

// The AND and XOR masks of a monochrome 32 x 32 cursor, read back from the system.
struct CursorImage {
  bool monochrome = false;
  int32_t width = 0, height = 0;
  DWORD hotX = 0, hotY = 0;
  std::vector<uint8_t> rows;  // 64 top-down rows of 4 bytes: AND rows, then XOR rows

  // Standard monochrome cursor masks: AND bit 1 with XOR 0 is transparent and with XOR 1 inverts
  // the screen; AND 0 shows the XOR bit, 0 black and 1 white. Bits run most significant first, so
  // x = 9, y = 7 reads byte 7 * 4 + 1 = 29, shifted right by 6.
  Pixel At(int x, int y) const {
    auto bit = [&](int row) { return (rows[row * 4 + x / 8] >> (7 - x % 8)) & 1; };
    int andBit = bit(y), xorBit = bit(32 + y);
    if (andBit) return xorBit ? Pixel::Inverted : Pixel::Transparent;
    return xorBit ? Pixel::White : Pixel::Black;
  }
};

// Returns nullopt only for a null cursor or a failed GetIconInfo. A mask that is not 32 x 64 comes
// back with its size but no rows, and a short GetDIBits read clears the rows, so callers must
// check rows.size().
std::optional<CursorImage> ReadCursor(HCURSOR cursor) {
  ICONINFO info{};
  if (!cursor || !GetIconInfo(cursor, &info)) return std::nullopt;
  // GetIconInfo gives bitmaps the caller must delete, and these wrappers own them. With no colour
  // bitmap the cursor is monochrome, and its AND and XOR masks are stacked in the one mask bitmap
  // of twice the height.
  UniqueGdiObject mask(info.hbmMask), color(info.hbmColor);
  CursorImage image;
  image.monochrome = !color;
  image.hotX = info.xHotspot;
  image.hotY = info.yHotspot;
  BITMAP bm{};
  GetObjectA(mask.Get(), sizeof(bm), &bm);
  image.width = bm.bmWidth;
  image.height = bm.bmHeight;
  if (bm.bmWidth != 32 || bm.bmHeight != 64) return image;
  // The header is followed by room for the two-entry colour table that GetDIBits writes for a
  // 1-bit bitmap.
  struct {
    BITMAPINFOHEADER header;
    RGBQUAD colors[2];
  } bi{};
  bi.header.biSize = sizeof(BITMAPINFOHEADER);
  bi.header.biWidth = 32;
  // A negative height asks for top-down rows, so row 0 is the top of the AND mask and row 32 the
  // top of the XOR mask. A 32-pixel 1-bit row is 4 bytes, already DWORD aligned, so 64 rows fill
  // exactly 256 bytes.
  bi.header.biHeight = -64;
  bi.header.biPlanes = 1;
  bi.header.biBitCount = 1;
  image.rows.assign(64 * 4, 0);
  UniqueScreenDC dc(GetDC(nullptr));
  int lines = GetDIBits(dc.Get(), static_cast<HBITMAP>(mask.Get()), 0, 64, image.rows.data(),
                        reinterpret_cast<BITMAPINFO*>(&bi), DIB_RGB_COLORS);
  if (lines != 64) image.rows.clear();
  return image;
}

struct PixelCheck {
  int x, y;
  Pixel expected;
};

const std::vector<PixelCheck>& ShapeOf(int32_t number) {
  // Rows 7 and 11 cross the wide part of the up and down heads; the double arrow's heads are
  // narrow there. Tips sit at rows 1 and 17 with their white outline beyond.
  static const std::vector<PixelCheck> down = {{9, 9, Pixel::Black},  {3, 11, Pixel::Black},
                                               {3, 7, Pixel::Transparent}, {9, 17, Pixel::Black},
                                               {9, 18, Pixel::White}, {0, 31, Pixel::Transparent}};
  static const std::vector<PixelCheck> upDown = {{9, 9, Pixel::Black},  {3, 11, Pixel::Transparent},
                                                 {3, 7, Pixel::Transparent}, {9, 1, Pixel::Black},
                                                 {9, 0, Pixel::White},  {9, 17, Pixel::Black},
                                                 {9, 18, Pixel::White}, {31, 0, Pixel::Transparent}};
  static const std::vector<PixelCheck> up = {{9, 9, Pixel::Black},  {3, 7, Pixel::Black},
                                             {3, 11, Pixel::Transparent}, {9, 1, Pixel::Black},
                                             {9, 0, Pixel::White},  {31, 31, Pixel::Transparent}};
  // Any number other than the down and up cursors, kCursorSelUpDown included, gets the double
  // arrow's probes.
  return number == kCursorSelDown ? down : number == kCursorSelUp ? up : upDown;
}

// The format checks come first. The ASSERT on the row count stops the test before At could index
// an empty vector.
void ExpectSelectCursor(HCURSOR cursor, int32_t number) {
  std::optional<CursorImage> image = ReadCursor(cursor);
  ASSERT_TRUE(image) << number;
  EXPECT_TRUE(image->monochrome) << number;
  EXPECT_EQ(image->width, 32) << number;
  EXPECT_EQ(image->height, 64) << number;
  EXPECT_EQ(image->hotX, 9u) << number;
  EXPECT_EQ(image->hotY, 9u) << number;
  ASSERT_EQ(image->rows.size(), 256u) << number;
  for (const PixelCheck& p : ShapeOf(number))
    EXPECT_EQ(image->At(p.x, p.y), p.expected) << "cursor " << number << " at " << p.x << "," << p.y;
}

// Clearing the three numbers first means a pass depends on LoadSelectCursors registering them, not
// on an earlier test. Each registered handle must be the one LoadCursorA returns for the same
// module and name.
TEST(SelectCursors, RegisteredAsScreenCursorsWithHotSpot) {
  const std::pair<int32_t, const char*> cursors[] = {
      {kCursorSelDown, "SELDOWN"}, {kCursorSelUpDown, "SELUPDOWN"}, {kCursorSelUp, "SELUP"}};
  for (const auto& c : cursors) Screen().SetCursor(c.first, nullptr);
  LoadSelectCursors(GetModuleHandleA(nullptr));
  for (const auto& [number, name] : cursors) {
    ASSERT_TRUE(Screen().HasCursor(number)) << name;
    EXPECT_EQ(Screen().Cursor(number), LoadCursorA(GetModuleHandleA(nullptr), name)) << name;
    ExpectSelectCursor(Screen().Cursor(number), number);
  }
}

// Given a module without these named cursors, the load registers nothing, and asking Screen for an
// unregistered number yields the standard arrow.
TEST(SelectCursors, MissingResourcesLeaveTheNumbersFree) {
  for (int32_t n : {kCursorSelDown, kCursorSelUpDown, kCursorSelUp}) Screen().SetCursor(n, nullptr);
  LoadSelectCursors(GetModuleHandleA("kernel32.dll"));
  for (int32_t n : {kCursorSelDown, kCursorSelUpDown, kCursorSelUp}) {
    EXPECT_FALSE(Screen().HasCursor(n)) << n;
    EXPECT_EQ(Screen().Cursor(n), LoadCursorA(nullptr, reinterpret_cast<LPCSTR>(IDC_ARROW))) << n;
  }
}

// The built program: its resources hold the three group cursors, and the start-up's cursor step,
// given the program's module, makes screen cursor 129 the double arrow.
TEST(SelectCursors, TheBuiltProgramCarriesThem) {
  // Loads the built executable as a data and resource image only, so its resources can be searched
  // without running any of its code.
  HMODULE program = LoadLibraryExA(WindowsPath(VESK_MANAGER_EXE).c_str(), nullptr,
                                   LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
  ASSERT_NE(program, nullptr) << GetLastError();
  for (const char* name : {"SELDOWN", "SELUPDOWN", "SELUP"})
    EXPECT_NE(FindResourceA(program, name, MAKEINTRESOURCEA(12)), nullptr) << name;  // RT_GROUP_CURSOR
  for (int32_t n : {kCursorSelDown, kCursorSelUpDown, kCursorSelUp}) Screen().SetCursor(n, nullptr);
  LoadSelectCursors(program);
  EXPECT_TRUE(Screen().HasCursor(kCursorSelUpDown));
  ExpectSelectCursor(Screen().Cursor(kCursorSelUpDown), kCursorSelUpDown);
  FreeLibrary(program);
}

// --- Start-up and end ---

int32_t ShowCount() {
  // ShowCursor returns the display count after its change. Hiding once and adding one gives the
  // count from before, and ShowCursor(TRUE) undoes the hide. For example, a count of 0 returns -1,
  // and -1 + 1 = 0.
  int32_t count = ShowCursor(FALSE) + 1;
  ShowCursor(TRUE);
  return count;
}

POINT CursorPos() {
  POINT p{};
  GetCursorPos(&p);
  return p;
}

class ControlsStartUpTest : public testing::Test {
protected:
  // Pointing the environment at the test key keeps start-up from reading the real stylus setting.
  void SetUp() override {
    BuildClampTable();
    DeleteTestKey();
    environment.stylusKey = kStylusKey;
  }
  void TearDown() override {
    DeleteTestKey();
    SetStylus(false);
    // Clearing the saved position keeps RestoreCursor state from carrying into the next test.
    SavedCursorPos = {kNoSavedCursor, 0};
  }
  TControlsEnvironment environment;
};

TEST_F(ControlsStartUpTest, StartUpSetsEveryLibraryValue) {
  WriteValue(kStylusKey, "UseStylus", Text("1"));
  // The injected layout has the primary 1920 x 1080 screen at the origin and a 1280 x 1024 monitor
  // to its left. Their union spans -1280..1920 by 0..1080, and the expected bounds below move it
  // 32 in from each side and 16 up: {-1248, -16, 1888, 1064}.
  environment.screenLayout = [] {
    return TScreenLayout{1920, 1080, {{0, 0, 1920, 1080}, {-1280, 0, 0, 1024}}};
  };
  environment.pixelsPerInch = 96;
  for (int32_t n : {kCursorSelDown, kCursorSelUpDown, kCursorSelUp}) Screen().SetCursor(n, nullptr);
  // A position saved before start-up must be dropped: start-up resets it to kNoSavedCursor.
  SavedCursorPos = {5, 5};
  RECT clip{};
  ASSERT_TRUE(GetClipCursor(&clip));

  ControlsStartUp(environment);

  EXPECT_TRUE(UseStylus);
  EXPECT_EQ(StylusValue1, -1);
  EXPECT_EQ(StylusValue2, 79);
  EXPECT_EQ(SavedCursorPos.x, kNoSavedCursor);
  // The clip is the system cursor clip read before start-up, shrunk by 32 on every side.
  EXPECT_EQ(CursorClipRect, (TQuickRect{clip.left + 32, clip.top + 32, clip.right - 32, clip.bottom - 32}));
  ExpectSelectCursor(Screen().Cursor(kCursorSelUpDown), kCursorSelUpDown);
  EXPECT_EQ(DesktopBounds, (TQuickRect{-1248, -16, 1888, 1064}));
  ASSERT_NE(MenuProp, nullptr);
  EXPECT_EQ(MenuProp->Color1, 0x00C7C2B9u);
  EXPECT_EQ(MenuProp->Shade3, 0x00E7E1D5u);
  EXPECT_EQ(MenuProp->Font->Height(), -11);
  EXPECT_EQ(PopupRect, (TQuickRect{1, 1, 1, 12}));
  EXPECT_EQ(SharedTimerInterval, 24);
  // Start-up sets the shared interval but creates no shared timer.
  EXPECT_EQ(SharedTimer, nullptr);

  ControlsShutDown();
  EXPECT_EQ(MenuProp, nullptr);
}

TEST_F(ControlsStartUpTest, DesktopOfTheRealScreen) {
  TScreenLayout layout = CurrentScreenLayout();
  EXPECT_EQ(layout.width, GetSystemMetrics(SM_CXSCREEN));
  EXPECT_EQ(layout.height, GetSystemMetrics(SM_CYSCREEN));
  ASSERT_FALSE(layout.monitors.empty());
  ControlsStartUp(environment);
  // The test display has one monitor, the primary screen at the origin.
  EXPECT_EQ(DesktopBounds, (TQuickRect{32, -16, layout.width - 32, layout.height - 16}));
  ControlsShutDown();
}

// Starting a quick timer makes the tick window. It outlives timer.Stop() and is destroyed only by
// ControlsShutDown, and IsWindow proves the handle is really gone.
TEST_F(ControlsStartUpTest, ShutDownDestroysTheTickWindowAndFreesTheLook) {
  ControlsStartUp(environment);
  TQuickTimer timer;
  timer.SetInterval(60000);
  ASSERT_TRUE(timer.Start());
  HWND window = TickWindowHandle();
  ASSERT_NE(window, nullptr);
  timer.Stop();
  ControlsShutDown();
  EXPECT_EQ(TickWindowHandle(), nullptr);
  EXPECT_FALSE(IsWindow(window));
  EXPECT_EQ(MenuProp, nullptr);
}

TEST_F(ControlsStartUpTest, RestoreCursorWithNothingSavedDoesNothing) {
  SavedCursorPos = {kNoSavedCursor, 0};
  int32_t shown = ShowCount();
  POINT before = CursorPos();
  // With nothing saved, RestoreCursor reports false and neither shows nor moves the cursor.
  EXPECT_FALSE(RestoreCursor());
  EXPECT_EQ(ShowCount(), shown);
  POINT after = CursorPos();
  EXPECT_EQ(after.x, before.x);
  EXPECT_EQ(after.y, before.y);
}

TEST_F(ControlsStartUpTest, RestoreCursorMovesOnlyWithoutStylus) {
  struct Case {
    bool stylus;
    bool moves;
  };
  // In both rows RestoreCursor shows the cursor once and clears the saved position. It moves the
  // pointer to the saved point only when the stylus option is off.
  for (const Case& c : {Case{true, false}, Case{false, true}}) {
    SetCursorPos(300, 200);
    POINT before = CursorPos();
    SetStylus(c.stylus);
    SavedCursorPos = {100, 120};
    int32_t shown = ShowCount();
    EXPECT_TRUE(RestoreCursor());
    EXPECT_EQ(ShowCount(), shown + 1) << "stylus " << c.stylus;
    // Undoes the extra show so the next row starts from the same display count.
    ShowCursor(FALSE);
    EXPECT_EQ(SavedCursorPos.x, kNoSavedCursor);
    POINT after = CursorPos();
    POINT expected = c.moves ? POINT{100, 120} : before;
    EXPECT_EQ(after.x, expected.x) << "stylus " << c.stylus;
    EXPECT_EQ(after.y, expected.y) << "stylus " << c.stylus;
    EXPECT_FALSE(RestoreCursor()) << "a position is put back once";
  }
}

TEST_F(ControlsStartUpTest, EndDeletesDrawingObjectsAndAppliesFontSmoothing) {
  BOOL original = FALSE;
  // Font smoothing is a system-wide setting, so the test saves it here and restores it at the end.
  ASSERT_TRUE(SystemParametersInfoA(SPI_GETFONTSMOOTHING, 0, &original, 0));

  // Default: no drawing objects, font smoothing flag set: the system setting stays.
  ControlsStartUp(environment);
  ControlsShutDown();
  // Preset to the opposite value so the check fails if the query writes nothing.
  BOOL now = !original;
  SystemParametersInfoA(SPI_GETFONTSMOOTHING, 0, &now, 0);
  EXPECT_EQ(now, original);

  // Drawing objects are deleted; a cleared flag switches smoothing off for this logon.
  ControlsStartUp(environment);
  HBRUSH brushes[3] = {CreateSolidBrush(RGB(1, 2, 3)), CreateSolidBrush(RGB(4, 5, 6)), CreateSolidBrush(RGB(7, 8, 9))};
  for (int i = 0; i < 3; ++i) SetLibraryDrawingObject(i, brushes[i]);
  // Turned on first so that switching it off at shut-down can be seen.
  SystemParametersInfoA(SPI_SETFONTSMOOTHING, TRUE, nullptr, 0);
  FontSmoothing = false;
  ControlsShutDown();
  // Set back at once so later tests see the default flag.
  FontSmoothing = true;
  for (int i = 0; i < 3; ++i) {
    // GetObjectType returns 0 for a handle that is no longer a GDI object, which proves each brush
    // was deleted. The library slots are cleared as well.
    EXPECT_EQ(GetObjectType(brushes[i]), 0u) << i;
    EXPECT_EQ(LibraryDrawingObject(i), nullptr) << i;
  }
  now = TRUE;
  SystemParametersInfoA(SPI_GETFONTSMOOTHING, 0, &now, 0);
  EXPECT_FALSE(now);
  SystemParametersInfoA(SPI_SETFONTSMOOTHING, original, nullptr, 0);
}

}  // namespace
