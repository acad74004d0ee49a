// Image files through the registered graphic: BMP by extension, PNG (premultiplied alpha or drawn),
// TGA, loading through the picture class, registration, and bad files that keep the image.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdio>
#include <cstring>

#include "FixtureSupport.h"
#include "base/GraphicErrors.h"
#include "base/Streams.h"
#include "base/RuntimeErrors.h"
#include "graphics/DIBmp.h"
#include "graphics/DibLayout.h"
#include "graphics/PNGObject.h"
#include "ui/Bitmap.h"

namespace {

using ::testing::StrEq;
using ::testing::ThrowsMessage;

std::vector<TRgba> Pixels(TDIB& dib) {
  return DibToRgba(dib.GetBits(), dib.RowBytes, dib.Width, dib.Height, dib.BitCount, dib.PixelFormat, dib.ColorTable);
}

// PNG pixels as the graphic holds them: 8-bit RGBA premultiplied with a shift by 8 (alpha kept);
// every other PNG drawn onto black, transparent ones blended (alpha not kept).
TExpectedImage ExpectedPng(const TFixture& f) {
  TExpectedImage e = ReadExpected(f.name);
  bool premultiplied = f.info.at(0) == 8 && f.info.at(1) == 6;
  for (TRgba& p : e.pixels) {
    if (premultiplied) {
      p = {static_cast<uint8_t>(p.r * p.a >> 8), static_cast<uint8_t>(p.g * p.a >> 8),
           static_cast<uint8_t>(p.b * p.a >> 8), p.a};
    } else {
      p = {static_cast<uint8_t>((p.r * p.a + 127) / 255), static_cast<uint8_t>((p.g * p.a + 127) / 255),
           static_cast<uint8_t>((p.b * p.a + 127) / 255), 255};
    }
  }
  return e;
}

int MaxDifference(const std::vector<TRgba>& a, const TExpectedImage& e) {
  if (a.size() != e.pixels.size()) return 1000;
  int worst = 0;
  for (size_t i = 0; i < a.size(); ++i) {
    worst = std::max({worst, std::abs(a[i].r - e.pixels[i].r), std::abs(a[i].g - e.pixels[i].g),
                      std::abs(a[i].b - e.pixels[i].b)});
  }
  return worst;
}

TEST(DIBmpFiles, EveryFixtureThroughLoadFromFile) {
  for (const TFixture& f : LoadManifest()) {
    SCOPED_TRACE(f.name);
    TDIBmp dib;
    try {
      dib.LoadFromFile(FixturePath(f.name));
    } catch (const std::exception& e) {
      ADD_FAILURE() << e.what();
      continue;
    }
    EXPECT_TRUE(dib.Image()->MemoryImage || f.kind == "bmp");
    if (dib.Image()->Compressed) dib.Changing(true);
    std::string first;
    if (f.kind == "png") {
      bool premultiplied = f.info.at(0) == 8 && f.info.at(1) == 6;
      EXPECT_EQ(dib.BitCount, premultiplied ? 32 : 24);
      EXPECT_TRUE(dib.Image()->MemoryImage);
      TExpectedImage expected = ExpectedPng(f);
      if (premultiplied) {
        EXPECT_EQ(CountMismatches(Pixels(dib), expected, true, &first), 0) << first;
      } else {
        // Blending by the system may round the last bit differently.
        EXPECT_LE(MaxDifference(Pixels(dib), expected), 1);
      }
    } else {
      EXPECT_EQ(dib.BitCount, f.info.at(0));
      bool withAlpha = f.kind == "tga" && dib.BitCount == 32;
      EXPECT_EQ(CountMismatches(Pixels(dib), ReadExpected(f.name), withAlpha, &first), 0) << first;
    }
  }
}

TEST(DIBmpFiles, BmpByExtensionInAnyCaseAndDib) {
  std::vector<uint8_t> bytes = ReadFixture("bmp_info_8.bmp");
  for (const char* name : {"case.bmp", "case.BMP", "case.Bmp", "case.dib"}) {
    WriteFile(OutputPath(name), bytes);
    TDIBmp dib;
    dib.LoadFromFile(OutputPath(name));
    EXPECT_EQ(dib.BitCount, 8) << name;
  }
}

TEST(DIBmpFiles, PngAlphaIsPremultipliedByShifting) {
  // Pixels (blue 200, green 100, red 50, alpha 128), (alpha 0) and (255 opaque).
  std::vector<uint8_t> raw = {0, 50, 100, 200, 128, 9, 9, 9, 0, 255, 255, 255, 255};
  WriteFile(OutputPath("alpha.png"), Png({Ihdr(3, 1, 8, 6), Chunk("IDAT", Deflate(raw)), Chunk("IEND", {})}));
  TDIBmp dib;
  dib.LoadFromFile(OutputPath("alpha.png"));
  ASSERT_EQ(dib.BitCount, 32);
  const uint8_t* p = dib.ScanLine(0);
  EXPECT_EQ(std::vector<uint8_t>(p, p + 12), (std::vector<uint8_t>{100, 50, 25, 128, 0, 0, 0, 0, 254, 254, 254, 255}));

  // Without alpha (colour type 2): a 24-bit memory image.
  dib.LoadFromFile(FixturePath("png_t2_d8_i1.png"));
  EXPECT_EQ(dib.BitCount, 24);
  EXPECT_TRUE(dib.Image()->MemoryImage);
}

TEST(DIBmpFiles, TgaRowsAndFormats) {
  // 2 x 2, 24 bits, type 2: the first 6 bytes of pixels are the bottom row.
  std::vector<uint8_t> tga(18, 0);
  tga[2] = 2;
  PutU16(&tga[12], 2);
  PutU16(&tga[14], 2);
  tga[16] = 24;
  for (uint8_t i = 1; i <= 12; ++i) tga.push_back(i);
  WriteFile(OutputPath("small.tga"), tga);
  TDIBmp dib;
  dib.LoadFromFile(OutputPath("small.tga"));
  EXPECT_EQ(std::vector<uint8_t>(dib.ScanLine(0), dib.ScanLine(0) + 6), (std::vector<uint8_t>{1, 2, 3, 4, 5, 6}));
  EXPECT_EQ(std::vector<uint8_t>(dib.ScanLine(1), dib.ScanLine(1) + 6), (std::vector<uint8_t>{7, 8, 9, 10, 11, 12}));

  for (const char* name : {"tga_15.tga", "tga_16.tga"}) {
    dib.LoadFromFile(FixturePath(name));
    EXPECT_EQ(dib.BitCount, 16);
    EXPECT_EQ(dib.PixelFormat, PixelFormat555());
  }
  // Run-length TGA: the right size and bit count, pixels not read.
  dib.LoadFromFile(FixturePath("im_tga_rle.tga"));
  EXPECT_EQ(dib.Width, 9);
  EXPECT_EQ(dib.Height, 5);
  EXPECT_EQ(dib.BitCount, 24);

  // 8 bits a pixel: a byte a pixel into an 8-bit image.
  tga[16] = 8;
  tga.resize(18 + 4);
  WriteFile(OutputPath("small8.tga"), tga);
  dib.LoadFromFile(OutputPath("small8.tga"));
  EXPECT_EQ(dib.BitCount, 8);
  EXPECT_EQ(std::vector<uint8_t>(dib.ScanLine(0), dib.ScanLine(0) + 2), (std::vector<uint8_t>{1, 2}));
  EXPECT_EQ(std::vector<uint8_t>(dib.ScanLine(1), dib.ScanLine(1) + 2), (std::vector<uint8_t>{3, 4}));

  // Type 0 (no image data) from its header alone: the size and bit count, no pixels read.
  std::vector<uint8_t> header(tga.begin(), tga.begin() + 18);
  header[2] = 0;
  PutU16(&header[12], 300);
  PutU16(&header[14], 7);
  header[16] = 32;
  WriteFile(OutputPath("type0.tga"), header);
  dib.LoadFromFile(OutputPath("type0.tga"));
  EXPECT_EQ(dib.Width, 300);
  EXPECT_EQ(dib.Height, 7);
  EXPECT_EQ(dib.BitCount, 32);

  // A zero-size TGA empties the graphic.
  PutU16(&tga[12], 0);
  WriteFile(OutputPath("empty.tga"), tga);
  dib.LoadFromFile(OutputPath("empty.tga"));
  EXPECT_TRUE(dib.GetEmpty());
}

// A PNG graphic that reads its file and then cannot draw itself, as a large transparent PNG whose
// section for blending the system refuses; registered for ".upng".
class TUndrawablePng : public TPNGObject {
public:
  void Draw(TCanvas&, const RECT&) override { throw EOutOfResources("PNG cannot be drawn"); }
};
std::unique_ptr<TGraphic> NewUndrawablePng() { return std::make_unique<TUndrawablePng>(); }

TEST(DIBmpFiles, BadFilesRaiseAndKeepTheImage) {
  TDIBmp dib;
  dib.LoadFromFile(FixturePath("bmp_info_24.bmp"));
  TDIBSharedImage* image = dib.Image();
  const std::vector<TRgba> pixels = Pixels(dib);
  std::vector<uint8_t> png = ReadFixture("png_t6_d8_i0.png");
  png[50] ^= 0xFF;  // inside the IDAT data
  std::vector<uint8_t> tga = ReadFixture("tga_24.tga");
  tga.pop_back();
  std::vector<uint8_t> tga12 = tga;
  tga12[16] = 12;
  std::vector<uint8_t> bmp = ReadFixture("bmp_rle8.bmp");
  PutU32(&bmp[14 + 20], 0);  // run-length data without size
  // A valid 32-bit file whose red mask is the top byte and blue the one below it.
  std::vector<uint8_t> movedMasks = ReadFixture("bmp_32_bitfields.bmp");
  PutU32(&movedMasks[14 + 40], 0xFF000000);
  PutU32(&movedMasks[14 + 48], 0x00FF0000);
  // 2 GiB of PNG rows from 65 KB.
  std::vector<uint8_t> pngBomb = BlankScanPng(23170, 9);
  // A good 24-bit PNG of the image's own size (7 x 5), whose copy fails when it is drawn: the
  // image was already resized, or would be written in place.
  std::vector<uint8_t> rows(5 * 22, 0x40);
  for (size_t row = 0; row < rows.size(); row += 22) rows[row] = 0;  // no filter
  std::vector<uint8_t> sameSize = Png({Ihdr(7, 5, 8, 2), Chunk("IDAT", Deflate(rows)), Chunk("IEND", {})});
  TPicture::RegisterFileFormat("upng", "Undrawable PNG", NewUndrawablePng);
  // A run-length TGA of 8192 x 8192 x 32 bits (256 MiB) from its header alone.
  std::vector<uint8_t> tgaBomb(18, 0);
  tgaBomb[2] = 10;
  PutU16(&tgaBomb[12], 8192);
  PutU16(&tgaBomb[14], 8192);
  tgaBomb[16] = 32;
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
    std::string message;
  } cases[] = {
      {"bad.png", png, "PNG is invalid: CRC error in IDAT chunk"},
      {"bad.tga", tga, "TGA is invalid"},
      {"bad12.tga", tga12, "Bitcount in invalid (12)"},
      {"bad.bmp", bmp, "DIB is invalid"},
      {"moved_masks.bmp", movedMasks, "PixelFormat in invalid"},
      {"bomb.tga", tgaBomb, "TGA is invalid"},
      {"bomb.png", pngBomb, "PNG is invalid: image is too large for its data"},
      {"same_size.upng", sameSize, "PNG cannot be drawn"},
      {"other_size.upng", ReadFixture("png_t2_d8_i0.png"), "PNG cannot be drawn"},
      {"bad.xyz", {1, 2, 3}, "Unknown picture file extension (.xyz)"},
  };
  for (const Case& c : cases) {
    WriteFile(OutputPath(c.name), c.bytes);
    EXPECT_THAT([&] { dib.LoadFromFile(OutputPath(c.name)); }, ThrowsMessage<std::exception>(StrEq(c.message)))
        << c.name;
    EXPECT_EQ(dib.Image(), image) << c.name;
    EXPECT_EQ(Pixels(dib), pixels) << c.name;
  }
  TPicture::UnregisterGraphicClass(NewUndrawablePng);
  EXPECT_THROW(dib.LoadFromFile(OutputPath("missing.tga")), EFOpenError);
  EXPECT_EQ(dib.Image(), image);
}

// The 32-bit program cannot hold 2 GiB of PNG rows (with 1.6 GB of DIB beside them): a 23,170 x
// 23,170 picture that comes with data of its size fails for want of memory, clearly, and the
// graphic keeps its image. A 64-bit process can hold it, so the test runs in 32 bits only.
TEST(DIBmpFiles, APictureBeyondTheMemoryKeepsTheImage) {
  if (sizeof(void*) != 4) GTEST_SKIP() << "a 64-bit process has the memory for this picture";
  TDIBmp dib;
  dib.LoadFromFile(FixturePath("bmp_info_24.bmp"));
  TDIBSharedImage* image = dib.Image();
  {
    const std::vector<uint8_t> stored = BlankScanPng(23170, 0);
    ASSERT_GT(stored.size(), 64u << 20);
    WriteFile(OutputPath("stored_scan.png"), stored);
  }
  EXPECT_THAT([&] { dib.LoadFromFile(OutputPath("stored_scan.png")); },
              ThrowsMessage<std::exception>(::testing::AnyOf(StrEq("PNG cannot be read: out of memory"),
                                                             StrEq("Out of memory"))));
  EXPECT_EQ(dib.Image(), image);
  EXPECT_EQ(dib.Width, 7);
  EXPECT_EQ(CountMismatches(Pixels(dib), ReadExpected("bmp_info_24.bmp"), false, nullptr), 0);
  std::remove(OutputPath("stored_scan.png").c_str());
}

// A graphic class that a test registers with the picture class: a bitmap that "loads" any file as
// a 3 x 2 DIB section filled with one colour.
class TTestBitmap : public TBitmap {
public:
  void LoadFromFile(const std::string&) override {
    MakeDIBSection(3, 2, 24);
    Canvas().FillRect(RECT{0, 0, 3, 2}, RGB(12, 34, 56));
  }
};
std::unique_ptr<TGraphic> NewTestBitmap() { return std::make_unique<TTestBitmap>(); }

TEST(DIBmpFiles, OtherExtensionsLoadThroughThePicture) {
  TPicture::RegisterFileFormat("tbm", "Test bitmap", NewTestBitmap);
  WriteFile(OutputPath("picture.tbm"), {0});
  TDIBmp dib;
  dib.LoadFromFile(OutputPath("picture.tbm"));
  TPicture::UnregisterGraphicClass(NewTestBitmap);
  EXPECT_EQ(dib.Width, 3);
  EXPECT_TRUE(dib.Image()->MemoryImage);
  EXPECT_EQ(dib.BitCount, 24);
  TRgba p = Pixels(dib)[5];
  EXPECT_EQ(p, (TRgba{12, 34, 56, 255}));
  EXPECT_THROW(dib.LoadFromFile(OutputPath("picture.tbm")), EInvalidGraphic);
}

TEST(DIBmp, AssignCopiesILCountAndDrawMode) {
  TDIBmp a(4, 4, 24, true);
  a.SetILCount(5);
  a.DrawMode = TDIBmpDrawMode::dmBlend;
  TDIBmp b;
  EXPECT_EQ(b.ILCount(), 1);
  EXPECT_EQ(b.DrawMode, TDIBmpDrawMode::dmNormal);
  int changes = 0;
  b.OnChange = [&](TPersistent*) { ++changes; };
  b.Assign(&a);
  EXPECT_EQ(b.ILCount(), 5);
  EXPECT_EQ(b.DrawMode, TDIBmpDrawMode::dmBlend);
  EXPECT_EQ(b.Image(), a.Image());
  EXPECT_EQ(changes, 2);  // SetILCount, then the assignment
  // From a plain TDIB only the image comes.
  TDIB plain(2, 2, 8, true);
  b.Assign(&plain);
  EXPECT_EQ(b.ILCount(), 5);
  EXPECT_EQ(b.Image(), plain.Image());
}

TEST(DIBmp, RegistrationLivesFromStartToEnd) {
  EXPECT_EQ(TPicture::FileFormatClass("dib"), nullptr);
  StartBitmapGraphic();
  StartBitmapGraphic();  // once
  EXPECT_EQ(TPicture::FileFormatClass("dib"), NewDIBmp);
  EXPECT_EQ(TPicture::FileFormatClass("DIB"), NewDIBmp);
  EXPECT_EQ(TPicture::FileFormatDescription("dib"), "Device Independent Bitmap");
  EXPECT_EQ(TPicture::ClipboardFormatClass(CF_DIB), NewDIBmp);
  WriteFile(OutputPath("registered.dib"), ReadFixture("bmp_info_4.bmp"));
  TPicture picture;
  picture.LoadFromFile(OutputPath("registered.dib"));
  auto* dib = dynamic_cast<TDIBmp*>(picture.Graphic());
  ASSERT_NE(dib, nullptr);
  EXPECT_EQ(dib->BitCount, 4);
  picture.SetGraphic(nullptr);
  EndBitmapGraphic();
  EXPECT_EQ(TPicture::FileFormatClass("dib"), nullptr);
  EXPECT_FALSE(TPicture::SupportsClipboardFormat(CF_DIB));
  EXPECT_THROW(picture.LoadFromFile(OutputPath("registered.dib")), EInvalidGraphic);
}

}  // namespace
