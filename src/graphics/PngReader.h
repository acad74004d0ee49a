// TPngImage: a PNG reader on zlib for every colour type and bit depth, Adam7 interlacing and
// tRNS transparency, with CRC, length and size checks. It gives the header, the rows as
// blue-green-red bytes and the alpha rows.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

class TStream;

// PNG colour types.
constexpr uint8_t kPngGray = 0, kPngRgb = 2, kPngPalette = 3, kPngGrayAlpha = 4, kPngRgbAlpha = 6;

class TPngImage {
public:
  // Each raises EInvalidGraphic "PNG is invalid: <reason>" on malformed data and then keeps the
  // image it held. Reasons: "bad signature", "truncated chunk", "bad chunk type",
  // "CRC error in <type> chunk", "bad IHDR", "bad PLTE", "bad tRNS", "missing PLTE",
  // "missing IDAT", "IDAT chunks are not consecutive", "missing IEND",
  // "unknown critical chunk <type>", "image is too large" (beyond a 32-bit DIB),
  // "image is too large for its data" (rows beyond 1 GiB and beyond 64 times the compressed
  // data), "image data is truncated", "image data is corrupt", "bad filter type". Memory that
  // cannot be had raises EOutOfResources "PNG cannot be read: out of memory", and the image held
  // stays as well.
  void LoadFromMemory(const uint8_t* data, size_t size);
  void LoadFromStream(TStream& stream);
  void LoadFromFile(const std::string& fileName);

  bool Empty() const { return width_ == 0; }
  int32_t Width() const { return width_; }
  int32_t Height() const { return height_; }
  uint8_t BitDepth() const { return bitDepth_; }
  uint8_t ColorType() const { return colorType_; }
  bool Interlaced() const { return interlaced_; }

  // Row y (0 is the top row): 3 bytes a pixel, blue, green, red; 16-bit samples give their high
  // byte, lower depths are scaled to 0..255. Rows are ScanlineStride bytes apart (a multiple of 4).
  const uint8_t* Scanline(int32_t y) const { return bgr_.get() + static_cast<ptrdiff_t>(y) * stride_; }
  int32_t ScanlineStride() const { return stride_; }
  // Alpha of row y, 1 byte a pixel, for the colour types with an alpha channel (4 and 6); else null.
  const uint8_t* AlphaScanline(int32_t y) const {
    return HasAlphaChannel() ? alpha_.get() + static_cast<ptrdiff_t>(y) * width_ : nullptr;
  }
  bool HasAlphaChannel() const { return colorType_ == kPngGrayAlpha || colorType_ == kPngRgbAlpha; }
  // Opacity of row y from the alpha channel or the tRNS chunk; null when every pixel is opaque.
  const uint8_t* TransparencyScanline(int32_t y) const {
    return alpha_ ? alpha_.get() + static_cast<ptrdiff_t>(y) * width_ : nullptr;
  }

private:
  void Load(const uint8_t* data, size_t size);

  int32_t width_ = 0, height_ = 0, stride_ = 0;
  uint8_t bitDepth_ = 0, colorType_ = 0;
  bool interlaced_ = false;
  std::unique_ptr<uint8_t[]> bgr_;
  std::unique_ptr<uint8_t[]> alpha_;
};
