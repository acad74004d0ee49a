// Pixel formats: construction from bit widths and masks, and the bit-count rules.
#include "graphics/PixelFormat.h"

#include <string>

#include "base/GraphicErrors.h"

// Both fields, 64 bits and a widths sum beyond 63 give a zero mask rather than an undefined shift.
TDIBPixelFormat MakePixelFormat(uint32_t redBits, uint32_t greenBits, uint32_t blueBits) {
  // Formed in 64 bits so that widths up to 32 (from MaskBitCount) and their sums stay defined.
  auto shl = [](uint64_t v, uint64_t s) { return s >= 64 ? uint64_t{0} : v << s; };
  // ones(n) has the low n bits set: ones(5) is 0x1F, and ones(32) is 0xFFFFFFFF because 1 << 32
  // still fits in 64 bits.
  auto ones = [&](uint32_t bits) { return shl(1, bits) - 1; };
  TDIBPixelFormat f;
  // For 5-6-5 this gives red 0x1F << 11 = 0xF800, green 0x3F << 5 = 0x07E0 and blue 0x001F.
  f.RedMask = static_cast<uint32_t>(shl(ones(redBits), uint64_t{greenBits} + blueBits));
  f.GreenMask = static_cast<uint32_t>(shl(ones(greenBits), blueBits));
  f.BlueMask = static_cast<uint32_t>(ones(blueBits));
  f.RedBits = redBits;
  f.GreenBits = greenBits;
  f.BlueBits = blueBits;
  // Unsigned wrap-around as in the 32-bit fields of the record.
  f.RedShift = (greenBits + blueBits) - (8 - redBits);
  f.GreenShift = blueBits - (8 - greenBits);
  f.BlueShift = 8 - blueBits;
  f.RedLoss = 8 - redBits;
  f.GreenLoss = 8 - greenBits;
  f.BlueLoss = 8 - blueBits;
  return f;
}

// For 0x07E0 the lowest set bit is 5 and the run is 6 bits, giving 6. A zero mask stops the first
// loop at bit 31, which is clear, so it gives 0.
uint32_t MaskBitCount(uint32_t mask) {
  uint32_t p = 0;
  while (p < 31 && (mask & (uint32_t{1} << p)) == 0) ++p;
  uint32_t count = 0;
  while (p < 32 && (mask & (uint32_t{1} << p)) != 0) {
    ++count;
    ++p;
  }
  return count;
}

TDIBPixelFormat MakePixelFormatFromMasks(uint32_t redMask, uint32_t greenMask, uint32_t blueMask) {
  return MakePixelFormat(MaskBitCount(redMask), MaskBitCount(greenMask), MaskBitCount(blueMask));
}

void CheckBitCountAndFormat(int32_t bitCount, const TDIBPixelFormat& format) {
  switch (bitCount) {
    case 16:
      // Only the masks are compared, so widths and shifts play no part in the check.
      if (!SameMasks(format, PixelFormat555()) && !SameMasks(format, PixelFormat565()))
        throw EInvalidGraphicOperation("PixelFormat in invalid");
      break;
    case 1:
    case 4:
    case 8:
    case 24:
    case 32:
      // The palette bit counts 1, 4 and 8 also need the 8-8-8 masks.
      if (!SameMasks(format, PixelFormat888())) throw EInvalidGraphicOperation("PixelFormat in invalid");
      break;
    default:
      throw EInvalidGraphicOperation("Bitcount in invalid (" + std::to_string(bitCount) + ")");
  }
}
