// TBitmap: a GDI bitmap graphic drawn with StretchBlt from its own memory DC.
#include "ui/Bitmap.h"

#include <cstring>

#include "base/GraphicErrors.h"

// The memory DC is compatible with the screen, and the canvas draws into it. Drawing on Canvas()
// therefore paints whichever bitmap is selected into this DC.
TBitmap::TBitmap() : dc_(CreateCompatibleDC(nullptr)) {
  if (!dc_) throw EOutOfResources("Bitmap cannot be made");
  canvas_.SetHandle(dc_.Get());
}

// The DC's original bitmap and palette are put back before the members release dc_, bitmap_ and
// palette_. GDI does not delete an object while it is still selected into a DC.
TBitmap::~TBitmap() {
  if (oldBitmap_) SelectObject(dc_.Get(), oldBitmap_);
  if (oldPalette_) SelectPalette(dc_.Get(), oldPalette_, FALSE);
}

void TBitmap::TakeBitmap(HBITMAP bitmap) {
  // A null bitmap throws before anything is selected, so the current bitmap stays.
  if (!bitmap) throw EOutOfResources("Bitmap cannot be made");
  HGDIOBJ previous = SelectObject(dc_.Get(), bitmap);
  // Only the first previous object is kept: the DC's own default. Later replacements return the
  // owned bitmap, which Reset frees once it is no longer selected.
  if (!oldBitmap_) oldBitmap_ = previous;
  bitmap_.Reset(bitmap);
  Changed(this);
}

void TBitmap::MakeDeviceBitmap(int32_t width, int32_t height) {
  UniqueScreenDC screen(GetDC(nullptr));
  TakeBitmap(CreateCompatibleBitmap(screen.Get(), width, height));
}

void TBitmap::MakeDIBSection(int32_t width, int32_t height, int32_t bitCount, bool rgb565) {
  struct {
    BITMAPINFOHEADER header;
    // After the header, this array holds either the three bitfield masks or up to 256 RGBQUAD
    // colour-table entries; an RGBQUAD is the same size as a DWORD.
    DWORD masks[256];
  } info{};
  info.header.biSize = sizeof(BITMAPINFOHEADER);
  info.header.biWidth = width;
  // A negative height makes the DIB top-down, with its first row at the top.
  info.header.biHeight = -height;
  info.header.biPlanes = 1;
  info.header.biBitCount = static_cast<WORD>(bitCount);
  info.header.biCompression = BI_RGB;
  if (bitCount == 16) {
    info.header.biCompression = BI_BITFIELDS;
    if (rgb565) {
      info.masks[0] = 0xF800, info.masks[1] = 0x07E0, info.masks[2] = 0x001F;
    } else {
      info.masks[0] = 0x7C00, info.masks[1] = 0x03E0, info.masks[2] = 0x001F;
    }
  } else if (bitCount <= 8) {
    // A grey ramp, so that palette bitmaps have distinct colours.
    int32_t n = 1 << bitCount;
    for (int32_t i = 0; i < n; ++i) {
      // For example, 4 bits gives n = 16 and entries 0, 17, 34 … 255; 1 bit gives 0 and 255.
      BYTE v = static_cast<BYTE>(i * 255 / (n - 1));
      RGBQUAD q{v, v, v, 0};
      std::memcpy(&info.masks[i], &q, sizeof q);
    }
  }
  void* bits = nullptr;
  TakeBitmap(CreateDIBSection(dc_.Get(), reinterpret_cast<BITMAPINFO*>(&info), DIB_RGB_COLORS, &bits, nullptr, 0));
}

void TBitmap::SetPalette(HPALETTE palette) {
  HPALETTE previous = SelectPalette(dc_.Get(), palette, FALSE);
  // This follows the same first-previous rule as TakeBitmap.
  if (!oldPalette_) oldPalette_ = previous;
  palette_.Reset(palette);
  PaletteModified = true;
  Changed(this);
}

void TBitmap::Draw(TCanvas& canvas, const RECT& rect) {
  if (GetEmpty()) return;
  HDC dc = canvas.Handle();
  HPALETTE oldPalette = nullptr;
  // The bitmap's palette is selected into and realised in the target DC for the blit, and is
  // restored afterwards.
  if (palette_) {
    oldPalette = SelectPalette(dc, static_cast<HPALETTE>(palette_.Get()), FALSE);
    RealizePalette(dc);
  }
  // COLORONCOLOR drops removed rows and columns instead of blending them. The whole bitmap is
  // scaled to rect using the canvas's CopyMode.
  int oldMode = SetStretchBltMode(dc, COLORONCOLOR);
  StretchBlt(dc, rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top, dc_.Get(), 0, 0, GetWidth(),
             GetHeight(), canvas.CopyMode);
  SetStretchBltMode(dc, oldMode);
  if (oldPalette) SelectPalette(dc, oldPalette, FALSE);
}

int32_t TBitmap::GetHeight() const {
  BITMAP bm{};
  // This gives 0 with no bitmap or when GetObjectA fails.
  if (!bitmap_ || !GetObjectA(bitmap_.Get(), sizeof bm, &bm)) return 0;
  return bm.bmHeight;
}

int32_t TBitmap::GetWidth() const {
  BITMAP bm{};
  if (!bitmap_ || !GetObjectA(bitmap_.Get(), sizeof bm, &bm)) return 0;
  return bm.bmWidth;
}

// A new screen-compatible bitmap replaces the old one, so earlier contents and any DIB section
// format are lost.
void TBitmap::SetHeight(int32_t value) { MakeDeviceBitmap(GetWidth(), value); }

void TBitmap::SetWidth(int32_t value) { MakeDeviceBitmap(value, GetHeight()); }

void TBitmap::LoadFromStream(TStream&) { throw EInvalidGraphicOperation("TBitmap cannot be read from a stream"); }

void TBitmap::SaveToStream(TStream&) { throw EInvalidGraphicOperation("TBitmap cannot be written to a stream"); }

void TBitmap::LoadFromClipboardFormat(uint16_t, HANDLE, HPALETTE) {
  throw EInvalidGraphicOperation("TBitmap cannot be read from the clipboard");
}

void TBitmap::SaveToClipboardFormat(uint16_t&, HANDLE&, HPALETTE&) {
  throw EInvalidGraphicOperation("TBitmap cannot be written to the clipboard");
}
