// Popup-menu look: fonts, the default scheme and layout, both colour modes, and recolouring.
#include "controls/QuickMenuProp.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "util/Colors.h"

namespace {

// BuildClampTable runs before every test in this fixture, so each test starts with the table built
// whatever order the tests run in.
class QuickMenuPropTest : public testing::Test {
protected:
  void SetUp() override { BuildClampTable(); }
};

struct Channels {
  int r, g, b;
};
// A colour keeps red in the low byte, green in bits 8-15 and blue in bits 16-23; the top byte is
// ignored.
Channels Split(uint32_t c) { return {int(c & 0xFF), int((c >> 8) & 0xFF), int((c >> 16) & 0xFF)}; }

// Luminance as (max + min) / 2 of the channels, from 0 to 255, computed in double.
double Luminance255(uint32_t c) {
  Channels ch = Split(c);
  // Dividing by 2.0 keeps the half from an odd sum, for example 211 / 2 = 105.5.
  return (std::max({ch.r, ch.g, ch.b}) + std::min({ch.r, ch.g, ch.b})) / 2.0;
}

TEST_F(QuickMenuPropTest, FontsAtThreeScreenResolutions) {
  struct Case {
    int32_t ppi;
    int32_t height;
  };
  // The height is minus 8 points scaled by ppi/72 and rounded: 8*96/72 = 10.67 gives -11, 8*120/72
  // = 13.33 gives -13, and 8*144/72 gives -16.
  const Case cases[] = {{96, -11}, {120, -13}, {144, -16}};
  for (const Case& c : cases) {
    TQuickMenuProp prop(c.ppi);
    for (const TQuickFont* font : {prop.Font.get(), prop.SymbolFont.get()}) {
      ASSERT_NE(font, nullptr);
      EXPECT_EQ(font->Height(), c.height) << c.ppi;
      EXPECT_EQ(font->Size(), 8) << c.ppi;
      EXPECT_EQ(font->Charset, kDefaultCharset);
      EXPECT_EQ(font->Pitch, TFontPitch::Default);
    }
    EXPECT_EQ(prop.Font->Name, "Tahoma");
    EXPECT_EQ(prop.SymbolFont->Name, "Webdings");
  }
}

// The constructor leaves every colour and the layout zeroed; only SetDefaults fills them in.
TEST_F(QuickMenuPropTest, ColoursAndLayoutAreZeroUntilDefaults) {
  TQuickMenuProp prop;
  for (uint32_t c : {prop.Color1, prop.Color2, prop.Color3, prop.Color4, prop.Shade1, prop.Shade2, prop.Shade3})
    EXPECT_EQ(c, 0u);
  EXPECT_EQ(prop.Layout, TQuickMenuLayout{});
}

TEST_F(QuickMenuPropTest, DefaultSchemeAndLayout) {
  TQuickMenuProp prop;
  prop.SetDefaults();
  const std::pair<const char*, uint32_t> colours[] = {
      {"Color1", 0x00C7C2B9}, {"Color2", 0x00756C5E}, {"Color3", 0},
      {"Color4", 0x00FDF4E6}, {"Shade1", 0x00A39D91}, {"Shade2", 0x00A39D91}, {"Shade3", 0x00E7E1D5}};
  const uint32_t actual[] = {prop.Color1, prop.Color2, prop.Color3, prop.Color4, prop.Shade1, prop.Shade2, prop.Shade3};
  for (size_t i = 0; i < std::size(colours); ++i)
    EXPECT_EQ(actual[i], colours[i].second) << colours[i].first << " = 0x" << std::hex << actual[i];

  // The expected arrays are compared element by element over their own length with std::equal.
  const int32_t head[] = {251, 22};
  const int32_t metrics[] = {0, 5, 0, 2, 1, 16, 3, 17, 8, 3, 3, 6, 20};
  EXPECT_TRUE(std::equal(std::begin(head), std::end(head), prop.Layout.Head));
  EXPECT_EQ(prop.Layout.Rect, (TQuickRect{0, 0, 0, 2}));
  EXPECT_TRUE(std::equal(std::begin(metrics), std::end(metrics), prop.Layout.Metrics));
}

// With the default base colours, mode 1 reproduces the SetDefaults shades exactly, while mode 0
// gives other shades with Shade2 zero.
TEST_F(QuickMenuPropTest, ShadesByMode) {
  struct Case {
    int32_t mode;
    uint32_t shade1, shade2, shade3;
  };
  const Case cases[] = {
      {0, 0x0099968F, 0, 0x0095918A},
      {1, 0x00A39D91, 0x00A39D91, 0x00E7E1D5},
  };
  for (const Case& c : cases) {
    TQuickMenuProp prop;
    prop.SetColors(0x00C7C2B9, 0x00756C5E, c.mode);
    EXPECT_EQ(prop.Color3, 0u);
    EXPECT_EQ(prop.Color4, 0x00FDF4E6u);
    EXPECT_EQ(prop.Shade1, c.shade1) << "mode " << c.mode;
    EXPECT_EQ(prop.Shade2, c.shade2) << "mode " << c.mode;
    EXPECT_EQ(prop.Shade3, c.shade3) << "mode " << c.mode;
  }
}

// Any mode other than 0 or 1 stores the four colours as given and leaves the shades from
// SetDefaults untouched.
TEST_F(QuickMenuPropTest, OtherModesChangeOnlyTheFourColours) {
  for (int32_t mode : {2, -1, 100}) {
    TQuickMenuProp prop;
    prop.SetDefaults();
    prop.SetColorScheme(0x00010203, 0x00040506, 0x00070809, 0x000A0B0C, mode);
    EXPECT_EQ(prop.Color1, 0x00010203u);
    EXPECT_EQ(prop.Color2, 0x00040506u);
    EXPECT_EQ(prop.Color3, 0x00070809u);
    EXPECT_EQ(prop.Color4, 0x000A0B0Cu);
    EXPECT_EQ(prop.Shade1, 0x00A39D91u) << mode;
    EXPECT_EQ(prop.Shade2, 0x00A39D91u) << mode;
    EXPECT_EQ(prop.Shade3, 0x00E7E1D5u) << mode;
  }
}

// With Color1 black and Color3 white, mode 0 gives a grey Shade1 scaled from white, and zero for
// the other two shades.
TEST_F(QuickMenuPropTest, ModeZeroUsesTheThirdColour) {
  TQuickMenuProp prop;
  prop.SetColorScheme(0x00000000, 0x00123456, 0x00FFFFFF, 0, 0);
  EXPECT_EQ(prop.Shade1, 0x00393939u);  // 255 * 58 >> 8 = 57
  EXPECT_EQ(prop.Shade2, 0u);
  EXPECT_EQ(prop.Shade3, 0u);
}

// Recolouring with a grey removes all hue, so each base colour becomes a grey at its own (max +
// min) / 2 luminance.
TEST_F(QuickMenuPropTest, RecolorWithAGreyGivesGreysOfTheirOwnLuminance) {
  for (uint32_t grey : {0x00808080u, 0x00202020u, 0x00F0F0F0u}) {
    TQuickMenuProp prop;
    prop.SetDefaults();
    const uint32_t before[] = {prop.Color1, prop.Color2};
    prop.Recolor(grey);
    const uint32_t after[] = {prop.Color1, prop.Color2};
    for (int i = 0; i < 2; ++i) {
      Channels ch = Split(after[i]);
      EXPECT_EQ(ch.r, ch.g) << std::hex << after[i];
      EXPECT_EQ(ch.g, ch.b) << std::hex << after[i];
      // The tolerance of 0.5 + 1e-6 lets a .5 luminance round either way and allows for
      // floating-point error.
      EXPECT_NEAR(ch.r, Luminance255(before[i]), 0.5 + 1e-6) << std::hex << before[i];
    }
    // Mode 1 follows from the new base colours.
    EXPECT_EQ(prop.Color3, 0u);
    // Recolor recomputes the derived colours from the new base colours by the mode-1 rules, using
    // AdjustBrightness and BlendColors.
    EXPECT_EQ(prop.Color4, AdjustBrightness(prop.Color2, 136));
    EXPECT_EQ(prop.Shade1, BlendColors(prop.Color2, prop.Color1, 110));
    EXPECT_EQ(prop.Shade2, prop.Shade1);
    EXPECT_EQ(prop.Shade3, AdjustBrightness(prop.Shade1, 68));
  }
  // The default base colours' greys: (199 + 185) / 2 = 192, and (117 + 94) / 2 = 105.5, which
  // single precision holds as 105.5000013 (python3 with fractions), so 106.
  TQuickMenuProp prop;
  prop.SetDefaults();
  prop.Recolor(0x00808080);
  EXPECT_EQ(prop.Color1, 0x00C0C0C0u);
  EXPECT_EQ(prop.Color2, 0x006A6A6Au);
}

// Hue and saturation in degrees and 0..1 from double arithmetic, independent of the routines.
void HueSat(uint32_t c, double& hue, double& sat) {
  // Hue and saturation come from the usual HSL formulas; adding 6 before fmod keeps the hue
  // between 0 and 360 when g is below b.
  Channels ch = Split(c);
  double r = ch.r / 255.0, g = ch.g / 255.0, b = ch.b / 255.0;
  double mx = std::max({r, g, b}), mn = std::min({r, g, b}), d = mx - mn, l = (mx + mn) / 2;
  sat = d == 0 ? 0 : (l < 0.5 ? d / (mx + mn) : d / (2 - mx - mn));
  if (d == 0) hue = 0;
  else if (mx == r) hue = 60 * std::fmod((g - b) / d + 6, 6);
  else if (mx == g) hue = 60 * ((b - r) / d + 2);
  else hue = 60 * ((r - g) / d + 4);
}

// The second Recolor takes hue and saturation from the green tint alone, so no trace of the
// earlier red tint may remain.
TEST_F(QuickMenuPropTest, SecondRecolorLeavesTheSecondTint) {
  TQuickMenuProp prop;
  prop.SetDefaults();
  prop.Recolor(0x000000C0);  // a red
  double hue, sat;
  HueSat(prop.Color1, hue, sat);
  EXPECT_NEAR(hue, 0, 3);
  prop.Recolor(0x0030A030);  // a green: hue 120, saturation 0.54
  double tintHue, tintSat;
  HueSat(0x0030A030, tintHue, tintSat);
  for (uint32_t c : {prop.Color1, prop.Color2}) {
    HueSat(c, hue, sat);
    EXPECT_NEAR(hue, tintHue, 3) << std::hex << c;
    EXPECT_NEAR(sat, tintSat, 0.04) << std::hex << c;
  }
  // Luminance survives both recolours.
  EXPECT_NEAR(Luminance255(prop.Color1), 192, 1.5);
  EXPECT_NEAR(Luminance255(prop.Color2), 105.5, 1.5);
}

// CreateMenuProp fills the global MenuProp with the default look and sets PopupRect; FreeMenuProp
// sets MenuProp back to null.
TEST_F(QuickMenuPropTest, StartUpStepCreatesTheLookAndPopupRect) {
  CreateMenuProp(96);
  ASSERT_NE(MenuProp, nullptr);
  EXPECT_EQ(MenuProp->Color1, kDefaultMenuColor1);
  EXPECT_EQ(MenuProp->Layout, kDefaultMenuLayout);
  EXPECT_EQ(PopupRect, (TQuickRect{1, 1, 1, 12}));
  FreeMenuProp();
  EXPECT_EQ(MenuProp, nullptr);
}

// Traced: 3*1/2 = 1.5 gives 2 and -1.5 gives -2, and 5*1/-2 = -2.5 gives -3; a zero divisor gives
// -1, and so does 0x7FFFFFFF*2/1, which does not fit in 32 bits.
TEST(QuickFont, SizeAndHeightRoundHalfAwayFromZero) {
  struct Case {
    int32_t a, b, c, result;
  };
  const Case cases[] = {{8, 96, 72, 11},  {-8, 96, 72, -11}, {3, 1, 2, 2},   {-3, 1, 2, -2},
                        {5, 1, -2, -3},  {7, 0, 5, 0},      {1, 1, 0, -1}, {0x7FFFFFFF, 2, 1, -1}};
  for (const Case& c : cases) EXPECT_EQ(MulDivRound(c.a, c.b, c.c), c.result) << c.a << "*" << c.b << "/" << c.c;
  // At 72 ppi, size and height have the same magnitude and opposite signs, so size 10 gives height
  // -10.
  TQuickFont font(72);
  font.SetSize(10);
  EXPECT_EQ(font.Height(), -10);
  font.SetHeight(12);  // a cell height gives a negative size
  EXPECT_EQ(font.Size(), -12);
}

}  // namespace
