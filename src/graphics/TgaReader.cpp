// Reading of TGA files into DIB rows.
#include "graphics/TgaReader.h"

#include <cstring>
#include <string>

#include "base/GraphicErrors.h"
#include "graphics/DibLayout.h"

namespace {

[[noreturn]] void Invalid() { throw EInvalidGraphic("TGA is invalid"); }

}  // namespace

TTgaInfo ReadTgaInfo(const uint8_t* data, size_t size) {
  if (size < kTgaHeaderSize) Invalid();
  TTgaInfo info;
  uint8_t idLength = data[0];
  uint8_t colorMapType = data[1];
  info.ImageType = data[2];
  uint16_t colorMapLength = GetU16(data + 5);
  uint8_t colorMapEntryBits = data[7];
  info.Width = GetU16(data + 12);
  info.Height = GetU16(data + 14);
  info.BitsPerPixel = data[16];
  info.Descriptor = data[17];
  switch (info.BitsPerPixel) {
    case 15:
    case 16:
      info.BitCount = 16;
      info.BytesPerPixel = 2;
      info.PixelFormat = PixelFormat555();
      break;
    case 24:
    case 32:
      info.BitCount = info.BitsPerPixel;
      info.BytesPerPixel = info.BitsPerPixel / 8;
      info.PixelFormat = PixelFormat888();
      break;
    case 1:
    case 4:
    case 8:
      // Palette bit counts of the DIB, one file byte a pixel.
      info.BitCount = info.BitsPerPixel;
      info.BytesPerPixel = 1;
      info.PixelFormat = PixelFormat888();
      break;
    default:
      throw EInvalidGraphicOperation("Bitcount in invalid (" + std::to_string(info.BitsPerPixel) + ")");
  }
  // Only uncompressed true colour has its pixels read; other types keep size and bit count, as
  // large as run-length data of the bytes after the header could make them.
  if (info.ImageType != 2) {
    const int64_t imageSize = DibRowBytes(info.Width, info.BitCount) * info.Height;
    if (!WithinExpansionBound(imageSize, static_cast<int64_t>(size - kTgaHeaderSize))) Invalid();
    return info;
  }

  // The identification field and a colour map, when present, come before the pixels; a colour
  // map entry takes whole bytes (15 bits in 2).
  uint64_t offset = kTgaHeaderSize + uint64_t{idLength};
  if (colorMapType == 1) offset += uint64_t{colorMapLength} * ((colorMapEntryBits + 7u) / 8u);
  if (offset > size) Invalid();
  info.PixelOffset = static_cast<size_t>(offset);
  const uint64_t fileRow = static_cast<uint64_t>(info.Width) * static_cast<uint64_t>(info.BytesPerPixel);
  // With 1 or 4 bits a pixel, a file row of a byte a pixel would run past the DIB row.
  if (fileRow > (static_cast<uint64_t>(info.Width) * static_cast<uint64_t>(info.BitCount) + 31) / 32 * 4) Invalid();
  if (size - offset < fileRow * static_cast<uint64_t>(info.Height)) Invalid();
  return info;
}

void ReadTgaPixels(const uint8_t* data, size_t size, const TTgaInfo& info, uint8_t* bits, int32_t rowBytes) {
  if (info.ImageType != 2 || info.Empty()) return;
  size_t fileRow = static_cast<size_t>(info.Width) * static_cast<size_t>(info.BytesPerPixel);
  const uint8_t* src = data + info.PixelOffset;
  if (fileRow > static_cast<size_t>(rowBytes) || info.PixelOffset > size ||
      fileRow * static_cast<size_t>(info.Height) > size - info.PixelOffset)
    Invalid();
  for (int32_t i = 0; i < info.Height; ++i) {
    int32_t memoryRow = info.TopDown() ? i : info.Height - 1 - i;
    std::memcpy(bits + static_cast<ptrdiff_t>(memoryRow) * rowBytes, src + static_cast<size_t>(i) * fileRow, fileRow);
  }
}
