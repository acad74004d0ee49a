// DIB layout: row and image sizes, colour count and the BITMAPINFO block of an image, computed
// in 64 bits and refused when they do not fit the 32-bit fields of a DIB.
#pragma once

#include <cstdint>
#include <vector>

#include "graphics/ColorRecords.h"
#include "graphics/PixelFormat.h"

// BITMAPINFOHEADER values.
constexpr uint32_t kBiRgb = 0, kBiRle8 = 1, kBiRle4 = 2, kBiBitfields = 3;
constexpr int32_t kBitmapInfoHeaderSize = 40;
constexpr int32_t kBitmapCoreHeaderSize = 12;
constexpr int32_t kBitmapFileHeaderSize = 14;
constexpr uint16_t kBitmapFileType = 0x4D42;  // "BM"

struct TDibLayout {
  int32_t Width = 0;
  int32_t Height = 0;
  int32_t BitCount = 0;
  int32_t RowBytes = 0;   // a multiple of 4
  int32_t ImageSize = 0;  // RowBytes x Height
  int32_t ColorCount = 0; // 2^BitCount up to 8 bits, else 0
  bool BitFields = false; // 16 and 32 bits carry their masks
  int32_t ColorTableOffset = 40;
  int32_t BitmapInfoSize = 40;
};

// Pixels that the file does not hold byte for byte (run-length data, or none at all) may make an
// image of at most this many times the bytes behind its header, or of kFreeImageBytes whatever
// the data: a few bytes never make the program allocate and clear gigabytes.
constexpr int64_t kMaxImageExpansion = 256;
constexpr int64_t kFreeImageBytes = int64_t{16} << 20;
inline bool WithinExpansionBound(int64_t imageSize, int64_t dataBytes) {
  return imageSize <= kFreeImageBytes || imageSize <= kMaxImageExpansion * dataBytes;
}

// Bytes of one row, padded to 4 bytes, in 64 bits.
inline int64_t DibRowBytes(int64_t width, int32_t bitCount) { return (width * bitCount + 31) / 32 * 4; }

// Raises the bit-count and format errors of CheckBitCountAndFormat, then EOutOfResources
// "DIB cannot be made" when a side is below 1 or the image does not fit in 2^31 - 1 bytes.
TDibLayout LayoutDib(int64_t width, int64_t height, int32_t bitCount, const TDIBPixelFormat& format);

// The BITMAPINFO block: BITMAPINFOHEADER (height negative for top-down memory rows, positive for
// run-length data), the masks with bit fields, then ColorCount entries of the table.
std::vector<uint8_t> MakeBitmapInfo(const TDibLayout& layout, const TDIBPixelFormat& format,
                                    const TColorTable& colorTable, bool compressed);

// Little-endian access to byte buffers.
inline uint16_t GetU16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
inline uint32_t GetU32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
         (static_cast<uint32_t>(p[3]) << 24);
}
inline void PutU16(uint8_t* p, uint16_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}
inline void PutU32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}
