// TQuickMenuProp: fonts, colour schemes and layout values of the popup-menu look.
#include "controls/QuickMenuProp.h"

#include "util/Colors.h"

// Null until CreateMenuProp, and null again after FreeMenuProp.
std::unique_ptr<TQuickMenuProp> MenuProp;
TQuickRect PopupRect;

namespace {

// Builds a font at the given pixels per inch. The size is set after the height, and the header
// gives the resulting fonts as 8 points.
std::unique_ptr<TQuickFont> MenuFont(const char* face, int32_t pixelsPerInch) {
  auto font = std::make_unique<TQuickFont>(pixelsPerInch);
  font->Name = face;
  font->Charset = kDefaultCharset;
  font->Pitch = TFontPitch::Default;
  font->SetHeight(-11);
  font->SetSize(8);
  return font;
}

}  // namespace

TQuickMenuProp::TQuickMenuProp(int32_t pixelsPerInch)
    : Font(MenuFont("Tahoma", pixelsPerInch)), SymbolFont(MenuFont("Webdings", pixelsPerInch)) {}

TQuickMenuProp::~TQuickMenuProp() = default;

// Colours come before the layout; the constructor leaves both at 0.
void TQuickMenuProp::SetDefaults() {
  SetColors(kDefaultMenuColor1, kDefaultMenuColor2, 1);
  Layout = kDefaultMenuLayout;
}

// Color3 is always reset to 0, and Color4 is always derived from the second base colour.
void TQuickMenuProp::SetColors(uint32_t c1, uint32_t c2, int32_t mode) {
  SetColorScheme(c1, c2, 0, AdjustBrightness(c2, 136), mode);
}

void TQuickMenuProp::SetColorScheme(uint32_t c1, uint32_t c2, uint32_t c3, uint32_t c4, int32_t mode) {
  Color1 = c1;
  Color2 = c2;
  Color3 = c3;
  Color4 = c4;
  // Mode 0 derives Shade1 from the third and first colours and Shade3 from the first colour alone.
  // Mode 1 makes Shade2 equal Shade1 and derives Shade3 from Shade1.
  if (mode == 0) {
    Shade1 = BlendColors(c3, c1, 58);
    Shade2 = 0;
    Shade3 = BlendColors(c1, 0, 192);
  } else if (mode == 1) {
    Shade1 = BlendColors(c2, c1, 110);
    Shade2 = Shade1;
    Shade3 = AdjustBrightness(Shade1, 68);
  }
}

// Always uses mode 1. Color4 is derived again from the new Color2, and Color3 goes back to 0.
void TQuickMenuProp::Recolor(uint32_t c) {
  SetColors(ColorizeColor(Color1, c), ColorizeColor(Color2, c), 1);
}

void CreateMenuProp(int32_t pixelsPerInch) {
  MenuProp = std::make_unique<TQuickMenuProp>(pixelsPerInch);
  // Needed straight after construction, because the constructor gives no colours or layout.
  MenuProp->SetDefaults();
  PopupRect = kDefaultPopupRect;
}

// Resetting an empty MenuProp does nothing.
void FreeMenuProp() { MenuProp.reset(); }
