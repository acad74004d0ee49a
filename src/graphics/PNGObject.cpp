// TPNGObject: drawing of PNG rows, opaque with StretchDIBits, transparent with AlphaBlend.
#include "graphics/PNGObject.h"

#include <cstring>

#include "base/GdiHandles.h"
#include "base/GraphicErrors.h"
#include "base/Streams.h"
#include "ui/Canvas.h"

void TPNGObject::LoadFromFile(const std::string& fileName) {
  image_.LoadFromFile(fileName);
  Changed(this);
}

void TPNGObject::LoadFromStream(TStream& stream) {
  image_.LoadFromStream(stream);
  Changed(this);
}

void TPNGObject::Draw(TCanvas& canvas, const RECT& rect) {
  // An empty image draws nothing.
  if (image_.Empty()) return;
  HDC dc = canvas.Handle();
  int32_t w = image_.Width(), h = image_.Height();
  int destW = rect.right - rect.left, destH = rect.bottom - rect.top;
  BITMAPINFOHEADER header{};
  header.biSize = sizeof header;
  header.biWidth = w;
  // A negative height hands the rows over top-down, as the PNG holds them.
  header.biHeight = -h;
  header.biPlanes = 1;
  header.biCompression = BI_RGB;
  // Without transparency in row 0, the rows are drawn opaque as 24-bit blue-green-red through
  // StretchDIBits.
  if (!image_.TransparencyScanline(0)) {
    header.biBitCount = 24;
    // COLORONCOLOR is set only for this call; the canvas's former mode is restored after it.
    int oldMode = SetStretchBltMode(dc, COLORONCOLOR);
    StretchDIBits(dc, rect.left, rect.top, destW, destH, 0, 0, w, h, image_.Scanline(0),
                  reinterpret_cast<const BITMAPINFO*>(&header), DIB_RGB_COLORS, canvas.CopyMode);
    SetStretchBltMode(dc, oldMode);
    return;
  }
  // Premultiplied blue-green-red-alpha pixels, blended over the canvas.
  header.biBitCount = 32;
  UniqueMemoryDC source(CreateCompatibleDC(dc));
  void* bits = nullptr;
  UniqueGdiObject section(
      CreateDIBSection(dc, reinterpret_cast<const BITMAPINFO*>(&header), DIB_RGB_COLORS, &bits, nullptr, 0));
  if (!source || !section || !bits) throw EOutOfResources("PNG cannot be drawn");
  for (int32_t y = 0; y < h; ++y) {
    const uint8_t* bgr = image_.Scanline(y);
    const uint8_t* alpha = image_.TransparencyScanline(y);
    // 32-bit rows need no padding, so a row is w * 4 bytes.
    uint8_t* out = static_cast<uint8_t*>(bits) + static_cast<ptrdiff_t>(y) * w * 4;
    for (int32_t x = 0; x < w; ++x) {
      uint32_t a = alpha[x];
      // Rounded division by 255 keeps full alpha exact: 255 * 255 + 127 divided by 255 gives 255,
      // and 200 with alpha 128 gives 100.
      out[4 * x + 0] = static_cast<uint8_t>((bgr[3 * x + 0] * a + 127) / 255);
      out[4 * x + 1] = static_cast<uint8_t>((bgr[3 * x + 1] * a + 127) / 255);
      out[4 * x + 2] = static_cast<uint8_t>((bgr[3 * x + 2] * a + 127) / 255);
      out[4 * x + 3] = static_cast<uint8_t>(a);
    }
  }
  // The section is selected into the memory DC only for AlphaBlend; the old object is put back so
  // that the DC and the section can be freed.
  HGDIOBJ old = SelectObject(source.Get(), section.Get());
  // Constant alpha 255 with AC_SRC_ALPHA blends by each pixel's premultiplied alpha alone.
  BLENDFUNCTION blend{AC_SRC_OVER, 0, 255, AC_SRC_ALPHA};
  AlphaBlend(dc, rect.left, rect.top, destW, destH, source.Get(), 0, 0, w, h, blend);
  SelectObject(source.Get(), old);
}

void TPNGObject::SetHeight(int32_t) { throw EInvalidGraphicOperation("PNG images cannot be resized"); }

void TPNGObject::SetWidth(int32_t) { throw EInvalidGraphicOperation("PNG images cannot be resized"); }

void TPNGObject::SaveToStream(TStream&) { throw EInvalidGraphicOperation("PNG images cannot be written"); }

void TPNGObject::LoadFromClipboardFormat(uint16_t, HANDLE, HPALETTE) {
  throw EInvalidGraphicOperation("PNG images cannot be read from the clipboard");
}

void TPNGObject::SaveToClipboardFormat(uint16_t&, HANDLE&, HPALETTE&) {
  throw EInvalidGraphicOperation("PNG images cannot be written to the clipboard");
}
