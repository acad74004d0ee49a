// TDIBPixelFormat: where red, green and blue lie in a pixel, and the formats each bit count accepts.
#pragma once

#include <cstdint>

struct TDIBPixelFormat {
  uint32_t RedMask = 0, GreenMask = 0, BlueMask = 0;
  uint32_t RedBits = 0, GreenBits = 0, BlueBits = 0;
  // Red and green: how far an 8-bit value is shifted left to reach its mask; blue: shifted right.
  uint32_t RedShift = 0, GreenShift = 0, BlueShift = 0;
  uint32_t RedLoss = 0, GreenLoss = 0, BlueLoss = 0;
  bool operator==(const TDIBPixelFormat&) const = default;
};
static_assert(sizeof(TDIBPixelFormat) == 48);

// Fields side by side: blue at bit 0, green above it, red highest. Bits from 1 to 8 each.
TDIBPixelFormat MakePixelFormat(uint32_t redBits, uint32_t greenBits, uint32_t blueBits);
// Length of the run of set bits that begins at the lowest set bit; 0 for 0.
uint32_t MaskBitCount(uint32_t mask);
// Only the widths of the masks count: the fields are rebuilt side by side.
TDIBPixelFormat MakePixelFormatFromMasks(uint32_t redMask, uint32_t greenMask, uint32_t blueMask);

inline TDIBPixelFormat PixelFormat555() { return MakePixelFormat(5, 5, 5); }
inline TDIBPixelFormat PixelFormat565() { return MakePixelFormat(5, 6, 5); }
inline TDIBPixelFormat PixelFormat888() { return MakePixelFormat(8, 8, 8); }

inline bool SameMasks(const TDIBPixelFormat& a, const TDIBPixelFormat& b) {
  return a.RedMask == b.RedMask && a.GreenMask == b.GreenMask && a.BlueMask == b.BlueMask;
}

// Raises EInvalidGraphicOperation "Bitcount in invalid (<n>)" for bit counts other than
// 1, 4, 8, 16, 24, 32, and "PixelFormat in invalid" for masks the bit count does not accept
// (16 bits: 5-5-5 or 5-6-5; the others: 8-8-8).
void CheckBitCountAndFormat(int32_t bitCount, const TDIBPixelFormat& format);
