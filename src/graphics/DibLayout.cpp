// DIB layout: sizes and the BITMAPINFO block of an image.
#include "graphics/DibLayout.h"

#include <cstring>
#include <limits>

#include "base/GraphicErrors.h"

TDibLayout LayoutDib(int64_t width, int64_t height, int32_t bitCount, const TDIBPixelFormat& format) {
  CheckBitCountAndFormat(bitCount, format);
  // Both sides are checked against the 32-bit limit in 64 bits, before any product is formed.
  constexpr int64_t kMax = std::numeric_limits<int32_t>::max();
  if (width < 1 || height < 1 || width > kMax || height > kMax) throw EOutOfResources("DIB cannot be made");
  // Rows are padded to 4 bytes: 5 pixels at 24 bits give (120 + 31) / 32 * 4 = 16 bytes, 3 pixels
  // at 4 bits give 4.
  int64_t rowBytes = DibRowBytes(width, bitCount);
  if (rowBytes > kMax || rowBytes * height > kMax) throw EOutOfResources("DIB cannot be made");
  TDibLayout layout;
  layout.Width = static_cast<int32_t>(width);
  layout.Height = static_cast<int32_t>(height);
  layout.BitCount = bitCount;
  layout.RowBytes = static_cast<int32_t>(rowBytes);
  layout.ImageSize = static_cast<int32_t>(rowBytes * height);
  // 1, 4 and 8 bits give tables of 2, 16 and 256 entries; deeper images have none.
  layout.ColorCount = bitCount <= 8 ? 1 << bitCount : 0;
  layout.BitFields = bitCount == 16 || bitCount == 32;
  // Bit fields add three 4-byte masks after the 40-byte header: 8 bits give an info block of 40 +
  // 4 * 256 = 1064 bytes, 32 bits give 52.
  layout.ColorTableOffset = layout.BitFields ? 52 : 40;
  layout.BitmapInfoSize = layout.ColorTableOffset + 4 * layout.ColorCount;
  return layout;
}

std::vector<uint8_t> MakeBitmapInfo(const TDibLayout& layout, const TDIBPixelFormat& format,
                                    const TColorTable& colorTable, bool compressed) {
  std::vector<uint8_t> info(static_cast<size_t>(layout.BitmapInfoSize), 0);
  uint8_t* p = info.data();
  uint32_t compression = kBiRgb;
  // Bit fields take precedence; run-length compression is chosen only for 4 and 8 bits, everything
  // else stays uncompressed.
  if (layout.BitFields)
    compression = kBiBitfields;
  else if (compressed && layout.BitCount == 4)
    compression = kBiRle4;
  else if (compressed && layout.BitCount == 8)
    compression = kBiRle8;
  PutU32(p + 0, kBitmapInfoHeaderSize);
  PutU32(p + 4, static_cast<uint32_t>(layout.Width));
  // Run-length data is stored bottom-up, so its height stays positive; memory rows are top-down,
  // so their height is negated.
  PutU32(p + 8, static_cast<uint32_t>(compression == kBiRle4 || compression == kBiRle8 ? layout.Height
                                                                                       : -layout.Height));
  PutU16(p + 12, 1);
  PutU16(p + 14, static_cast<uint16_t>(layout.BitCount));
  PutU32(p + 16, compression);
  PutU32(p + 20, static_cast<uint32_t>(layout.ImageSize));
  if (layout.BitFields) {
    PutU32(p + 40, format.RedMask);
    PutU32(p + 44, format.GreenMask);
    PutU32(p + 48, format.BlueMask);
  }
  // Exactly ColorCount entries are copied, none for images above 8 bits.
  std::memcpy(p + layout.ColorTableOffset, colorTable.data(), 4 * static_cast<size_t>(layout.ColorCount));
  return info;
}
