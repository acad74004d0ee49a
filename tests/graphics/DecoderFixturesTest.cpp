// The decoders over every fixture: BMP blocks of each header kind and bit count, run-length data,
// TGA of each depth, PNG of every colour type, depth and interlacing; plus colour-table details.
#include <gtest/gtest.h>

#include <cstring>

#include "FixtureSupport.h"
#include "base/Streams.h"
#include "graphics/DibReader.h"
#include "graphics/PngReader.h"
#include "graphics/TgaReader.h"

namespace {

// Decodes a BMP fixture through the file stream decoder, then converts its bits to RGBA using the
// decoded layout, pixel format and colour table. dib is left filled so that callers can check
// header fields.
std::vector<TRgba> DecodeBmpFixture(const std::string& name, TDibPixels& dib) {
  TMemoryStream stream(ReadFixture(name));
  EXPECT_TRUE(DecodeBmpStream(stream, dib));
  const TDibLayout& l = dib.Layout;
  // Bits is walked from its first row with a positive step, so rows are taken top row first, as
  // stored. BottomUpAndTopDownGiveTheSameRows checks that both file orientations produce the same
  // Bits.
  return DibToRgba(dib.Bits.data(), l.RowBytes, l.Width, l.Height, l.BitCount, dib.Header.PixelFormat,
                   dib.Header.ColorTable.data());
}

// Reads the TGA header, lays out DIB rows for its size, depth and format, and decodes the pixels
// into a zero-filled buffer of that layout at RowBytes a row. No colour table is passed on, only
// the pixel format.
std::vector<TRgba> DecodeTgaFixture(const std::string& name, TTgaInfo& info) {
  std::vector<uint8_t> bytes = ReadFixture(name);
  info = ReadTgaInfo(bytes.data(), bytes.size());
  TDibLayout l = LayoutDib(info.Width, info.Height, info.BitCount, info.PixelFormat);
  // The buffer must hold the whole layout, because ReadTgaPixels writes into it at RowBytes per
  // row.
  std::vector<uint8_t> bits(static_cast<size_t>(l.ImageSize), 0);
  ReadTgaPixels(bytes.data(), bytes.size(), info, bits.data(), l.RowBytes);
  return DibToRgba(bits.data(), l.RowBytes, l.Width, l.Height, l.BitCount, info.PixelFormat, nullptr);
}

// Scanline holds three bytes a pixel in blue, green, red order, and these are swapped into RGBA. A
// null transparency row gives every pixel alpha 255.
std::vector<TRgba> PngToRgba(const TPngImage& png) {
  std::vector<TRgba> out;
  for (int32_t y = 0; y < png.Height(); ++y) {
    const uint8_t* bgr = png.Scanline(y);
    const uint8_t* alpha = png.TransparencyScanline(y);
    for (int32_t x = 0; x < png.Width(); ++x)
      out.push_back({bgr[3 * x + 2], bgr[3 * x + 1], bgr[3 * x], alpha ? alpha[x] : uint8_t{255}});
  }
  return out;
}

TEST(DecoderFixtures, EveryFixtureGivesItsExpectedPixels) {
  std::vector<TFixture> fixtures = LoadManifest();
  // Without this bound, a manifest that opens but yields few entries would pass almost vacuously.
  ASSERT_GT(fixtures.size(), 60u);
  for (const TFixture& f : fixtures) {
    SCOPED_TRACE(f.name);
    TExpectedImage expected = ReadExpected(f.name);
    std::vector<TRgba> actual;
    bool withAlpha = true;
    try {
      if (f.kind == "bmp") {
        TDibPixels dib;
        actual = DecodeBmpFixture(f.name, dib);
        EXPECT_EQ(dib.Header.BitCount, f.info.at(0));
        withAlpha = false;  // the fourth byte of a BMP pixel is no alpha
      } else if (f.kind == "tga" || f.kind == "tga_unread") {
        TTgaInfo info;
        actual = DecodeTgaFixture(f.name, info);
        EXPECT_EQ(info.BitCount, f.info.at(0));
        // Only 32-bit TGA pixels carry an alpha byte worth comparing; every other depth is
        // compared on colour alone.
        withAlpha = info.BitCount == 32;
      } else if (f.kind == "png") {
        TPngImage png;
        png.LoadFromMemory(ReadFixture(f.name).data(), ReadFixture(f.name).size());
        EXPECT_EQ(png.BitDepth(), f.info.at(0));
        EXPECT_EQ(png.ColorType(), f.info.at(1));
        EXPECT_EQ(png.Interlaced(), f.info.at(2) == 1);
        // Rows handed out by the PNG reader are padded to a multiple of 4 bytes.
        EXPECT_EQ(png.ScanlineStride() % 4, 0);
        // An alpha row must exist exactly when the image reports an alpha channel.
        EXPECT_EQ(png.AlphaScanline(0) != nullptr, png.HasAlphaChannel());
        actual = PngToRgba(png);
      } else {
        ADD_FAILURE() << "unknown kind " << f.kind;
        continue;
      }
    } catch (const std::exception& e) {
      // An exception from a decoder counts as this fixture's failure, and the loop goes on to the
      // next fixture instead of stopping.
      ADD_FAILURE() << "raised " << e.what();
      continue;
    }
    std::string first;
    // CountMismatches returns -1 when the pixel counts differ, so a wrong size also fails here,
    // with first naming both counts.
    EXPECT_EQ(CountMismatches(actual, expected, withAlpha, &first), 0) << first;
  }
}

TEST(DecoderFixtures, ColorTableEntries) {
  TDibPixels dib;
  DecodeBmpFixture("bmp_core_8.bmp", dib);
  // A header size of 12 is the core header, and an 8-bit core file gets all 256 table entries.
  EXPECT_EQ(dib.Header.HeaderSize, 12);
  EXPECT_EQ(dib.Header.ColorEntries, 256);

  DecodeBmpFixture("bmp_info_8_clrused16.bmp", dib);
  // biClrUsed 16 limits the table to 16 entries: entry 15 holds a colour and every later entry
  // stays zero.
  EXPECT_EQ(dib.Header.ColorEntries, 16);
  EXPECT_NE(dib.Header.ColorTable[15], TRGBQuad{});
  for (int i = 16; i < 256; ++i) EXPECT_EQ(dib.Header.ColorTable[i], TRGBQuad{}) << i;

  // A 24-bit file with biClrUsed 2 keeps its two entries, and its pixels follow them.
  DecodeBmpFixture("bmp_info_24_clrused2.bmp", dib);
  EXPECT_EQ(dib.Header.ColorEntries, 2);
  EXPECT_NE(dib.Header.ColorTable[1], TRGBQuad{});

  // 16 bits without bit fields are 5-5-5.
  DecodeBmpFixture("bmp_16_555_rgb.bmp", dib);
  EXPECT_EQ(dib.Header.PixelFormat, PixelFormat555());
  DecodeBmpFixture("bmp_16_565_bitfields.bmp", dib);
  EXPECT_EQ(dib.Header.PixelFormat, PixelFormat565());
}

TEST(DecoderFixtures, BottomUpAndTopDownGiveTheSameRows) {
  TDibPixels up, down;
  DecodeBmpFixture("bmp_info_24.bmp", up);
  DecodeBmpFixture("bmp_info_24_topdown.bmp", down);
  // The decoder stores both files' rows in the same order, so the raw bits match byte for byte.
  // Only the sign of Height records which way the file was stored.
  EXPECT_EQ(up.Bits, down.Bits);
  EXPECT_GT(up.Header.Height, 0);
  EXPECT_LT(down.Header.Height, 0);
}

TEST(DecoderFixtures, EmptyStreamsAreNoImage) {
  TMemoryStream empty;
  TDibPixels dib;
  // An empty stream is reported by returning false rather than by throwing, both for a whole BMP
  // file and for a bare DIB block.
  EXPECT_FALSE(DecodeBmpStream(empty, dib));
  EXPECT_FALSE(DecodeDibBlock(empty, dib));
}

TEST(DecoderFixtures, TgaTopBitAndAlphaAreKept) {
  std::vector<uint8_t> bytes = ReadFixture("tga_16.tga");
  TTgaInfo info = ReadTgaInfo(bytes.data(), bytes.size());
  TDibLayout l = LayoutDib(info.Width, info.Height, info.BitCount, info.PixelFormat);
  std::vector<uint8_t> bits(static_cast<size_t>(l.ImageSize), 0);
  ReadTgaPixels(bytes.data(), bytes.size(), info, bits.data(), l.RowBytes);
  // The bottom file row (the first) is the last memory row; pixel 1 of it has the top bit set.
  const uint8_t* lastRow = bits.data() + (l.Height - 1) * l.RowBytes;
  // The file's first row starts right after the header at 2 bytes a pixel, and it is copied
  // unchanged into the last memory row.
  EXPECT_EQ(std::memcmp(lastRow, bytes.data() + kTgaHeaderSize, static_cast<size_t>(info.Width) * 2), 0);
  // With 16-bit little-endian pixels, byte 3 is the high byte of pixel 1. Its top bit is kept
  // rather than masked off.
  EXPECT_EQ(lastRow[3] & 0x80, 0x80);
  EXPECT_EQ(info.PixelFormat, PixelFormat555());
}

}  // namespace
