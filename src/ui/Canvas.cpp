// TCanvas: drawing on a device context with change events.
#include "ui/Canvas.h"

#include "base/GdiHandles.h"
#include "base/Graphic.h"
#include "base/GraphicErrors.h"

// Each call fires OnChanging but not OnChange, and throws when the canvas has no DC.
HDC TCanvas::Handle() {
  Changing();
  return RequiredHandle();
}

HDC TCanvas::RequiredHandle() {
  if (!handle_) throw EInvalidGraphicOperation("Canvas does not allow drawing");
  return handle_;
}

void TCanvas::Changing() {
  if (OnChanging) OnChanging(this);
}

void TCanvas::Changed() {
  if (OnChange) OnChange(this);
}

void TCanvas::Draw(int32_t x, int32_t y, TGraphic& graphic) {
  // An empty graphic returns before either event.
  if (graphic.GetEmpty()) return;
  Changing();
  // This throws before drawing when there is no DC, after OnChanging has already run.
  RequiredHandle();
  // The graphic is drawn at its own size: 32×16 at (10,5) fills {10,5,42,21}.
  RECT rect{x, y, x + graphic.GetWidth(), y + graphic.GetHeight()};
  graphic.Draw(*this, rect);
  Changed();
}

void TCanvas::StretchDraw(const RECT& rect, TGraphic& graphic) {
  if (graphic.GetEmpty()) return;
  Changing();
  RequiredHandle();
  graphic.Draw(*this, rect);
  Changed();
}

void TCanvas::FillRect(const RECT& rect, COLORREF color) {
  Changing();
  HDC dc = RequiredHandle();
  // The brush is freed when it leaves scope, after the fill.
  UniqueGdiObject brush(CreateSolidBrush(color));
  ::FillRect(dc, &rect, static_cast<HBRUSH>(brush.Get()));
  Changed();
}

// Reading a pixel fires OnChanging but never OnChange.
COLORREF TCanvas::Pixel(int32_t x, int32_t y) {
  Changing();
  return GetPixel(RequiredHandle(), x, y);
}

void TCanvas::SetPixel(int32_t x, int32_t y, COLORREF color) {
  Changing();
  ::SetPixel(RequiredHandle(), x, y, color);
  Changed();
}
