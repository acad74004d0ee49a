// Malformed input for every decoder: truncated, oversized, inconsistent headers, bad run-length
// data, bad PNG chunks and CRCs, decompression bombs. Each gives its error, no crash, and no large
// allocation (the native run caps single allocations through the sanitizer's options).
#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "FixtureSupport.h"
#include "base/GraphicErrors.h"
#include "base/Streams.h"
#include "graphics/DibReader.h"
#include "graphics/PngReader.h"
#include "graphics/TgaReader.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Writes v little-endian into an existing buffer, as BMP and TGA header fields use. The caller
// must have sized b to cover at + 4.
void Put32(Bytes& b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(v >> (8 * i));
}
// Writes a little-endian 16-bit value at an existing offset.
void Put16(Bytes& b, size_t at, uint16_t v) {
  b[at] = static_cast<uint8_t>(v);
  b[at + 1] = static_cast<uint8_t>(v >> 8);
}

// A BMP file: file header, 40-byte header, then extra bytes (masks, table, pixels).
Bytes Bmp(int32_t w, int32_t h, uint16_t bits, uint32_t compression, uint32_t sizeImage, const Bytes& rest,
          uint32_t clrUsed = 0) {
  // Sized first and filled by index: gcc 12 at -O3 reports false bounds warnings for inserts.
  Bytes b(14 + 40 + rest.size(), 0);
  // The file size and pixel offset fields at 2 and 10 are left as zero. Only the fields the cases
  // vary are set.
  b[0] = 'B', b[1] = 'M';
  // Offset 14 holds the header size (40 here). Width, height, planes, bit count, compression,
  // image size and colour count follow at 18, 22, 26, 28, 30, 34 and 46.
  Put32(b, 14, 40);
  Put32(b, 18, static_cast<uint32_t>(w));
  Put32(b, 22, static_cast<uint32_t>(h));
  Put16(b, 26, 1);
  Put16(b, 28, bits);
  Put32(b, 30, compression);
  Put32(b, 34, sizeImage);
  Put32(b, 46, clrUsed);
  // rest starts right after the 54 bytes of file header and 40-byte header, where masks or a
  // colour table would be read.
  std::copy(rest.begin(), rest.end(), b.begin() + 54);
  return b;
}

Bytes Repeat(size_t n, uint8_t v = 0) { return Bytes(n, v); }

// The three masks of compression 3, red, green, blue, then pixel bytes.
Bytes Masks(uint32_t red, uint32_t green, uint32_t blue, size_t pixelBytes) {
  // Every byte is first set to one fixed value, so the pixel bytes are non-zero. The three masks
  // then overwrite the first 12 bytes.
  Bytes b(12 + pixelBytes, 0x5A);
  Put32(b, 0, red);
  Put32(b, 4, green);
  Put32(b, 8, blue);
  return b;
}

// A valid 2 x 2 RGB image: two rows of filter byte and six bytes.
Bytes Rows2x2() { return {0, 1, 2, 3, 4, 5, 6, 0, 7, 8, 9, 10, 11, 12}; }
// This data matches only a 2 x 2 8-bit RGB header. Cases that declare another size or type pair it
// with a mismatched header on purpose.
Bytes GoodIdat() { return Chunk("IDAT", Deflate(Rows2x2())); }
// IEND carries no data, so the chunk is the 12 bytes of length, type and CRC.
Bytes Iend() { return Chunk("IEND", {}); }

// The 18-byte TGA header: byte 0 is the identification length, 2 the image type, 12 and 14 the
// little-endian width and height, and 16 the bits per pixel. The colour map fields stay zero.
Bytes Tga(uint8_t type, uint16_t w, uint16_t h, uint8_t bpp, const Bytes& rest, uint8_t idLength = 0) {
  Bytes b(18 + rest.size(), 0);
  b[0] = idLength;
  b[2] = type;
  Put16(b, 12, w);
  Put16(b, 14, h);
  b[16] = bpp;
  std::copy(rest.begin(), rest.end(), b.begin() + 18);
  return b;
}

// Decoder picks which reader Decode runs for a case.
enum class Decoder { Bmp, Png, Tga };
// Each error value stands for one of the exception classes caught in EachGivesItsError.
enum class Error { InvalidGraphic, InvalidOperation, ReadError, OutOfResources };

// One malformed input: a label for failure messages, the reader to run, the bytes, the expected
// exception kind and its exact message.
struct Case {
  const char* what;
  Decoder decoder;
  Bytes bytes;
  Error error;
  std::string message;
};

// Runs one reader over the bytes and discards any result. Only the exception it throws, or its
// absence, matters to the test.
void Decode(Decoder decoder, const Bytes& bytes) {
  switch (decoder) {
    // The BMP path goes through a memory stream and the same decoder the fixture test uses.
    case Decoder::Bmp: {
      TMemoryStream stream(bytes);
      TDibPixels dib;
      DecodeBmpStream(stream, dib);
      break;
    }
    case Decoder::Png: {
      TPngImage png;
      png.LoadFromMemory(bytes.data(), bytes.size());
      break;
    }
    case Decoder::Tga: {
      TTgaInfo info = ReadTgaInfo(bytes.data(), bytes.size());
      // A header that describes no pixels ends the TGA path before any layout or buffer is made.
      if (info.Empty()) break;
      TDibLayout l = LayoutDib(info.Width, info.Height, info.BitCount, info.PixelFormat);
      // The buffer is sized from the layout that ReadTgaInfo accepted, so the header checks decide
      // how much is allocated.
      std::vector<uint8_t> bits(static_cast<size_t>(l.ImageSize));
      ReadTgaPixels(bytes.data(), bytes.size(), info, bits.data(), l.RowBytes);
      break;
    }
  }
}

std::vector<Case> Cases() {
  Bytes goodBmp = ReadFixture("bmp_info_24.bmp");
  // Dropping the last 5 bytes cuts the pixel data while leaving the headers whole.
  Bytes truncatedBmp(goodBmp.begin(), goodBmp.end() - 5);
  Bytes badType = goodBmp;
  badType[0] = 'X';
  Bytes size108 = goodBmp;
  // Only the size field changes to 108; the bytes that follow are still those of a 40-byte header.
  Put32(size108, 14, 108);
  Bytes goodPng = ReadFixture("png_t2_d8_i0.png");
  Bytes badIhdrCrc = goodPng;
  // The 8-byte signature, then IHDR's 4-byte length and 4-byte type, put the big-endian width at
  // 16 to 19. Index 19 is its lowest byte, and changing it breaks the IHDR CRC.
  badIhdrCrc[8 + 8 + 3] ^= 1;  // a byte of the width
  Bytes badIdatCrc = goodPng;
  // The last 12 bytes are IEND, and the 4 before them are the IDAT CRC, so 6 bytes back from IEND
  // lies 2 bytes into the data.
  badIdatCrc[goodPng.size() - 12 - 6] ^= 0x40;  // inside the last IDAT's data
  Bytes cutPng(goodPng.begin(), goodPng.begin() + static_cast<ptrdiff_t>(goodPng.size() / 2));
  // Removing the 12-byte IEND leaves an otherwise complete file.
  Bytes noIend(goodPng.begin(), goodPng.end() - 12);
  Bytes goodTga = ReadFixture("tga_24.tga");
  // One byte short of the last row's pixels.
  Bytes cutTga(goodTga.begin(), goodTga.end() - 1);

  // Each case expects one exception kind and its exact text. For example, a 65535 x -65535 24-bit
  // BMP needs rows of 196608 bytes, about 12.9 GB in all, while 20000 x 20000 fits the size limits
  // but its 1.2 GB of pixels are not in the file.
  std::vector<Case> cases = {
      // BMP file header and DIB block.
      {"file header shorter than 14 bytes", Decoder::Bmp, {'B', 'M', 0, 0, 0}, Error::InvalidGraphic, "DIB is invalid"},
      {"file type not BM", Decoder::Bmp, badType, Error::InvalidGraphic, "DIB is invalid"},
      {"header size field cut short", Decoder::Bmp, Bytes(goodBmp.begin(), goodBmp.begin() + 16),
       Error::InvalidGraphic, "DIB is invalid"},
      {"header size 108", Decoder::Bmp, size108, Error::InvalidGraphic, "DIB is invalid"},
      {"header cut short", Decoder::Bmp, Bytes(goodBmp.begin(), goodBmp.begin() + 30), Error::ReadError,
       "Stream read error"},
      {"pixel data cut short", Decoder::Bmp, truncatedBmp, Error::ReadError, "Stream read error"},
      {"colour table cut short", Decoder::Bmp, Bmp(2, 2, 8, 0, 0, Repeat(100)), Error::ReadError,
       "Stream read error"},
      {"masks cut short", Decoder::Bmp, Bmp(2, 2, 16, 3, 0, Repeat(6)), Error::ReadError, "Stream read error"},
      {"bit count 12", Decoder::Bmp, Bmp(2, 2, 12, 0, 0, Repeat(64)), Error::InvalidOperation,
       "Bitcount in invalid (12)"},
      {"bit count 0", Decoder::Bmp, Bmp(2, 2, 0, 0, 0, Repeat(64)), Error::InvalidOperation,
       "Bitcount in invalid (0)"},
      {"16 bits with 8-8-8 masks", Decoder::Bmp,
       Bmp(2, 2, 16, 3, 0, {0, 0, 0xFF, 0, 0, 0xFF, 0, 0, 0xFF, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}),
       Error::InvalidOperation, "PixelFormat in invalid"},
      // Masks of accepted widths that do not lie where those widths put them would be read with
      // the wrong colours.
      {"32 bits, red mask at the top, blue above green", Decoder::Bmp,
       Bmp(2, 2, 32, 3, 0, Masks(0xFF000000, 0x0000FF00, 0x00FF0000, 16)), Error::InvalidOperation,
       "PixelFormat in invalid"},
      {"32 bits, 8-8-8 masks in the top three bytes", Decoder::Bmp,
       Bmp(2, 2, 32, 3, 0, Masks(0xFF000000, 0x00FF0000, 0x0000FF00, 16)), Error::InvalidOperation,
       "PixelFormat in invalid"},
      {"32 bits, a stray bit beside the red mask", Decoder::Bmp,
       Bmp(2, 2, 32, 3, 0, Masks(0x80FF0000, 0x0000FF00, 0x000000FF, 16)), Error::InvalidOperation,
       "PixelFormat in invalid"},
      {"16 bits, 5-5-5 with red and blue swapped", Decoder::Bmp,
       Bmp(2, 2, 16, 3, 0, Masks(0x001F, 0x03E0, 0x7C00, 8)), Error::InvalidOperation, "PixelFormat in invalid"},
      {"16 bits, 5-6-5 with red and blue swapped", Decoder::Bmp,
       Bmp(2, 2, 16, 3, 0, Masks(0x001F, 0x07E0, 0xF800, 8)), Error::InvalidOperation, "PixelFormat in invalid"},
      {"compression 4", Decoder::Bmp, Bmp(2, 2, 24, 4, 0, Repeat(64)), Error::InvalidGraphic, "DIB is invalid"},
      {"width 0", Decoder::Bmp, Bmp(0, 2, 24, 0, 0, Repeat(64)), Error::InvalidGraphic, "DIB is invalid"},
      {"negative width", Decoder::Bmp, Bmp(-4, 2, 24, 0, 0, Repeat(64)), Error::InvalidGraphic, "DIB is invalid"},
      {"height 0", Decoder::Bmp, Bmp(2, 0, 24, 0, 0, Repeat(64)), Error::InvalidGraphic, "DIB is invalid"},
      {"row size beyond 32 bits", Decoder::Bmp, Bmp(0x7FFFFFFF, 1, 32, 0, 0, Repeat(64)), Error::InvalidGraphic,
       "DIB is invalid"},
      {"image size beyond 32 bits", Decoder::Bmp, Bmp(65535, -65535, 24, 0, 0, Repeat(64)), Error::InvalidGraphic,
       "DIB is invalid"},
      {"row and height both near 2^31", Decoder::Bmp, Bmp(0x7FFFFFFF, 0x7FFFFFFF, 24, 0, 0, Repeat(64)),
       Error::InvalidGraphic, "DIB is invalid"},
      {"1.2 GB image from a tiny file", Decoder::Bmp, Bmp(20000, 20000, 24, 0, 0, Repeat(64)), Error::ReadError,
       "Stream read error"},
      // Run-length headers.
      {"RLE8 with 4 bits", Decoder::Bmp, Bmp(2, 2, 4, 1, 2, Repeat(64 + 2)), Error::InvalidGraphic, "DIB is invalid"},
      {"RLE4 with 8 bits", Decoder::Bmp, Bmp(2, 2, 8, 2, 2, Repeat(1024 + 2)), Error::InvalidGraphic,
       "DIB is invalid"},
      {"RLE without size", Decoder::Bmp, Bmp(2, 2, 8, 1, 0, Repeat(1024 + 2)), Error::InvalidGraphic,
       "DIB is invalid"},
      {"RLE top-down", Decoder::Bmp, Bmp(2, -2, 8, 1, 2, Repeat(1024 + 2)), Error::InvalidGraphic, "DIB is invalid"},
      {"RLE data beyond the stream", Decoder::Bmp, Bmp(2, 2, 8, 1, 5000, Repeat(1024 + 2)), Error::ReadError,
       "Stream read error"},
      {"RLE decompression bomb", Decoder::Bmp, Bmp(30000, 30000, 8, 1, 2, [] {
         // 1024 bytes of colour table for 256 entries, then the 2 run-length bytes that
         // biSizeImage 2 declares. These ask for a 900 MB image from almost nothing.
         Bytes b = Repeat(1026);
         b[1025] = 1;  // end of bitmap after the colour table
         return b;
       }()),
       Error::InvalidGraphic, "DIB is invalid"},
      {"RLE size beyond 31 bits", Decoder::Bmp, Bmp(2, 2, 8, 1, 0x80000000u, Repeat(1024 + 2)),
       Error::InvalidGraphic, "DIB is invalid"},
      // PNG structure.
      {"PNG bad signature", Decoder::Png, Bytes(goodPng.begin() + 1, goodPng.end()), Error::InvalidGraphic,
       "PNG is invalid: bad signature"},
      {"PNG empty", Decoder::Png, {}, Error::InvalidGraphic, "PNG is invalid: bad signature"},
      {"PNG cut in half", Decoder::Png, cutPng, Error::InvalidGraphic, "PNG is invalid: truncated chunk"},
      {"PNG without IEND", Decoder::Png, noIend, Error::InvalidGraphic, "PNG is invalid: missing IEND"},
      {"PNG chunk length beyond the file", Decoder::Png, Png({Ihdr(2, 2, 8, 2), [] {
                                                                // The chunk length is big-endian, so setting its
                                                                // first byte to 0x7F declares nearly 2 GiB of data
                                                                // in a file of a few dozen bytes.
                                                                Bytes b = GoodIdat();
                                                                b[0] = 0x7F;
                                                                return b;
                                                              }()}),
       Error::InvalidGraphic, "PNG is invalid: truncated chunk"},
      {"PNG IHDR CRC", Decoder::Png, badIhdrCrc, Error::InvalidGraphic, "PNG is invalid: CRC error in IHDR chunk"},
      {"PNG IDAT CRC", Decoder::Png, badIdatCrc, Error::InvalidGraphic, "PNG is invalid: CRC error in IDAT chunk"},
      {"PNG first chunk not IHDR", Decoder::Png, Png({GoodIdat(), Ihdr(2, 2, 8, 2), Iend()}), Error::InvalidGraphic,
       "PNG is invalid: bad IHDR"},
      {"PNG two IHDR", Decoder::Png, Png({Ihdr(2, 2, 8, 2), Ihdr(2, 2, 8, 2), GoodIdat(), Iend()}),
       Error::InvalidGraphic, "PNG is invalid: bad IHDR"},
      {"PNG RGB at 4 bits", Decoder::Png, Png({Ihdr(2, 2, 4, 2), GoodIdat(), Iend()}), Error::InvalidGraphic,
       "PNG is invalid: bad IHDR"},
      {"PNG colour type 5", Decoder::Png, Png({Ihdr(2, 2, 8, 5), GoodIdat(), Iend()}), Error::InvalidGraphic,
       "PNG is invalid: bad IHDR"},
      {"PNG width 0", Decoder::Png, Png({Ihdr(0, 2, 8, 2), GoodIdat(), Iend()}), Error::InvalidGraphic,
       "PNG is invalid: bad IHDR"},
      {"PNG height beyond 31 bits", Decoder::Png, Png({Ihdr(2, 0x80000000u, 8, 2), GoodIdat(), Iend()}),
       Error::InvalidGraphic, "PNG is invalid: bad IHDR"},
      {"PNG interlace method 2", Decoder::Png, Png({Ihdr(2, 2, 8, 2, 2), GoodIdat(), Iend()}),
       Error::InvalidGraphic, "PNG is invalid: bad IHDR"},
      {"PNG short IHDR", Decoder::Png, Png({Chunk("IHDR", Repeat(12, 1)), GoodIdat(), Iend()}),
       Error::InvalidGraphic, "PNG is invalid: bad IHDR"},
      {"PNG bad chunk type", Decoder::Png, Png({Ihdr(2, 2, 8, 2), Chunk("ab1d", {}), GoodIdat(), Iend()}),
       Error::InvalidGraphic, "PNG is invalid: bad chunk type"},
      {"PNG unknown critical chunk", Decoder::Png, Png({Ihdr(2, 2, 8, 2), Chunk("ABCD", {}), GoodIdat(), Iend()}),
       Error::InvalidGraphic, "PNG is invalid: unknown critical chunk ABCD"},
      {"PNG palette image without PLTE", Decoder::Png, Png({Ihdr(2, 2, 8, 3), GoodIdat(), Iend()}),
       Error::InvalidGraphic, "PNG is invalid: missing PLTE"},
      {"PNG PLTE in a grey image", Decoder::Png, Png({Ihdr(2, 2, 8, 0), Chunk("PLTE", Repeat(6)), GoodIdat(), Iend()}),
       Error::InvalidGraphic, "PNG is invalid: bad PLTE"},
      {"PNG PLTE of 4 bytes", Decoder::Png, Png({Ihdr(2, 2, 8, 3), Chunk("PLTE", Repeat(4)), GoodIdat(), Iend()}),
       Error::InvalidGraphic, "PNG is invalid: bad PLTE"},
      {"PNG PLTE larger than the depth allows", Decoder::Png,
       Png({Ihdr(2, 2, 1, 3), Chunk("PLTE", Repeat(9)), GoodIdat(), Iend()}), Error::InvalidGraphic,
       "PNG is invalid: bad PLTE"},
      {"PNG PLTE after IDAT", Decoder::Png, Png({Ihdr(2, 2, 8, 2), GoodIdat(), Chunk("PLTE", Repeat(6)), Iend()}),
       Error::InvalidGraphic, "PNG is invalid: bad PLTE"},
      {"PNG tRNS longer than PLTE", Decoder::Png,
       Png({Ihdr(2, 2, 8, 3), Chunk("PLTE", Repeat(6)), Chunk("tRNS", Repeat(3)), GoodIdat(), Iend()}),
       Error::InvalidGraphic, "PNG is invalid: bad tRNS"},
      {"PNG tRNS before PLTE", Decoder::Png,
       Png({Ihdr(2, 2, 8, 3), Chunk("tRNS", Repeat(1)), Chunk("PLTE", Repeat(6)), GoodIdat(), Iend()}),
       Error::InvalidGraphic, "PNG is invalid: bad tRNS"},
      {"PNG grey tRNS of 6 bytes", Decoder::Png, Png({Ihdr(2, 2, 8, 0), Chunk("tRNS", Repeat(6)), GoodIdat(), Iend()}),
       Error::InvalidGraphic, "PNG is invalid: bad tRNS"},
      {"PNG without IDAT", Decoder::Png, Png({Ihdr(2, 2, 8, 2), Iend()}), Error::InvalidGraphic,
       "PNG is invalid: missing IDAT"},
      {"PNG IDAT chunks apart", Decoder::Png,
       Png({Ihdr(2, 2, 8, 2), Chunk("IDAT", {}), Chunk("tEXt", Repeat(3, 'a')), GoodIdat(), Iend()}),
       Error::InvalidGraphic, "PNG is invalid: IDAT chunks are not consecutive"},
      // PNG image data.
      {"PNG corrupt deflate data", Decoder::Png, Png({Ihdr(2, 2, 8, 2), Chunk("IDAT", {0x78, 0x9C, 0xFF, 0xFF, 0xFF}), Iend()}),
       Error::InvalidGraphic, "PNG is invalid: image data is corrupt"},
      {"PNG not zlib", Decoder::Png, Png({Ihdr(2, 2, 8, 2), Chunk("IDAT", Repeat(20, 0x41)), Iend()}),
       Error::InvalidGraphic, "PNG is invalid: image data is corrupt"},
      {"PNG fewer rows than the height", Decoder::Png,
       Png({Ihdr(2, 3, 8, 2), GoodIdat(), Iend()}), Error::InvalidGraphic, "PNG is invalid: image data is truncated"},
      {"PNG zlib stream cut", Decoder::Png, Png({Ihdr(2, 2, 8, 2), [] {
                                                    // Half the zlib stream leaves the inflater short of
                                                    // both rows, so the image data ends early.
                                                    Bytes z = Deflate(Rows2x2());
                                                    z.resize(z.size() / 2);
                                                    return Chunk("IDAT", z);
                                                  }(),
                                                  Iend()}),
       Error::InvalidGraphic, "PNG is invalid: image data is truncated"},
      {"PNG filter type 7", Decoder::Png,
       Png({Ihdr(2, 2, 8, 2), Chunk("IDAT", Deflate({7, 1, 2, 3, 4, 5, 6, 0, 7, 8, 9, 10, 11, 12})), Iend()}),
       Error::InvalidGraphic, "PNG is invalid: bad filter type"},
      {"PNG decompression bomb", Decoder::Png, Png({Ihdr(20000, 20000, 8, 6), GoodIdat(), Iend()}),
       Error::InvalidGraphic, "PNG is invalid: image data is truncated"},
      {"PNG bomb with a real zero stream", Decoder::Png, Png({Ihdr(8000, 8000, 8, 6), [] {
                                                               // An 8000-wide RGBA row takes 1 + 32000 = 32001
                                                               // bytes, so 1 MiB of real zeros covers only about 32
                                                               // of the 8000 rows.
                                                               return Chunk("IDAT", Deflate(Bytes(1 << 20, 0)));
                                                             }(),
                                                             Iend()}),
       Error::InvalidGraphic, "PNG is invalid: image data is truncated"},
      {"PNG beyond a 32-bit DIB", Decoder::Png, Png({Ihdr(65535, 65535, 8, 2), GoodIdat(), Iend()}),
       Error::InvalidGraphic, "PNG is invalid: image is too large"},
      // TGA.
      {"TGA shorter than its header", Decoder::Tga, Bytes(goodTga.begin(), goodTga.begin() + 17),
       Error::InvalidGraphic, "TGA is invalid"},
      {"TGA empty", Decoder::Tga, {}, Error::InvalidGraphic, "TGA is invalid"},
      {"TGA last row cut", Decoder::Tga, cutTga, Error::InvalidGraphic, "TGA is invalid"},
      {"TGA 2 bits", Decoder::Tga, Tga(2, 2, 2, 2, Repeat(4)), Error::InvalidOperation, "Bitcount in invalid (2)"},
      {"TGA 12 bits of another type", Decoder::Tga, Tga(10, 2, 2, 12, {}), Error::InvalidOperation,
       "Bitcount in invalid (12)"},
      {"TGA 4 bits, a byte a pixel past the DIB row", Decoder::Tga, Tga(2, 9, 1, 4, Repeat(9)), Error::InvalidGraphic,
       "TGA is invalid"},
      {"TGA 1 bit, a byte a pixel past the DIB row", Decoder::Tga, Tga(2, 5, 2, 1, Repeat(10)), Error::InvalidGraphic,
       "TGA is invalid"},
      {"TGA 8 bits, last row cut", Decoder::Tga, Tga(2, 3, 2, 8, Repeat(5)), Error::InvalidGraphic, "TGA is invalid"},
      {"TGA 12 bits", Decoder::Tga, Tga(2, 2, 2, 12, Repeat(8)), Error::InvalidOperation, "Bitcount in invalid (12)"},
      {"TGA 0 bits", Decoder::Tga, Tga(2, 2, 2, 0, {}), Error::InvalidOperation, "Bitcount in invalid (0)"},
      {"TGA identification beyond the file", Decoder::Tga, Tga(2, 1, 1, 24, Repeat(3), 200), Error::InvalidGraphic,
       "TGA is invalid"},
      {"TGA 65535 x 65535 from a tiny file", Decoder::Tga, Tga(2, 65535, 65535, 32, Repeat(64)),
       Error::InvalidGraphic, "TGA is invalid"},
      {"TGA colour map beyond the file", Decoder::Tga, [] {
         // One entry more than the 40 bytes after the header can hold: 14 entries of 3 bytes are
         // 42.
         Bytes b = Tga(2, 1, 1, 24, Repeat(40));
         // Byte 1 set to 1 declares a colour map. Bytes 5 and 6 give its entry count, and byte 7
         // its entry size in bits.
         b[1] = 1;
         Put16(b, 5, 14);  // 14 entries of 24 bits: 42 bytes
         b[7] = 24;
         return b;
       }(),
       Error::InvalidGraphic, "TGA is invalid"},
      // Other types read no pixels, so their size is bounded as run-length output is: at most
      // 16 MiB, or 256 times the bytes after the header.
      {"TGA of another type, 17 GB from 82 bytes", Decoder::Tga, Tga(10, 65535, 65535, 32, Repeat(64)),
       Error::InvalidGraphic, "TGA is invalid"},
      {"TGA type 10, 2.1 GB from 68 bytes", Decoder::Tga, Tga(10, 65535, 8191, 32, Repeat(50)),
       Error::InvalidGraphic, "TGA is invalid"},
      {"TGA type 0, 256 MiB from its header alone", Decoder::Tga, Tga(0, 8192, 8192, 32, {}), Error::InvalidGraphic,
       "TGA is invalid"},
      {"TGA type 3, one row more than 16 MiB from its header alone", Decoder::Tga, Tga(3, 2048, 2049, 32, {}),
       Error::InvalidGraphic, "TGA is invalid"},
      {"TGA type 10, one row more than 256 times its data", Decoder::Tga, Tga(10, 2048, 4097, 32, Repeat(128 << 10)),
       Error::InvalidGraphic, "TGA is invalid"},
  };
  return cases;
}

// Every case must throw. A decoder that returns normally is reported as accepting the input.
TEST(MalformedInput, EachGivesItsError) {
  for (const Case& c : Cases()) {
    try {
      Decode(c.decoder, c.bytes);
      ADD_FAILURE() << c.what << ": accepted";
    } catch (const EReadError& e) {
      // The kind is checked against the case first. The message must then match exactly, since the
      // std::string comparison takes what() as text.
      EXPECT_EQ(c.error, Error::ReadError) << c.what << ": " << e.what();
      EXPECT_EQ(e.what(), c.message) << c.what;
    } catch (const EInvalidGraphic& e) {
      EXPECT_EQ(c.error, Error::InvalidGraphic) << c.what << ": " << e.what();
      EXPECT_EQ(e.what(), c.message) << c.what;
    } catch (const EInvalidGraphicOperation& e) {
      EXPECT_EQ(c.error, Error::InvalidOperation) << c.what << ": " << e.what();
      EXPECT_EQ(e.what(), c.message) << c.what;
    } catch (const EOutOfResources& e) {
      EXPECT_EQ(c.error, Error::OutOfResources) << c.what << ": " << e.what();
      EXPECT_EQ(e.what(), c.message) << c.what;
    } catch (const std::exception& e) {
      // Any other exception type is a failure, whatever its message.
      ADD_FAILURE() << c.what << ": unexpected error " << e.what();
    }
  }
}

// TGA files that the reader takes: other types with their size and bit count whatever data follows
// (none of their pixels are read), and 1, 4 and 8 bits per pixel of type 2 at a byte a pixel.
TEST(MalformedInput, TgaOfOtherTypesAndPaletteDepths) {
  // Type 1 with a declared 256-entry, 24-bit colour map that is not in the file; only the header
  // is read.
  Bytes mapped = Tga(1, 6, 2, 8, Repeat(3));
  mapped[1] = 1;
  Put16(mapped, 5, 256);  // a colour map of 256 entries, not in the file
  mapped[7] = 24;
  // rows gives the file bytes expected in each memory row. 1-bit and 4-bit rows take a byte a
  // pixel. A 4-wide 1-bit DIB row is 4 bytes, so its 4 file bytes fit, while 5 wide still has a
  // 4-byte row and its 5 bytes are refused. Type 10 at 2048 x 2048 x 4 is 16 MiB from the header
  // alone. At 2048 x 4096 it is 32 MiB, exactly 256 times 128 KiB.
  const struct {
    const char* what;
    Bytes bytes;
    int32_t width, height, bitCount;
    Bytes rows;  // the file bytes of each memory row, top row first; empty when none are read
  } cases[] = {
      {"type 0, header only", Tga(0, 4, 3, 24, {}), 4, 3, 24, {}},
      {"type 0, 8 bits", Tga(0, 300, 2, 8, {}), 300, 2, 8, {}},
      {"type 0, 1 bit", Tga(0, 40, 2, 1, {}), 40, 2, 1, {}},
      {"type 10, short run-length data", Tga(10, 9, 5, 32, Repeat(3)), 9, 5, 32, {}},
      {"type 1, colour map beyond the file", mapped, 6, 2, 8, {}},
      {"type 3, 15 bits", Tga(3, 2, 2, 15, Repeat(1)), 2, 2, 16, {}},
      // The largest that the bound lets through: 16 MiB whatever the data, then 256 times the data.
      {"type 10, 16 MiB from its header alone", Tga(10, 2048, 2048, 32, {}), 2048, 2048, 32, {}},
      {"type 10, 32 MiB from 128 KiB", Tga(10, 2048, 4096, 32, Repeat(128 << 10)), 2048, 4096, 32, {}},
      {"type 2, 8 bits", Tga(2, 3, 2, 8, {1, 2, 3, 4, 5, 6}), 3, 2, 8, {4, 5, 6, 1, 2, 3}},
      {"type 2, 4 bits, 4 wide", Tga(2, 4, 1, 4, {9, 8, 7, 6}), 4, 1, 4, {9, 8, 7, 6}},
      {"type 2, 1 bit, 4 wide", Tga(2, 4, 2, 1, {1, 2, 3, 4, 5, 6, 7, 8}), 4, 2, 1, {5, 6, 7, 8, 1, 2, 3, 4}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TTgaInfo info;
    // Each of these headers must be accepted. A throw here stops the case, because the later
    // checks depend on info.
    ASSERT_NO_THROW(info = ReadTgaInfo(c.bytes.data(), c.bytes.size()));
    EXPECT_EQ(info.Width, c.width);
    EXPECT_EQ(info.Height, c.height);
    EXPECT_EQ(info.BitCount, c.bitCount);
    TDibLayout l = LayoutDib(info.Width, info.Height, info.BitCount, info.PixelFormat);
    // Every byte starts as a marker value, so bytes the reader never wrote can be told apart from
    // written ones.
    Bytes bits(static_cast<size_t>(l.ImageSize), 0xAB);
    ASSERT_NO_THROW(ReadTgaPixels(c.bytes.data(), c.bytes.size(), info, bits.data(), l.RowBytes));
    if (c.rows.empty()) {
      // Types whose pixels are not read must leave the buffer untouched.
      EXPECT_EQ(bits, Bytes(bits.size(), 0xAB));
      continue;
    }
    // Bytes per file row. For the 3 x 2 8-bit case this is 6 / 2 = 3.
    const size_t fileRow = c.rows.size() / static_cast<size_t>(c.height);
    for (int32_t row = 0; row < c.height; ++row) {
      // Memory rows are RowBytes apart. Only the first fileRow bytes of each are compared, so the
      // row padding is not checked.
      const uint8_t* at = bits.data() + static_cast<size_t>(row) * static_cast<size_t>(l.RowBytes);
      // TGA files store the bottom row first, so memory row 0 holds the file's last row. This is
      // why {1..6} at 3 wide reads back as {4, 5, 6, 1, 2, 3}.
      EXPECT_EQ(Bytes(at, at + fileRow), Bytes(c.rows.begin() + row * fileRow, c.rows.begin() + (row + 1) * fileRow))
          << "memory row " << row;
    }
  }
}

TEST(MalformedInput, PngFailureKeepsThePreviousImage) {
  TPngImage png;
  Bytes good = ReadFixture("png_t2_d8_i0.png");
  // Loads a valid 13 x 11 image first, so there is a previous image to keep.
  png.LoadFromMemory(good.data(), good.size());
  Bytes bad = good;
  // 20 bytes from the end lies in the last IDAT's data, before its CRC and the 12-byte IEND, so
  // the load must fail.
  bad[bad.size() - 20] ^= 0x10;
  EXPECT_THROW(png.LoadFromMemory(bad.data(), bad.size()), EInvalidGraphic);
  // The size of the earlier image survives the failed load.
  EXPECT_EQ(png.Width(), 13);
  EXPECT_EQ(png.Height(), 11);
}

// A PNG's rows take up to 4 bytes a pixel, 32 times the raw data of a 1-bit image: a small file
// may ask for rows up to 1 GiB, larger ones only with data of at least 1/64 of their size.
TEST(MalformedInput, PngRowsAreBoundedByTheirData) {
  TPngImage png;
  Bytes good = ReadFixture("png_t2_d8_i0.png");
  png.LoadFromMemory(good.data(), good.size());
  // 2 GiB of rows from 65 KB: refused before any is allocated, and the image held stays.
  Bytes huge = BlankScanPng(23170, 9);
  EXPECT_LT(huge.size(), 70000u);
  try {
    png.LoadFromMemory(huge.data(), huge.size());
    ADD_FAILURE() << "accepted";
  } catch (const EInvalidGraphic& e) {
    // The refusal comes from comparing the declared size with the file's data, before any row is
    // allocated.
    EXPECT_STREQ(e.what(), "PNG is invalid: image is too large for its data");
  }
  // The width is still that of the image loaded before the refusal.
  EXPECT_EQ(png.Width(), 13);
  // A blank 8192 x 8192 scan is an ordinary picture: 256 MiB of rows from 8 KB.
  Bytes scan = BlankScanPng(8192, 9);
  EXPECT_LT(scan.size(), 10000u);
  ASSERT_NO_THROW(png.LoadFromMemory(scan.data(), scan.size()));
  ASSERT_EQ(png.Width(), 8192);
  // In the blue, green, red order, index 3 * 8191 + 2 is the red byte of the last pixel. All-zero
  // bits give 0.
  EXPECT_EQ(png.Scanline(8191)[3 * 8191 + 2], 0);
  // Grey 0 differs from the tRNS grey value 1, so the pixel stays fully opaque.
  EXPECT_EQ(png.TransparencyScanline(8191)[8191], 255);
}

TEST(MalformedInput, AncillaryChunksAreSkippedAndEmptyImagesRead) {
  // Ancillary chunks anywhere, an empty IDAT, and a zero-size TGA are all fine.
  TPngImage png;
  // gAMA and zzZz are ancillary chunks and are skipped. The empty IDAT directly before GoodIdat
  // keeps the IDAT chunks consecutive, and contributes no data.
  Bytes b = Png({Ihdr(2, 2, 8, 2), Chunk("gAMA", Repeat(4)), Chunk("IDAT", {}), GoodIdat(), Chunk("zzZz", {}), Iend()});
  EXPECT_NO_THROW(png.LoadFromMemory(b.data(), b.size()));
  EXPECT_EQ(png.Scanline(1)[2], 7);  // red of the first pixel of row 1, as blue-green-red
  // Width 0 with 18 bytes, the header alone, gives an empty image rather than an error.
  TTgaInfo info = ReadTgaInfo(Tga(2, 0, 5, 24, {}).data(), 18);
  EXPECT_TRUE(info.Empty());
}

}  // namespace
