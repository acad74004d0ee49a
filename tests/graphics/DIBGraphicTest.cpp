// The shared DIB image and the graphic: layout in memory and in sections, copies and run-length
// decoding, palettes, sharing and copy on write, sizes, drawing and assignment.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <windows.h>

#include <cstring>
#include <string>
#include <tuple>
#include <vector>

#include "FixtureSupport.h"
#include "base/GraphicErrors.h"
#include "base/Streams.h"
#include "graphics/DIB.h"
#include "graphics/DIBSharedImage.h"
#include "graphics/DibLayout.h"
#include "graphics/PNGObject.h"
#include "graphics/PaletteCache.h"
#include "ui/Bitmap.h"
#include "ui/Canvas.h"

namespace {

using ::testing::StrEq;
using ::testing::ThrowsMessage;

TColorTable Grey() {
  TColorTable t{};
  for (int i = 0; i < 256; ++i) t[i] = MakeRGBQuad(static_cast<uint8_t>(i), static_cast<uint8_t>(i), static_cast<uint8_t>(i));
  return t;
}

// A 24-bit graphic whose pixel (x, y) from the top is (x * 40, y * 40, 200).
void Paint24(TDIB& dib) {
  dib.Changing(dib.Image()->MemoryImage);
  for (int32_t y = 0; y < dib.Height; ++y) {
    uint8_t* row = dib.GetBits() + y * dib.RowBytes;
    for (int32_t x = 0; x < dib.Width; ++x) {
      row[3 * x] = 200;
      row[3 * x + 1] = static_cast<uint8_t>(y * 40);
      row[3 * x + 2] = static_cast<uint8_t>(x * 40);
    }
  }
}

TEST(DIBSharedImage, MemoryImageAndSectionLayout) {
  TDIBSharedImage memory;
  memory.NewImage(3, 2, 24, PixelFormat888(), Grey(), true, false);
  EXPECT_EQ(memory.RowBytes, 12);
  EXPECT_EQ(memory.RowStep, -12);
  EXPECT_EQ(memory.ImageSize, 24);
  EXPECT_EQ(memory.ColorCount, 0);
  EXPECT_EQ(memory.BitmapInfoSize, 40);
  EXPECT_TRUE(memory.MemoryImage);
  EXPECT_EQ(memory.DC, nullptr);
  // Scan line 0 (the bottom row) is the last memory row.
  EXPECT_EQ(memory.LastRow, memory.Bits + 12);

  TDIBSharedImage section;
  section.NewImage(10, 10, 16, PixelFormat565(), Grey(), false, false);
  EXPECT_FALSE(section.MemoryImage);
  EXPECT_NE(section.DC, nullptr);
  EXPECT_NE(section.Section, nullptr);
  EXPECT_EQ(section.BitmapInfoSize, 52);
  EXPECT_EQ(section.HeaderCompression(), 3u);
  DIBSECTION ds{};
  ASSERT_EQ(GetObjectA(section.Section, sizeof ds, &ds), static_cast<int>(sizeof(DIBSECTION)));
  EXPECT_EQ(ds.dsBm.bmBits, section.Bits);
  EXPECT_EQ(ds.dsBitfields[0], 0xF800u);

  TDIBSharedImage rle;
  rle.NewImage(6, 4, 8, PixelFormat888(), Grey(), false, true);
  EXPECT_TRUE(rle.Compressed);
  EXPECT_TRUE(rle.MemoryImage);
  EXPECT_EQ(rle.Bits, nullptr);
  EXPECT_EQ(rle.HeaderCompression(), 1u);
  EXPECT_EQ(static_cast<int32_t>(GetU32(rle.BitmapInfo + 8)), 4);

  TDIBSharedImage bad;
  EXPECT_THAT([&] { bad.NewImage(4, 4, 16, PixelFormat888(), Grey(), true, false); },
              ThrowsMessage<EInvalidGraphicOperation>(StrEq("PixelFormat in invalid")));
  EXPECT_EQ(bad.ImageSize, 0);
  EXPECT_EQ(bad.BitmapInfo, nullptr);
}

TEST(DIBSharedImage, PaletteComesFromTheColourTableOnceSet) {
  TDIBSharedImage a, b;
  a.NewImage(2, 2, 8, PixelFormat888(), Grey(), true, false);
  b.NewImage(3, 1, 8, PixelFormat888(), Grey(), false, false);
  EXPECT_EQ(a.GetPalette(), nullptr);
  a.SetColorTable(Grey());
  b.SetColorTable(Grey());
  HPALETTE p = a.GetPalette();
  EXPECT_NE(p, nullptr);
  EXPECT_EQ(b.GetPalette(), p);
  // The header block carries the new colours, and so does the section.
  TColorTable red{};
  red[1] = MakeRGBQuad(255, 0, 0);
  b.SetColorTable(red);
  EXPECT_EQ(b.BitmapInfo[40 + 4 + 2], 255);
  RGBQUAD entries[2];
  ASSERT_EQ(GetDIBColorTable(b.DC, 0, 2, entries), 2u);
  EXPECT_EQ(entries[1].rgbRed, 255);
  EXPECT_NE(b.GetPalette(), p);
}

TEST(DIBSharedImage, DecompressDecodesRunLengthData) {
  TMemoryStream stream(ReadFixture("bmp_rle4.bmp"));
  stream.SetPosition(14);
  TDIBSharedImage rle;
  rle.ReadImage(stream, true);
  ASSERT_TRUE(rle.Compressed);
  EXPECT_EQ(rle.ImageSize, static_cast<int32_t>(rle.HeaderSizeImage()));
  for (bool memoryImage : {true, false}) {
    TDIBSharedImage plain;
    plain.Decompress(rle, memoryImage);
    EXPECT_FALSE(plain.Compressed);
    EXPECT_EQ(plain.MemoryImage, memoryImage);
    EXPECT_EQ(plain.HeaderCompression(), 0u);
    std::string first;
    EXPECT_EQ(CountMismatches(DibToRgba(plain.Bits, plain.RowBytes, plain.Width, plain.Height, 4, plain.PixelFormat,
                                        plain.ColorTable.data()),
                              ReadExpected("bmp_rle4.bmp"), false, &first),
              0)
        << first;
  }
}

TEST(DIB, CreateSizedAndItsErrors) {
  TDIB dib(4, 4, 16, true);
  EXPECT_EQ(dib.BitCount, 16);
  EXPECT_EQ(dib.PixelFormat, PixelFormat555());
  EXPECT_TRUE(dib.Image()->MemoryImage);
  EXPECT_TRUE(dib.PaletteModified);
  EXPECT_THAT([] { TDIB bad(4, 4, 12, true); },
              ThrowsMessage<EInvalidGraphicOperation>(StrEq("Bitcount in invalid (12)")));
  TDIB section(3, 2, 24, false);
  EXPECT_FALSE(section.Image()->MemoryImage);
}

TEST(DIB, AssignSharesAndCanvasCopiesOnWrite) {
  TDIB a(4, 3, 24, true);
  Paint24(a);
  TDIB b;
  int changes = 0;
  b.OnChange = [&](TPersistent*) { ++changes; };
  b.Assign(&a);
  EXPECT_EQ(changes, 1);
  EXPECT_EQ(a.Image(), b.Image());
  EXPECT_EQ(a.Image()->RefCount(), 2);

  b.GetCanvas().FillRect(RECT{0, 0, 4, 3}, RGB(0, 0, 0));
  EXPECT_NE(a.Image(), b.Image());
  EXPECT_EQ(a.Image()->RefCount(), 1);
  EXPECT_EQ(a.GetBits()[0], 200);  // a keeps its pixels
  EXPECT_EQ(b.GetBits()[0], 0);

  // Assigning the graphic to itself keeps its image and raises the event once.
  TDIBSharedImage* image = b.Image();
  changes = 0;
  b.Assign(&b);
  EXPECT_EQ(b.Image(), image);
  EXPECT_EQ(changes, 1);
  // Assigning nil empties the graphic and raises the event twice.
  changes = 0;
  b.Assign(nullptr);
  EXPECT_TRUE(b.GetEmpty());
  EXPECT_EQ(changes, 2);
}

TEST(DIB, CanvasOfAMemoryImageIsASectionWithTheSamePixels) {
  TDIB dib(5, 4, 24, true);
  Paint24(dib);
  TCanvas& canvas = dib.GetCanvas();
  EXPECT_FALSE(dib.Image()->MemoryImage);
  EXPECT_EQ(canvas.Pixel(2, 1), RGB(80, 40, 200));
  canvas.SetPixel(0, 0, RGB(1, 2, 3));
  EXPECT_EQ(dib.GetBits()[2], 1);
  dib.MakeMemoryImage();
  EXPECT_TRUE(dib.Image()->MemoryImage);
  EXPECT_EQ(dib.GetBits()[2], 1);
}

TEST(DIB, SizesAndScanLines) {
  TDIB dib(3, 2, 24, true);
  TDIBSharedImage* image = dib.Image();
  dib.SetSize(3, 2, 24);
  EXPECT_EQ(dib.Image(), image);
  EXPECT_EQ(dib.ScanLine(dib.Height - 1), dib.GetBits());
  EXPECT_EQ(dib.ScanLine(0), dib.GetBits() + dib.RowBytes);

  dib.SetWidth(0);
  EXPECT_TRUE(dib.GetEmpty());
  dib.SetWidth(5);
  EXPECT_EQ(dib.Width, 5);
  EXPECT_EQ(dib.Height, 1);
  EXPECT_EQ(dib.BitCount, 8);
  dib.SetHeight(3);
  EXPECT_EQ(dib.Height, 3);
  EXPECT_EQ(dib.BitCount, 8);
  dib.SetHeight(-1);
  EXPECT_TRUE(dib.GetEmpty());

  // A failed size keeps the image.
  TDIB kept(2, 2, 24, true);
  image = kept.Image();
  EXPECT_THROW(kept.SetSize(2, 2, 7), EInvalidGraphicOperation);
  EXPECT_EQ(kept.Image(), image);
  EXPECT_THROW(kept.SetSize(70000, 70000, 32), EOutOfResources);
  EXPECT_EQ(kept.Image(), image);
}

// A new size gives a new image with no pixels carried over, but the colours stay: in the table,
// in the header block and, for a section, in the section itself.
TEST(DIB, SetSizeKeepsTheColourTable) {
  TColorTable table = Grey();
  table[0] = MakeRGBQuad(1, 2, 3);
  table[15] = MakeRGBQuad(250, 0, 9);
  table[255] = MakeRGBQuad(7, 8, 9);
  for (bool memoryImage : {true, false}) {
    SCOPED_TRACE(memoryImage ? "memory image" : "section");
    TDIB dib(2, 2, 8, memoryImage);
    dib.UpdatePalette(table);
    for (const auto& [width, height, bitCount] : {std::tuple{5, 3, 8}, std::tuple{4, 4, 24}, std::tuple{3, 1, 4}}) {
      SCOPED_TRACE(bitCount);
      TDIBSharedImage* before = dib.Image();
      dib.SetSize(width, height, bitCount);
      ASSERT_NE(dib.Image(), before);
      EXPECT_EQ(std::memcmp(dib.ColorTable, table.data(), sizeof table), 0);
      const int32_t count = dib.Image()->ColorCount;
      EXPECT_EQ(std::memcmp(dib.BitmapInfo + dib.Image()->ColorTableOffset, table.data(), 4 * size_t(count)), 0);
      if (!memoryImage && count > 0) {
        RGBQUAD entries[256];
        ASSERT_EQ(GetDIBColorTable(dib.Image()->DC, 0, 256, entries), static_cast<UINT>(count));
        EXPECT_EQ(std::memcmp(entries, table.data(), 4 * size_t(count)), 0);
      }
    }
  }
}

// Changing(True) keeps the form of the image: a private section is copied into a new section
// with the same pixels, while a private memory image is kept as it is.
TEST(DIB, ChangingKeepsTheFormOfAPrivateImage) {
  TDIB section(4, 3, 24, false);
  Paint24(section);
  TDIBSharedImage* before = section.Image();
  ASSERT_EQ(before->RefCount(), 1);
  const std::vector<uint8_t> pixels(section.GetBits(), section.GetBits() + section.ImageSize);
  section.Changing(true);
  EXPECT_NE(section.Image(), before);
  EXPECT_FALSE(section.Image()->MemoryImage);
  EXPECT_NE(section.Image()->Section, nullptr);
  EXPECT_EQ(section.Image()->RefCount(), 1);
  EXPECT_EQ(std::vector<uint8_t>(section.GetBits(), section.GetBits() + section.ImageSize), pixels);

  TDIB memory(4, 3, 24, true);
  before = memory.Image();
  memory.Changing(true);
  EXPECT_EQ(memory.Image(), before);
}

// A canvas or a section asked of a run-length image decodes it into a private section first.
TEST(DIB, RunLengthImagesDecodeForACanvasAndASection) {
  for (const char* name : {"bmp_rle8.bmp", "bmp_rle4.bmp"}) {
    for (bool canvas : {false, true}) {
      SCOPED_TRACE(std::string(name) + (canvas ? " GetCanvas" : " MakeSection"));
      TDIB dib;
      TMemoryStream stream(ReadFixture(name));
      dib.LoadFromStream(stream);
      ASSERT_TRUE(dib.Image()->Compressed);
      TDIBSharedImage* compressed = dib.Image();
      TCanvas* drawing = canvas ? &dib.GetCanvas() : nullptr;
      if (!canvas) dib.MakeSection();
      ASSERT_NE(dib.Image(), compressed);
      EXPECT_FALSE(dib.Image()->Compressed);
      EXPECT_FALSE(dib.Image()->MemoryImage);
      ASSERT_NE(dib.Image()->DC, nullptr);
      // Pixels the data skips decode as entry 0, which is what the expected pixels give them.
      const TExpectedImage expected = ReadExpected(name);
      std::string first;
      EXPECT_EQ(CountMismatches(DibToRgba(dib.GetBits(), dib.RowBytes, dib.Width, dib.Height, dib.BitCount,
                                          dib.PixelFormat, dib.ColorTable),
                                expected, false, &first),
                0)
          << first;
      if (drawing) {
        int mismatches = 0;
        for (int32_t y = 0; y < dib.Height; ++y)
          for (int32_t x = 0; x < dib.Width; ++x) {
            const TRgba& e = expected.pixels[static_cast<size_t>(y * dib.Width + x)];
            if (drawing->Pixel(x, y) != RGB(e.r, e.g, e.b)) ++mismatches;
          }
        EXPECT_EQ(mismatches, 0);
        // Drawing goes to the decoded section, which is already private: no further copy.
        TDIBSharedImage* decoded = dib.Image();
        drawing->SetPixel(0, 0, RGB(1, 2, 3));
        EXPECT_EQ(dib.Image(), decoded);
      }
    }
  }
}

TEST(DIB, PaletteFromAHandleConsumesIt) {
  TDIB dib(2, 2, 8, true);
  struct {
    WORD version, count;
    PALETTEENTRY entries[2];
  } log{0x300, 2, {{10, 20, 30, 0}, {40, 50, 60, 0}}};
  HPALETTE handle = CreatePalette(reinterpret_cast<LOGPALETTE*>(&log));
  dib.SetPalette(handle);
  EXPECT_NE(GetObjectType(handle), static_cast<DWORD>(OBJ_PAL));
  EXPECT_EQ(dib.ColorTable[1], MakeRGBQuad(40, 50, 60));
  EXPECT_EQ(dib.BitmapInfo[40 + 4 + 2], 40);
  EXPECT_NE(dib.GetPalette(), nullptr);
}

TEST(DIB, DrawStretchesWithTheCanvasCopyMode) {
  TDIB dib(2, 2, 24, true);
  Paint24(dib);
  TBitmap target;
  target.MakeDIBSection(4, 4, 32);
  target.Canvas().FillRect(RECT{0, 0, 4, 4}, RGB(9, 9, 9));
  TDIB empty;
  target.Canvas().StretchDraw(RECT{0, 0, 4, 4}, empty);
  EXPECT_EQ(target.Canvas().Pixel(0, 0), RGB(9, 9, 9));

  target.Canvas().StretchDraw(RECT{0, 0, 4, 4}, dib);
  EXPECT_EQ(target.Canvas().Pixel(0, 0), RGB(0, 0, 200));
  EXPECT_EQ(target.Canvas().Pixel(3, 3), RGB(40, 40, 200));
  target.Canvas().CopyMode = NOTSRCCOPY;
  target.Canvas().Draw(0, 0, dib);
  EXPECT_EQ(target.Canvas().Pixel(1, 0), RGB(255 - 40, 255, 55));

  // A section draws with StretchBlt, with its palette for palette images.
  TDIB palette(2, 1, 8, false);
  TColorTable table{};
  table[1] = MakeRGBQuad(0, 255, 0);
  palette.UpdatePalette(table);
  palette.GetBits()[0] = 1;
  target.Canvas().CopyMode = SRCCOPY;
  target.Canvas().Draw(2, 2, palette);
  EXPECT_EQ(target.Canvas().Pixel(2, 2), RGB(0, 255, 0));
  EXPECT_EQ(target.Canvas().Pixel(3, 2), RGB(0, 0, 0));
}

TEST(DIB, RunLengthImagesDrawAsRead) {
  // The run-length data goes to the system as read. Pixels the data skips are left as the target
  // holds them, so the target starts in the colour of entry 0, which the expected pixels give them.
  for (const char* name : {"bmp_rle8.bmp", "bmp_rle4.bmp"}) {
    TDIB dib;
    TMemoryStream stream(ReadFixture(name));
    dib.LoadFromStream(stream);
    ASSERT_TRUE(dib.Image()->Compressed) << name;
    TExpectedImage expected = ReadExpected(name);
    TBitmap target;
    target.MakeDIBSection(dib.Width, dib.Height, 32);
    const TRGBQuad& first = dib.ColorTable[0];
    target.Canvas().FillRect(RECT{0, 0, dib.Width, dib.Height}, RGB(first.Red, first.Green, first.Blue));
    target.Canvas().Draw(0, 0, dib);
    int mismatches = 0;
    for (int32_t y = 0; y < dib.Height; ++y)
      for (int32_t x = 0; x < dib.Width; ++x) {
        const TRgba& e = expected.pixels[static_cast<size_t>(y * dib.Width + x)];
        if (target.Canvas().Pixel(x, y) != RGB(e.r, e.g, e.b)) ++mismatches;
      }
    EXPECT_EQ(mismatches, 0) << name;
    EXPECT_TRUE(dib.Image()->Compressed);
  }
}

TEST(DIB, EmptyGraphicCanvasDoesNotAllowDrawing) {
  TDIB dib;
  EXPECT_THAT([&] { dib.GetCanvas().FillRect(RECT{0, 0, 1, 1}, 0); },
              ThrowsMessage<EInvalidGraphicOperation>(StrEq("Canvas does not allow drawing")));
}

TEST(DIB, AssignFromBitmapsAndOtherGraphics) {
  // A 24-bit DIB-section bitmap onto a graphic that held 16 bits.
  TBitmap bitmap;
  bitmap.MakeDIBSection(3, 2, 24);
  bitmap.Canvas().FillRect(RECT{0, 0, 3, 2}, RGB(10, 20, 30));
  TDIB dib(4, 4, 16, true);
  dib.Assign(&bitmap);
  EXPECT_EQ(dib.BitCount, 24);
  EXPECT_EQ(dib.PixelFormat, PixelFormat888());
  EXPECT_EQ(dib.Width, 3);
  EXPECT_EQ(dib.GetCanvas().Pixel(2, 1), RGB(10, 20, 30));

  // 16-bit sections keep their masks.
  TBitmap b565;
  b565.MakeDIBSection(2, 2, 16, true);
  dib.Assign(&b565);
  EXPECT_EQ(dib.BitCount, 16);
  EXPECT_EQ(dib.PixelFormat, PixelFormat565());

  // A device bitmap: its size and its own bit count.
  TBitmap device;
  device.MakeDeviceBitmap(2, 3);
  BITMAP bm{};
  GetObjectA(device.Handle(), sizeof bm, &bm);
  device.Canvas().FillRect(RECT{0, 0, 2, 3}, RGB(255, 255, 255));
  dib.Assign(&device);
  EXPECT_EQ(dib.Height, 3);
  EXPECT_EQ(dib.BitCount, bm.bmBitsPixel);
  EXPECT_EQ(dib.GetCanvas().Pixel(1, 1), RGB(255, 255, 255));

  // Any other graphic becomes a 24-bit copy drawn by the graphic itself.
  TPNGObject png;
  png.LoadFromFile(FixturePath("png_t0_d8_i0.png"));
  dib.Assign(&png);
  EXPECT_EQ(dib.BitCount, 24);
  EXPECT_EQ(dib.Width, 13);
  TExpectedImage expected = ReadExpected("png_t0_d8_i0.png");
  std::string first;
  EXPECT_EQ(CountMismatches(DibToRgba(dib.GetBits(), dib.RowBytes, dib.Width, dib.Height, 24, dib.PixelFormat, nullptr),
                            expected, false, &first),
            0)
      << first;

  // Pictures give their graphic; an empty picture empties the graphic.
  TPicture picture;
  dib.Assign(&picture);
  EXPECT_TRUE(dib.GetEmpty());
  TCanvas notAGraphic;
  EXPECT_THAT([&] { dib.Assign(&notAGraphic); },
              ThrowsMessage<std::exception>(StrEq("Cannot assign a TCanvas to a TDIB")));
}

}  // namespace
