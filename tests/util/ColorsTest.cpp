// Colour arithmetic, the clamp table, minimum/maximum/clamp and the small helpers.
#include "util/Colors.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <limits>
#include <string>

namespace {

class ColorsTest : public ::testing::Test {
protected:
  void SetUp() override { BuildClampTable(); }
};

TEST_F(ColorsTest, ClampTableLimitsToByteRange) {
  const std::pair<int32_t, uint8_t> cases[] = {{-255, 0}, {-1, 0},    {0, 0},     {1, 1},
                                                {128, 128}, {255, 255}, {256, 255}, {510, 255}};
  for (auto [index, expected] : cases)
    EXPECT_EQ(ClampTable[index + kClampTableOffset], expected) << index;
}

TEST_F(ColorsTest, AdjustBrightness) {
  struct Case {
    uint32_t color;
    int32_t delta;
    uint32_t expected;
  };
  const Case cases[] = {
      {0x00F0F0F0, 16, 0x00FFFFFF},   {0x12000010, -32, 0x12000000},  // top byte kept
      {0x00102030, 0, 0x00102030},    {0x00FF0080, -255, 0x00000000},
      {0x00000001, 255, 0x00FFFFFF},  {0xFF102030, 5, 0xFF152535},
      {0x00102030, -0x18, 0x00000818},
      // Deltas outside -255..255 act as the limit instead of reading outside the table.
      {0x00010203, 1000, 0x00FFFFFF}, {0x00FEFDFC, -1000, 0x00000000},
      {0x00808080, INT32_MIN, 0x00000000}, {0x00808080, INT32_MAX, 0x00FFFFFF},
  };
  for (const Case& c : cases)
    EXPECT_EQ(AdjustBrightness(c.color, c.delta), c.expected) << std::hex << c.color << " " << std::dec << c.delta;
}

TEST_F(ColorsTest, BlendColors) {
  struct Case {
    uint32_t c1, c2;
    int32_t w;
    uint32_t expected;
  };
  const Case cases[] = {
      {0x000000FF, 0x00000000, 128, 0x0000007F},
      {0xAB123456, 0xCDFFFFFF, 256, 0x00123456},  // C1 exactly, top byte 0
      {0xAB123456, 0xCD654321, 0, 0x00654321},    // C2 exactly, top byte 0
      {0x00FF00FF, 0x0000FF00, 128, 0x007F7F7F},
      {0x00FFFFFF, 0x00FFFFFF, 100, 0x00FFFFFF},  // lanes do not carry into each other
      {0x00C08040, 0x00204060, 64, 0x00485058},   // (c1*64 + c2*192) >> 8 per channel
      // Weights outside 0..256 act as the limit.
      {0x00123456, 0x00654321, 300, 0x00123456},
      {0x00123456, 0x00654321, -5, 0x00654321},
  };
  for (const Case& c : cases)
    EXPECT_EQ(BlendColors(c.c1, c.c2, c.w), c.expected) << std::hex << c.c1 << " " << c.c2 << " " << std::dec << c.w;
}

// Expected values from colors_reference.py (exact rational arithmetic).
TEST(Colors, RGBToHLS) {
  struct Case {
    uint32_t color;
    float h, l, s;
  };
  const Case cases[] = {
      {0x00336699, 0x1.5622eep-4f, 0x1.99999ap-2f, 0x1p-1f},
      {0x00400080, -0x1.5622fp-4f, 0x1.010102p-2f, 0x1p+0f},  // red largest, blue above green
      {0x00FF0000, 0x1.5622fp-1f, 0x1p-1f, 0x1p+0f},          // blue: 4 * 71/425
      {0x0000FF00, 0x1.5622fp-2f, 0x1p-1f, 0x1p+0f},
      {0x00C0C0C0, 0.0f, 0x1.818182p-1f, 0.0f},
      {0x000080FF, 0x1.577a6cp-4f, 0x1p-1f, 0x1p+0f},
      {0x00F0E0D0, 0x1.2b5e92p-1f, 0x1.c1c1c2p-1f, 0x1.08421p-1f},
      {0xFF0000FF, 0.0f, 0.5f, 1.0f},  // pure red; top byte ignored
  };
  for (const Case& c : cases) {
    float h = -9, l = -9, s = -9;
    RGBToHLS(c.color, h, l, s);
    EXPECT_EQ(h, c.h) << std::hex << c.color;
    EXPECT_EQ(l, c.l) << std::hex << c.color;
    EXPECT_EQ(s, c.s) << std::hex << c.color;
  }
  float h, l, s;
  RGBToHLS(0x00FF0000, h, l, s);
  EXPECT_GT(h, 2.0f / 3.0f);  // the hue factor is 71/425, not 1/6
}

TEST(Colors, HLSToRGB) {
  constexpr float kNaN = std::numeric_limits<float>::quiet_NaN(), kInf = std::numeric_limits<float>::infinity();
  struct Case {
    float s, l, h;
    uint32_t expected;
  };
  const Case cases[] = {
      {0.0f, 0.5f, 0.3f, 0x00808080},  // 127.5 rounds to the even 128
      {1.0f, 0.5f, 0.0f, 0x000000FF},
      {0.0f, 1.0f, 0.7f, 0x00FFFFFF},
      {0.0f, 0.0f, 0.2f, 0x00000000},
      {0.0f, 1.5f, 0.0f, 0x007E7E7E},  // 382.5 rounds to the even 382, whose low byte is 0x7E
      {0.0f, 1e6f, 0.0f, 0x00C0C0C0},  // 255,000,000: only the low byte counts
      // Channel values that no integer holds (NaN, infinite, huge) give byte 0.
      {0.0f, kNaN, 0.3f, 0x00000000},
      {0.0f, kInf, 0.3f, 0x00000000},
      {0.0f, -kInf, 0.3f, 0x00000000},
      {0.0f, 1e30f, 0.3f, 0x00000000},
      {0.0f, -1e30f, 0.3f, 0x00000000},
      {kNaN, 0.5f, 0.2f, 0x00000000},   // q and p are NaN, so every channel is
      {1.0f, kInf, 0.2f, 0x00000000},   // q = L + S - L*S is infinity minus infinity: NaN
      {1e30f, 0.25f, 0.0f, 0x00000000}, // q and p far beyond any integer
  };
  for (const Case& c : cases)
    EXPECT_EQ(HLSToRGB(c.s, c.l, c.h), c.expected) << c.s << " " << c.l << " " << c.h;
}

// The 71/425 hue factor makes pure blue and green come back slightly tinted.
TEST(Colors, HLSToRGBOfRGBToHLS) {
  const std::pair<uint32_t, uint32_t> cases[] = {
      {0x00336699, 0x00336699}, {0x00400080, 0x00400080}, {0x00FF0000, 0x00FF0002},
      {0x0000FF00, 0x0001FF00}, {0x000080FF, 0x000080FF}, {0x00F0E0D0, 0x00F0E0D0},
  };
  for (auto [color, expected] : cases) {
    float h, l, s;
    RGBToHLS(color, h, l, s);
    EXPECT_EQ(HLSToRGB(s, l, h), expected) << std::hex << color;
  }
}

TEST(Colors, ColorizeColor) {
  struct Case {
    uint32_t base, tint, expected;
  };
  const Case cases[] = {
      {0x00F0F0F0, 0x00FF8000, 0x00FFF0E1}, {0x00336699, 0x000000FF, 0x000000CC},
      {0x00202020, 0x0000C0FF, 0x00003040}, {0x00FFFFFF, 0x00FF0000, 0x00FFFFFF},
      {0x00808080, 0x00336699, 0x004180BF},
      // A grey tint gives the grey of the base's luminance, whatever the base's hue.
      {0x00336699, 0x00808080, 0x00666666}, {0xFF0000FF, 0x00404040, 0x00808080},
  };
  for (const Case& c : cases)
    EXPECT_EQ(ColorizeColor(c.base, c.tint), c.expected) << std::hex << c.base << " " << c.tint;
}

TEST(Numbers, IntMinMaxClamp) {
  struct Case {
    int32_t a, b, min, max;
  };
  const Case cases[] = {{1, 2, 1, 2},   {2, 1, 1, 2},   {-3, 3, -3, 3},
                        {7, 7, 7, 7},   {INT32_MIN, INT32_MAX, INT32_MIN, INT32_MAX}};
  for (const Case& c : cases) {
    EXPECT_EQ(IntMin(c.a, c.b), c.min);
    EXPECT_EQ(IntMax(c.a, c.b), c.max);
  }
  struct ClampCase {
    int32_t v, lo, hi, expected;
  };
  const ClampCase clamps[] = {{5, 0, 10, 5},  {-5, 0, 10, 0}, {15, 0, 10, 10},
                              {5, 10, 0, 0},  // crossed limits: the upper one wins
                              {INT32_MIN, -255, 510, -255}, {INT32_MAX, -255, 510, 510}};
  for (const ClampCase& c : clamps)
    EXPECT_EQ(IntClamp(c.v, c.lo, c.hi), c.expected) << c.v << " " << c.lo << " " << c.hi;
}

TEST(Numbers, Min3Max3) {
  const float orders[][3] = {{1, 2, 3}, {1, 3, 2}, {2, 1, 3}, {2, 3, 1}, {3, 1, 2}, {3, 2, 1}};
  for (const auto& o : orders) {
    EXPECT_EQ(Min3(o[0], o[1], o[2]), 1.0f);
    EXPECT_EQ(Max3(o[0], o[1], o[2]), 3.0f);
  }
  EXPECT_EQ(Min3(-0.5f, -0.5f, 2.0f), -0.5f);
  EXPECT_EQ(Max3(-7.0f, -2.0f, -3.0f), -2.0f);
}

TEST(Helpers, ZeroMemClearsExactlyNBytes) {
  for (size_t n : {size_t{0}, size_t{1}, size_t{15}, size_t{16}, size_t{17}, size_t{33}}) {
    unsigned char buffer[48];
    std::memset(buffer, 0xAA, sizeof buffer);
    ZeroMem(buffer + 3, n);
    for (size_t i = 0; i < sizeof buffer; ++i)
      EXPECT_EQ(buffer[i], (i >= 3 && i < 3 + n) ? 0 : 0xAA) << "n=" << n << " i=" << i;
  }
  ZeroMem(nullptr, 0);  // nothing to write, nothing touched
}

TEST(Helpers, IndexOfStr) {
  const std::string items[] = {"a", "B", "b", "", "a"};
  struct Case {
    const char* s;
    int32_t high, expected;
  };
  const Case cases[] = {{"a", 4, 0}, {"b", 4, 2}, {"B", 4, 1}, {"A", 4, -1},  // case counts
                        {"", 4, 3},  {"", 2, -1}, {"b", 1, -1}, {"x", 4, -1}, {"a", 0, 0}};
  const char* const raw[] = {"a", "B", "b", "", "a"};
  for (const Case& c : cases) {
    EXPECT_EQ(IndexOfStr(c.s, items, c.high), c.expected) << c.s << " " << c.high;
    EXPECT_EQ(IndexOfStr(c.s, raw, c.high), c.expected) << c.s << " " << c.high;
  }
  // A high index below 0 never reads the array.
  EXPECT_EQ(IndexOfStr("a", static_cast<const std::string*>(nullptr), -1), -1);
  EXPECT_EQ(IndexOfStr("a", static_cast<const char* const*>(nullptr), -5), -1);
  // Whole bytes are compared, embedded zeros included.
  const std::string withZero[] = {std::string("a\0b", 3)};
  EXPECT_EQ(IndexOfStr(std::string("a\0c", 3), withZero, 0), -1);
  EXPECT_EQ(IndexOfStr(std::string("a\0b", 3), withZero, 0), 0);
}

TEST(Helpers, UpperFileExt) {
  const std::pair<const char*, const char*> cases[] = {
      {"pic.png", ".PNG"},          {"C:\\dir.x\\file", ""},     {"a.tar.gz", ".GZ"},
      {"noext", ""},                {"", ""},                    {"C:file.Txt", ".TXT"},
      {"C:a.b:c", ""},              {"dir\\.hidden", ".HIDDEN"}, {"x.", "."},
      {"C:\\a\\b.c\\d.e", ".E"},    {"f.\xE4x", ".\xE4X"},       {"dir/name.bmp", ".BMP"},
  };
  for (auto [name, expected] : cases) EXPECT_EQ(UpperFileExt(name), expected) << name;
}

TEST(Helpers, InflateRectBy) {
  struct Rect {
    int32_t left, top, right, bottom;
  };
  Rect r{10, 20, 30, 40};
  InflateRectBy(r, 5, -3);
  EXPECT_EQ(r.left, 5);
  EXPECT_EQ(r.top, 23);
  EXPECT_EQ(r.right, 35);
  EXPECT_EQ(r.bottom, 37);
}

}  // namespace
