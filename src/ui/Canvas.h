// TCanvas: a drawing surface on a device context that raises change events around each drawing.
#pragma once

#include <windows.h>

#include <cstdint>

#include "base/Persistent.h"

class TGraphic;

class TCanvas : public TPersistent {
public:
  const char* ClassName() const override { return "TCanvas"; }

  // The device context for drawing: raises OnChanging first, then EInvalidGraphicOperation
  // "Canvas does not allow drawing" when there is still none.
  HDC Handle();
  // The device context as held, without events; null when none.
  HDC HandleAllocated() const { return handle_; }
  // Sets the device context without events; the canvas does not own it.
  void SetHandle(HDC handle) { handle_ = handle; }

  // Raster operation of Draw and StretchDraw.
  DWORD CopyMode = SRCCOPY;
  TNotifyEvent OnChanging;
  TNotifyEvent OnChange;

  void Draw(int32_t x, int32_t y, TGraphic& graphic);
  void StretchDraw(const RECT& rect, TGraphic& graphic);
  void FillRect(const RECT& rect, COLORREF color);
  COLORREF Pixel(int32_t x, int32_t y);
  void SetPixel(int32_t x, int32_t y, COLORREF color);

protected:
  void Changing();
  void Changed();

private:
  HDC RequiredHandle();
  HDC handle_ = nullptr;
};
