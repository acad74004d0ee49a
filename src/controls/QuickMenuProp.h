// TQuickMenuProp: the look of the library's owner-drawn popup menus, and its global MenuProp.
#pragma once

#include <cstdint>
#include <memory>

#include "controls/QuickFont.h"
#include "controls/QuickRect.h"

// Layout values of the popup-menu window, in the order it reads them.
struct TQuickMenuLayout {
  int32_t Head[2];
  TQuickRect Rect;
  int32_t Metrics[13];
  friend bool operator==(const TQuickMenuLayout&, const TQuickMenuLayout&) = default;
};
static_assert(sizeof(TQuickMenuLayout) == 19 * 4);

constexpr TQuickMenuLayout kDefaultMenuLayout = {
    {251, 22}, {0, 0, 0, 2}, {0, 5, 0, 2, 1, 16, 3, 17, 8, 3, 3, 6, 20}};

// Base colours of the default scheme.
constexpr uint32_t kDefaultMenuColor1 = 0x00C7C2B9;
constexpr uint32_t kDefaultMenuColor2 = 0x00756C5E;

class TQuickMenuProp {
public:
  // Both fonts: 8 points, default character set and pitch; the text font "Tahoma", the symbol
  // font "Webdings". Colours and layout values are 0 until SetDefaults.
  explicit TQuickMenuProp(int32_t pixelsPerInch = 96);
  virtual ~TQuickMenuProp();
  TQuickMenuProp(const TQuickMenuProp&) = delete;
  TQuickMenuProp& operator=(const TQuickMenuProp&) = delete;

  // The default scheme (mode 1) and the default layout values.
  void SetDefaults();
  // Third colour 0, fourth colour C2 brightened by 136.
  void SetColors(uint32_t c1, uint32_t c2, int32_t mode);
  // Stores the four colours and derives the shades: mode 0 and 1 each have their own rule;
  // any other mode keeps the shades as they were.
  void SetColorScheme(uint32_t c1, uint32_t c2, uint32_t c3, uint32_t c4, int32_t mode);
  // Gives both base colours the hue and saturation of C, each keeping its own luminance.
  void Recolor(uint32_t c);

  std::unique_ptr<TQuickFont> Font;
  std::unique_ptr<TQuickFont> SymbolFont;
  uint32_t Color1 = 0;
  uint32_t Color3 = 0;
  uint32_t Color2 = 0;
  uint32_t Color4 = 0;
  uint32_t Shade1 = 0;
  uint32_t Shade2 = 0;
  uint32_t Shade3 = 0;
  TQuickMenuLayout Layout{};
};

// The popup-menu look shared by the library's menus; exists between control start-up and end.
extern std::unique_ptr<TQuickMenuProp> MenuProp;
// Rectangle read by the popup-menu window; set at start-up.
extern TQuickRect PopupRect;
constexpr TQuickRect kDefaultPopupRect = {1, 1, 1, 12};

// Start-up and end steps of the popup look: create MenuProp with its defaults and set
// PopupRect; free MenuProp. The colour routines' clamp table must be built before.
void CreateMenuProp(int32_t pixelsPerInch);
void FreeMenuProp();
