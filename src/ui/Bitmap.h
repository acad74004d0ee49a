// TBitmap: a GDI bitmap (device-dependent or DIB section) with its palette, drawn from a memory DC.
// It is a source for other graphics to copy from; it is not read from or written to streams.
#pragma once

#include <windows.h>

#include <cstdint>
#include <memory>

#include "base/GdiHandles.h"
#include "base/Graphic.h"
#include "ui/Canvas.h"

class TBitmap : public TGraphic {
public:
  TBitmap();
  ~TBitmap() override;
  const char* ClassName() const override { return "TBitmap"; }

  // A device-dependent bitmap compatible with the screen; Raises EOutOfResources when refused.
  void MakeDeviceBitmap(int32_t width, int32_t height);
  // A DIB section of the bit count (16 bits: 5-6-5 masks when rgb565, else 5-5-5).
  void MakeDIBSection(int32_t width, int32_t height, int32_t bitCount, bool rgb565 = false);

  HBITMAP Handle() const { return static_cast<HBITMAP>(bitmap_.Get()); }
  // Takes ownership of the palette and selects it into the bitmap's DC.
  void SetPalette(HPALETTE palette) override;
  HPALETTE GetPalette() override { return static_cast<HPALETTE>(palette_.Get()); }
  TCanvas& Canvas() { return canvas_; }

  void Draw(TCanvas& canvas, const RECT& rect) override;
  bool GetEmpty() const override { return !bitmap_; }
  int32_t GetHeight() const override;
  int32_t GetWidth() const override;
  void SetHeight(int32_t value) override;
  void SetWidth(int32_t value) override;

  // Streams and the clipboard are refused with EInvalidGraphicOperation.
  void LoadFromStream(TStream& stream) override;
  void SaveToStream(TStream& stream) override;
  void LoadFromClipboardFormat(uint16_t format, HANDLE data, HPALETTE palette) override;
  void SaveToClipboardFormat(uint16_t& format, HANDLE& data, HPALETTE& palette) override;

private:
  void TakeBitmap(HBITMAP bitmap);
  UniqueMemoryDC dc_;
  UniqueGdiObject bitmap_;
  UniqueGdiObject palette_;
  HGDIOBJ oldBitmap_ = nullptr;
  HPALETTE oldPalette_ = nullptr;
  TCanvas canvas_;
};
