// Pixel formats, bit-count rules, DIB layout and header blocks, colour record conversions.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "base/GraphicErrors.h"
#include "graphics/ColorRecords.h"
#include "graphics/DibLayout.h"
#include "graphics/PixelFormat.h"

namespace {

using ::testing::StrEq;
using ::testing::ThrowsMessage;

// MakePixelFormat takes red, green and blue widths in bits. Each result is compared as a whole
// against the expected record.
TEST(PixelFormat, TheThreeFormatsInUse) {
  struct Case {
    uint32_t r, g, b;
    TDIBPixelFormat want;
  } cases[] = {
      {5, 5, 5, {0x7C00, 0x03E0, 0x001F, 5, 5, 5, 7, 2, 3, 3, 3, 3}},
      {5, 6, 5, {0xF800, 0x07E0, 0x001F, 5, 6, 5, 8, 3, 3, 3, 2, 3}},
      {8, 8, 8, {0xFF0000, 0xFF00, 0xFF, 8, 8, 8, 16, 8, 0, 0, 0, 0}},
  };
  // The three widths go into the failure message so the failing case can be named.
  for (const Case& c : cases) EXPECT_EQ(MakePixelFormat(c.r, c.g, c.b), c.want) << c.r << c.g << c.b;
}

TEST(PixelFormat, MaskBitCountCountsTheLowestRun) {
  struct Case {
    uint32_t mask, bits;
  } cases[] = {{0, 0}, {0x7E0, 6}, {0xF0F, 4}, {0xFFFFFFFF, 32}, {0x80000000, 1}, {0x1F, 5}, {0xFF0000, 8}};
  for (const Case& c : cases) EXPECT_EQ(MaskBitCount(c.mask), c.bits) << std::hex << c.mask;
}

TEST(PixelFormat, FromMasksKeepsOnlyTheWidths) {
  // Only the run lengths 5, 5, 5 are kept. The result equals the 555 format, whose red mask is
  // 0x7C00.
  TDIBPixelFormat f = MakePixelFormatFromMasks(0x1F, 0x3E0, 0x7C00);
  EXPECT_EQ(f, PixelFormat555());
  EXPECT_EQ(f.RedMask, 0x7C00u);
  // Full-width masks stay defined.
  TDIBPixelFormat wide = MakePixelFormatFromMasks(0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF);
  EXPECT_EQ(wide.BlueMask, 0xFFFFFFFFu);
  EXPECT_EQ(wide.RedMask, 0u);
}

// A bit count of 16 takes only the 555 and 565 formats. The counts 1, 4, 8, 24 and 32 take the 888
// format, and 24 or 32 with a 16-bit format is refused. Any other count throws with the count in
// the message.
TEST(PixelFormat, BitCountAndFormatRules) {
  struct Case {
    int32_t bitCount;
    TDIBPixelFormat format;
    const char* error;  // null: accepted
  } cases[] = {
      {16, PixelFormat555(), nullptr},       {16, PixelFormat565(), nullptr},
      {16, PixelFormat888(), "PixelFormat in invalid"},
      {24, PixelFormat555(), "PixelFormat in invalid"},
      {32, PixelFormat565(), "PixelFormat in invalid"},
      {1, PixelFormat888(), nullptr},        {4, PixelFormat888(), nullptr},
      {8, PixelFormat888(), nullptr},        {24, PixelFormat888(), nullptr},
      {32, PixelFormat888(), nullptr},       {2, PixelFormat888(), "Bitcount in invalid (2)"},
      {12, PixelFormat888(), "Bitcount in invalid (12)"},
      {0, PixelFormat888(), "Bitcount in invalid (0)"},
      {-8, PixelFormat888(), "Bitcount in invalid (-8)"},
  };
  for (const Case& c : cases) {
    // A null error text marks a case that must be accepted.
    if (!c.error) {
      EXPECT_NO_THROW(CheckBitCountAndFormat(c.bitCount, c.format)) << c.bitCount;
      continue;
    }
    // ThrowsMessage checks both the exception type and that its what() text equals the string
    // exactly.
    EXPECT_THAT([&] { CheckBitCountAndFormat(c.bitCount, c.format); },
                ThrowsMessage<EInvalidGraphicOperation>(StrEq(c.error)))
        << c.bitCount;
  }
}

TEST(DibLayout, SizesAndHeaderBlocks) {
  TColorTable table{};
  // Red i, green 1 and blue 2 let each colour table entry be found by its bytes in the header
  // block.
  for (int i = 0; i < 256; ++i) table[i] = MakeRGBQuad(static_cast<uint8_t>(i), 1, 2);

  // 3 pixels of 3 bytes give 9 bytes, padded to 12 for 4-byte alignment. Two rows make 24 bytes,
  // and 24-bit images carry no colour table, so the block is just the 40-byte header.
  TDibLayout a = LayoutDib(3, 2, 24, PixelFormat888());
  EXPECT_EQ(a.RowBytes, 12);
  EXPECT_EQ(a.ImageSize, 24);
  EXPECT_EQ(a.ColorCount, 0);
  EXPECT_EQ(a.BitmapInfoSize, 40);
  std::vector<uint8_t> info = MakeBitmapInfo(a, PixelFormat888(), table, false);
  ASSERT_EQ(info.size(), 40u);
  // The offsets follow BITMAPINFOHEADER: size, width, height, planes, bit count, compression and
  // image size. The height of -2 marks rows stored top row first.
  EXPECT_EQ(GetU32(&info[0]), 40u);
  EXPECT_EQ(static_cast<int32_t>(GetU32(&info[4])), 3);
  EXPECT_EQ(static_cast<int32_t>(GetU32(&info[8])), -2);
  EXPECT_EQ(GetU16(&info[12]), 1);
  EXPECT_EQ(GetU16(&info[14]), 24);
  EXPECT_EQ(GetU32(&info[16]), kBiRgb);
  EXPECT_EQ(GetU32(&info[20]), 24u);

  // One bit is padded to a 4-byte row. Two 4-byte colour entries follow the header: 40 + 8 = 48.
  TDibLayout b = LayoutDib(1, 1, 1, PixelFormat888());
  EXPECT_EQ(b.RowBytes, 4);
  EXPECT_EQ(b.ColorCount, 2);
  EXPECT_EQ(b.BitmapInfoSize, 48);
  info = MakeBitmapInfo(b, PixelFormat888(), table, false);
  EXPECT_EQ(GetU32(&info[16]), kBiRgb);
  EXPECT_EQ(info[40 + 4], 2);  // the second entry: blue 2, green 1, red 1
  EXPECT_EQ(info[40 + 6], 1);

  // 10 pixels of 2 bytes give 20, already aligned. A 16-bit image carries three 4-byte masks after
  // the header: 40 + 12 = 52.
  TDibLayout c = LayoutDib(10, 10, 16, PixelFormat565());
  EXPECT_EQ(c.RowBytes, 20);
  EXPECT_EQ(c.BitmapInfoSize, 52);
  info = MakeBitmapInfo(c, PixelFormat565(), table, false);
  EXPECT_EQ(GetU32(&info[16]), kBiBitfields);
  EXPECT_EQ(GetU32(&info[40]), 0xF800u);
  EXPECT_EQ(GetU32(&info[44]), 0x7E0u);
  EXPECT_EQ(GetU32(&info[48]), 0x1Fu);

  // 32-bit images also reserve the 12 mask bytes, so the colour table offset and the block size
  // are both 52, with no colour entries.
  TDibLayout d = LayoutDib(5, 3, 32, PixelFormat888());
  EXPECT_EQ(d.ColorTableOffset, 52);
  EXPECT_EQ(d.BitmapInfoSize, 52);

  // Run-length images keep a positive height.
  TDibLayout e = LayoutDib(6, 4, 8, PixelFormat888());
  // An 8-bit run-length image gets the full 256-entry table: 40 + 256 × 4 bytes.
  info = MakeBitmapInfo(e, PixelFormat888(), table, true);
  EXPECT_EQ(GetU32(&info[16]), kBiRle8);
  EXPECT_EQ(static_cast<int32_t>(GetU32(&info[8])), 4);
  EXPECT_EQ(info.size(), 40u + 1024u);
  TDibLayout f = LayoutDib(6, 4, 4, PixelFormat888());
  EXPECT_EQ(GetU32(&MakeBitmapInfo(f, PixelFormat888(), table, true)[16]), kBiRle4);
}

TEST(DibLayout, SizesBeyond32BitsAreRefusedBeforeAllocation) {
  struct Case {
    int64_t w, h;
    int32_t bits;
  } cases[] = {{0, 5, 24}, {5, 0, 24}, {-3, 5, 8}, {70000, 70000, 32}, {0x7FFFFFFF, 1, 32}, {1, 0x7FFFFFFF, 24}};
  for (const Case& c : cases) {
    EXPECT_THAT([&] { LayoutDib(c.w, c.h, c.bits, PixelFormat888()); },
                ThrowsMessage<EOutOfResources>(StrEq("DIB cannot be made")))
        << c.w << "x" << c.h;
  }
  // The largest row that still fits is accepted.
  EXPECT_EQ(LayoutDib(0x7FFFFFFF / 4 - 7, 1, 32, PixelFormat888()).Height, 1);
}

TEST(ColorRecords, Conversions) {
  TRGBQuad q = MakeRGBQuad(10, 20, 30);
  // MakeRGBQuad takes red, green and blue, but TRGBQuad stores blue first.
  EXPECT_EQ(q, (TRGBQuad{30, 20, 10, 0}));
  // Both conversions swap red and blue and set the fourth byte to 0, whatever it held.
  EXPECT_EQ(PaletteEntryToRGBQuad(TPaletteEntry{1, 2, 3, 0x55}), (TRGBQuad{3, 2, 1, 0}));
  EXPECT_EQ(RGBQuadToPaletteEntry(TRGBQuad{3, 2, 1, 0x77}), (TPaletteEntry{1, 2, 3, 0}));
  TPaletteEntries entries{};
  entries[255] = {9, 8, 7, 1};
  TColorTable table;
  table.fill(TRGBQuad{1, 1, 1, 1});
  // All 256 entries are overwritten, including each fourth byte that was filled with 1.
  PaletteEntriesToRGBQuads(entries, table);
  EXPECT_EQ(table[0], (TRGBQuad{0, 0, 0, 0}));
  EXPECT_EQ(table[255], (TRGBQuad{7, 8, 9, 0}));
  TPaletteEntries back;
  RGBQuadsToPaletteEntries(table, back);
  EXPECT_EQ(back[255], (TPaletteEntry{9, 8, 7, 0}));
}

}  // namespace
