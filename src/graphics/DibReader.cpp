// Reading of DIB blocks with every size checked against the stream before allocation.
#include "graphics/DibReader.h"

#include <cstring>
#include <limits>
#include <new>

#include "base/GraphicErrors.h"
#include "base/RuntimeErrors.h"
#include "base/Streams.h"
#include "graphics/RleDecoder.h"

namespace {

[[noreturn]] void Invalid() { throw EInvalidGraphic("DIB is invalid"); }

}  // namespace

bool ReadDibBlockHeader(TStream& stream, TDibBlockHeader& header) {
  // Reset first so fields a 12-byte core header lacks keep their defaults: compression 0 and
  // SizeImage 0.
  header = TDibBlockHeader{};
  uint8_t raw[40];
  // Read, not ReadBuffer, tells a stream that ends right here from a size field cut short.
  int64_t got = stream.Read(raw, 4);
  if (got == 0) return false;
  if (got != 4) Invalid();
  uint32_t size = GetU32(raw);
  // Only the 12- and 40-byte headers are accepted, which also keeps the read below within raw's 40
  // bytes.
  if (size != kBitmapCoreHeaderSize && size != kBitmapInfoHeaderSize) Invalid();
  stream.ReadBuffer(raw + 4, size - 4);
  header.HeaderSize = static_cast<int32_t>(size);
  uint32_t colorsUsed = 0;
  if (size == kBitmapCoreHeaderSize) {
    // The core header holds 16-bit width and height at offsets 4 and 6 and the bit count at 10;
    // its unsigned height always means bottom-up rows.
    header.Width = GetU16(raw + 4);
    header.Height = GetU16(raw + 6);
    header.BitCount = GetU16(raw + 10);
  } else {
    header.Width = static_cast<int32_t>(GetU32(raw + 4));
    header.Height = static_cast<int32_t>(GetU32(raw + 8));
    header.BitCount = GetU16(raw + 14);
    header.Compression = GetU32(raw + 16);
    header.SizeImage = GetU32(raw + 20);
    colorsUsed = GetU32(raw + 32);
  }
  // With compression 3 the three masks follow the 40-byte header.
  if (header.Compression == kBiBitfields) {
    uint8_t masks[12];
    stream.ReadBuffer(masks, sizeof masks);
    header.FileRedMask = GetU32(masks);
    header.FileGreenMask = GetU32(masks + 4);
    header.FileBlueMask = GetU32(masks + 8);
    header.PixelFormat = MakePixelFormatFromMasks(header.FileRedMask, header.FileGreenMask, header.FileBlueMask);
  } else if (header.BitCount == 16) {
    header.PixelFormat = PixelFormat555();
  } else {
    header.PixelFormat = PixelFormat888();
  }
  uint32_t n = colorsUsed;
  // A count of 0 means the full table up to 8 bits, so 8 bits give 256; above 8 bits it stays 0.
  if (n == 0 && header.BitCount <= 8) n = 1u << header.BitCount;
  // The cap keeps the reads within the 256 entries of ColorTable and of the triples buffer.
  if (n > 256) n = 256;
  header.ColorEntries = static_cast<int32_t>(n);
  if (size == kBitmapCoreHeaderSize) {
    uint8_t triples[256 * 3];
    // Core tables hold 3-byte entries whose third byte is red, turned here into 4-byte quads.
    stream.ReadBuffer(triples, n * 3);
    for (uint32_t i = 0; i < n; ++i)
      header.ColorTable[i] = MakeRGBQuad(triples[3 * i + 2], triples[3 * i + 1], triples[3 * i]);
  } else {
    stream.ReadBuffer(header.ColorTable.data(), n * 4);
  }
  return true;
}

TDibLayout CheckDibBlock(const TDibBlockHeader& header, int64_t bytesLeft) {
  CheckBitCountAndFormat(header.BitCount, header.PixelFormat);
  if (header.Compression == kBiBitfields &&
      (header.FileRedMask != header.PixelFormat.RedMask || header.FileGreenMask != header.PixelFormat.GreenMask ||
       header.FileBlueMask != header.PixelFormat.BlueMask))
    throw EInvalidGraphicOperation("PixelFormat in invalid");
  // Height is 64-bit here, so negating the most negative 32-bit value cannot overflow.
  int64_t height = header.Height < 0 ? -header.Height : header.Height;
  constexpr int64_t kMax = std::numeric_limits<int32_t>::max();
  if (header.Width < 1 || height < 1) Invalid();
  // Both factors fit in 36 bits; each is checked before the product so that it cannot overflow.
  int64_t rowBytes = DibRowBytes(header.Width, header.BitCount);
  if (rowBytes > kMax || height > kMax || rowBytes * height > kMax) Invalid();
  int64_t imageSize = rowBytes * height;
  // Only compressions 0 to 3 are known.
  if (header.Compression > kBiBitfields) Invalid();
  if (header.Compressed()) {
    // RLE8 must go with 8 bits and RLE4 with 4 bits, in both directions.
    if ((header.Compression == kBiRle8) != (header.BitCount == 8)) Invalid();
    if ((header.Compression == kBiRle4) != (header.BitCount == 4)) Invalid();
    // Run-length data is bottom-up only.
    if (header.Height < 0 || header.SizeImage == 0 || header.SizeImage > kMax) Invalid();
    // With 1000 bytes of run-length data the image may hold up to 256000 bytes, or any size up to
    // 16 MiB.
    if (!WithinExpansionBound(imageSize, header.SizeImage)) Invalid();
    // Too short a stream raises EReadError rather than "DIB is invalid".
    if (bytesLeft < header.SizeImage) throw EReadError();
  } else if (bytesLeft < imageSize) {
    throw EReadError();
  }
  // The layout is built from the absolute height, so it is always positive.
  return LayoutDib(header.Width, height, header.BitCount, header.PixelFormat);
}

void ReadDibPixels(TStream& stream, const TDibBlockHeader& header, const TDibLayout& layout, uint8_t* bits) {
  if (header.Height < 0) {
    stream.ReadBuffer(bits, layout.ImageSize);
    return;
  }
  // Bottom-up data: its first row is the bottom row, the last row in memory.
  for (int64_t i = 0; i < layout.Height; ++i)
    stream.ReadBuffer(bits + (layout.Height - 1 - i) * int64_t{layout.RowBytes}, layout.RowBytes);
}

bool DecodeDibBlock(TStream& stream, TDibPixels& out) {
  if (!ReadDibBlockHeader(stream, out.Header)) return false;
  // The stream's remaining bytes are checked before anything is allocated.
  out.Layout = CheckDibBlock(out.Header, stream.Remaining());
  try {
    // Zero-filled, so pixels the run-length data skips stay 0.
    out.Bits.assign(static_cast<size_t>(out.Layout.ImageSize), 0);
    if (out.Header.Compressed()) {
      std::vector<uint8_t> data(out.Header.SizeImage);
      stream.ReadBuffer(data.data(), static_cast<int64_t>(data.size()));
      const TDibLayout& l = out.Layout;
      if (out.Header.Compression == kBiRle8)
        DecodeRLE8(data.data(), data.size(), out.Bits.data(), l.Width, l.Height, l.RowBytes);
      else
        DecodeRLE4(data.data(), data.size(), out.Bits.data(), l.Width, l.Height, l.RowBytes);
    } else {
      ReadDibPixels(stream, out.Header, out.Layout, out.Bits.data());
    }
  } catch (const std::bad_alloc&) {
    // As the graphic reports memory it cannot have for an image.
    throw EOutOfMemory();
  }
  return true;
}

bool DecodeBmpStream(TStream& stream, TDibPixels& out) {
  uint8_t fileHeader[kBitmapFileHeaderSize];
  int64_t got = stream.Read(fileHeader, sizeof fileHeader);
  if (got == 0) return false;
  if (got != kBitmapFileHeaderSize || GetU16(fileHeader) != kBitmapFileType) Invalid();
  return DecodeDibBlock(stream, out);
}
