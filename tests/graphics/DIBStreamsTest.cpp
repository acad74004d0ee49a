// BMP streams, stored-form properties and the CF_DIB clipboard: reading each fixture, writing and
// reading back, the errors, and files saved for the independent decoder run after this test.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <windows.h>

#include <cstring>
#include <map>

#include "FixtureSupport.h"
#include "base/Clipboard.h"
#include "base/GraphicErrors.h"
#include "base/Streams.h"
#include "graphics/DIB.h"
#include "graphics/DIBmp.h"
#include "graphics/DibLayout.h"

namespace {

using ::testing::StrEq;
using ::testing::ThrowsMessage;

// DibToRgba reads the raw bits, and a run-length image holds no plain bits, so Changing(true)
// first gives the graphic a decoded private image; calling this can therefore change which image
// the graphic holds.
std::vector<TRgba> Pixels(TDIB& dib) {
  // Run-length images are decoded first.
  if (dib.Image()->Compressed) dib.Changing(true);
  return DibToRgba(dib.GetBits(), dib.RowBytes, dib.Width, dib.Height, dib.BitCount, dib.PixelFormat, dib.ColorTable);
}

// The fixture is a whole file with its 14-byte file header, which LoadFromStream expects, unlike
// ReadImage, which starts after it.
void LoadFixture(TDIB& dib, const std::string& name) {
  TMemoryStream stream(ReadFixture(name));
  dib.LoadFromStream(stream);
}

// Only manifest entries of kind "bmp" are read; info.at(0) is the bit count the fixture should
// load with, and at() throws if the manifest gives none.
TEST(DIBStreams, EveryBmpFixtureReadsItsPixels) {
  for (const TFixture& f : LoadManifest()) {
    if (f.kind != "bmp") continue;
    SCOPED_TRACE(f.name);
    TDIB dib;
    LoadFixture(dib, f.name);
    EXPECT_EQ(dib.BitCount, f.info.at(0));
    std::string first;
    EXPECT_EQ(CountMismatches(Pixels(dib), ReadExpected(f.name), false, &first), 0) << first;
  }
}

TEST(DIBStreams, BottomUpRowsGoToScanLinesFromTheBottom) {
  // 2 x 2, 24 bits: first data row (bottom) blue-green-red 1,2,3 and 4,5,6.
  std::vector<uint8_t> file = {'B', 'M', 0, 0, 0, 0, 0, 0, 0, 0, 54, 0, 0, 0};
  // A 40-byte info header: size 40, width 2, height 2, one plane, 24 bits; the zeroed rest means
  // no compression and no stated image size.
  std::vector<uint8_t> header(40, 0);
  PutU32(&header[0], 40);
  PutU32(&header[4], 2);
  PutU32(&header[8], 2);
  PutU16(&header[12], 1);
  PutU16(&header[14], 24);
  file.insert(file.end(), header.begin(), header.end());
  // Each row is 2 x 3 = 6 bytes of pixels padded to 8, so the two zeros close each row and the 16
  // bytes hold two rows.
  std::vector<uint8_t> rows = {1, 2, 3, 4, 5, 6, 0, 0, 7, 8, 9, 10, 11, 12, 0, 0};
  file.insert(file.end(), rows.begin(), rows.end());
  TDIB up;
  TMemoryStream s1(file);
  up.LoadFromStream(s1);
  EXPECT_EQ(up.ScanLine(0)[0], 1);
  EXPECT_EQ(up.ScanLine(1)[0], 7);
  EXPECT_EQ(up.GetBits()[up.RowBytes], 1);  // memory row 1

  // The same image top-down.
  PutU32(&file[14 + 8], static_cast<uint32_t>(-2));
  // With the height stored as -2 the file is top-down, so the rows swap places: the top row
  // (7..12) now comes first at offset 54 and the bottom row at 62.
  std::memcpy(&file[54], &rows[8], 8);
  std::memcpy(&file[62], &rows[0], 8);
  TDIB down;
  TMemoryStream s2(file);
  down.LoadFromStream(s2);
  // Both orders must give the same 16 bytes of memory, two rows of 8.
  EXPECT_EQ(std::memcmp(up.GetBits(), down.GetBits(), 16), 0);
}

TEST(DIBStreams, SaveThenLoadGivesTheSameImage) {
  for (const char* name : {"bmp_info_1.bmp", "bmp_info_4.bmp", "bmp_core_8.bmp", "bmp_info_24.bmp",
                           "bmp_16_565_bitfields.bmp", "bmp_info_32.bmp", "bmp_rle8.bmp", "bmp_rle4.bmp"}) {
    SCOPED_TRACE(name);
    TDIB source;
    LoadFixture(source, name);
    TMemoryStream saved;
    source.SaveToStream(saved);
    const std::vector<uint8_t>& b = saved.Bytes();
    ASSERT_GT(b.size(), 54u);
    // 0x4D42 read little-endian is the "BM" signature.
    EXPECT_EQ(GetU16(&b[0]), 0x4D42);
    EXPECT_EQ(GetU32(&b[2]), b.size());
    // The pixel offset lies past the file header and the info block, colour table and masks
    // included.
    EXPECT_EQ(GetU32(&b[10]), 14u + static_cast<uint32_t>(source.GetBitmapInfoSize()));
    // Offset 22 is 14 + 8, the height field of the info header.
    int32_t height = static_cast<int32_t>(GetU32(&b[22]));
    // Memory rows are written top-down; run-length data as read, bottom-up.
    EXPECT_EQ(height, source.Image()->Compressed ? source.Height : -source.Height);
    if (source.BitCount == 16 || source.BitCount == 32) {
      // Offset 30 is 14 + 16, the compression field; 3 means bit fields, so 16- and 32-bit images
      // always carry their masks.
      EXPECT_EQ(GetU32(&b[30]), 3u);
    }

    TDIB back;
    saved.SetPosition(0);
    back.LoadFromStream(saved);
    EXPECT_EQ(back.BitCount, source.BitCount);
    EXPECT_EQ(back.PixelFormat, source.PixelFormat);
    // Only GetColorCount() entries are compared, 4 bytes each, since the rest of the table is not
    // written.
    EXPECT_EQ(std::memcmp(back.ColorTable, source.ColorTable, 4 * static_cast<size_t>(source.GetColorCount())), 0);
    EXPECT_EQ(Pixels(back), Pixels(source));
  }
}

TEST(DIBStreams, SixteenBitsWithoutFieldsAreWrittenWithTheMasks) {
  TDIB dib;
  LoadFixture(dib, "bmp_16_555_rgb.bmp");
  TMemoryStream saved;
  // WriteData writes the bare block with no file header, so the compression field is at 16 and the
  // three masks follow the 40-byte header at 40, 44 and 48, here the 5-5-5 masks.
  dib.WriteData(saved);
  const std::vector<uint8_t>& b = saved.Bytes();
  EXPECT_EQ(GetU32(&b[16]), 3u);
  EXPECT_EQ(GetU32(&b[40]), 0x7C00u);
  EXPECT_EQ(GetU32(&b[44]), 0x3E0u);
  EXPECT_EQ(GetU32(&b[48]), 0x1Fu);
}

TEST(DIBStreams, EmptyStreamsAndEmptyGraphics) {
  TDIB dib;
  LoadFixture(dib, "bmp_info_24.bmp");
  TDIBSharedImage* image = dib.Image();
  int changes = 0;
  dib.OnChange = [&](TPersistent*) { ++changes; };
  TMemoryStream empty;
  // An empty stream to LoadFromStream is a no-op, with no event, while ReadData on the same empty
  // stream empties the graphic and raises the event once.
  dib.LoadFromStream(empty);
  EXPECT_EQ(dib.Image(), image);
  EXPECT_EQ(changes, 0);
  dib.ReadData(empty);
  EXPECT_TRUE(dib.GetEmpty());
  EXPECT_EQ(changes, 1);
  TMemoryStream out;
  dib.SaveToStream(out);
  dib.WriteData(out);
  // An empty graphic writes nothing through either call.
  EXPECT_EQ(out.Size(), 0);
}

TEST(DIBStreams, BadDataRaisesAndKeepsTheImage) {
  TDIB dib;
  LoadFixture(dib, "bmp_info_8.bmp");
  TDIBSharedImage* image = dib.Image();
  std::vector<uint8_t> good = ReadFixture("bmp_info_24.bmp");
  struct Case {
    std::vector<uint8_t> bytes;
    std::string message;
  } cases[] = {
      {[&] { auto b = good; PutU32(&b[14], 108); return b; }(), "DIB is invalid"},
      {[&] { auto b = good; b[1] = 'X'; return b; }(), "DIB is invalid"},
      {{'B', 'M', 1}, "DIB is invalid"},
      {[&] { auto b = good; PutU32(&b[30], 4); return b; }(), "DIB is invalid"},
      {[&] { auto b = good; PutU16(&b[28], 12); return b; }(), "Bitcount in invalid (12)"},
      {std::vector<uint8_t>(good.begin(), good.end() - 1), "Stream read error"},
  };
  // Each case has its own stream and must both raise its exact message and leave the 8-bit image
  // in place.
  for (const Case& c : cases) {
    TMemoryStream s(c.bytes);
    EXPECT_THAT([&] { dib.LoadFromStream(s); }, ThrowsMessage<std::exception>(StrEq(c.message)));
    EXPECT_EQ(dib.Image(), image);
  }
}

TEST(DIBStreams, ClipboardBlockRoundTrip) {
  TDIB source;
  LoadFixture(source, "bmp_info_4.bmp");
  uint16_t format = 0;
  HANDLE data = nullptr;
  // The palette starts non-null so the test shows that the save sets it to null.
  HPALETTE palette = reinterpret_cast<HPALETTE>(1);
  source.SaveToClipboardFormat(format, data, palette);
  EXPECT_EQ(format, CF_DIB);
  EXPECT_EQ(palette, nullptr);
  ASSERT_NE(data, nullptr);
  // The block is the info block and the pixels, with no file header; the caller owns it and frees
  // it with GlobalFree.
  EXPECT_EQ(GlobalSize(data), static_cast<SIZE_T>(source.GetBitmapInfoSize() + source.ImageSize));
  TDIB back;
  back.LoadFromClipboardFormat(format, data, nullptr);
  EXPECT_EQ(Pixels(back), Pixels(source));
  GlobalFree(data);

  // An empty graphic gives an empty block, which reads back as an empty graphic.
  TDIB empty;
  // Saving an empty graphic replaces data with a new, empty block.
  empty.SaveToClipboardFormat(format, data, palette);
  back.LoadFromClipboardFormat(format, data, nullptr);
  EXPECT_TRUE(back.GetEmpty());
  GlobalFree(data);
}

TEST(DIBStreams, ThroughTheSystemClipboardToAPicture) {
  // Registering the bitmap graphic makes CF_DIB paste into a TDIBmp; after Clear no format
  // remains, so AssignTo raises EInvalidGraphic.
  StartBitmapGraphic();
  TDIB source;
  LoadFixture(source, "bmp_info_24.bmp");
  Clipboard().Assign(source);
  EXPECT_TRUE(Clipboard().HasFormat(CF_DIB));
  TPicture picture;
  Clipboard().AssignTo(picture);
  auto* pasted = dynamic_cast<TDIBmp*>(picture.Graphic());
  ASSERT_NE(pasted, nullptr);
  EXPECT_EQ(Pixels(*pasted), Pixels(source));
  Clipboard().Clear();
  EXPECT_THROW(Clipboard().AssignTo(picture), EInvalidGraphic);
  EndClipboard();
  EndBitmapGraphic();
}

// Records the properties a graphic defines, as a form writer or reader would see them.
struct RecordingFiler : TFiler {
  struct Property {
    TStreamProc read, write;
    bool hasData;
  };
  // Properties are kept by name, so a second definition of the same name replaces the first.
  std::map<std::string, Property> properties;
  void DefineBinaryProperty(const std::string& name, TStreamProc read, TStreamProc write, bool hasData) override {
    properties[name] = {read, write, hasData};
  }
};

TEST(DIBStreams, StoredFormProperties) {
  TDIB source;
  LoadFixture(source, "bmp_info_8.bmp");
  RecordingFiler filer;
  source.DefineProperties(filer);
  // Two properties: "Data" reads and writes the bare block, "DIB" only reads a whole file and
  // never writes.
  ASSERT_EQ(filer.properties.size(), 2u);
  EXPECT_TRUE(filer.properties["Data"].hasData);
  EXPECT_FALSE(filer.properties["DIB"].hasData);
  EXPECT_FALSE(filer.properties["DIB"].write);

  TMemoryStream stored;
  filer.properties["Data"].write(stored);
  // The first field, 40, is the info header size, so the stored block starts with no file header.
  EXPECT_EQ(GetU32(stored.Bytes().data()), 40u);  // the bare block, no file header
  TDIB fromData;
  RecordingFiler readFiler;
  fromData.DefineProperties(readFiler);
  stored.SetPosition(0);
  readFiler.properties["Data"].read(stored);
  EXPECT_EQ(Pixels(fromData), Pixels(source));

  TDIB fromDib;
  RecordingFiler dibFiler;
  fromDib.DefineProperties(dibFiler);
  TMemoryStream file(ReadFixture("bmp_info_8.bmp"));
  // The "DIB" reader takes the file with its 14-byte header.
  dibFiler.properties["DIB"].read(file);
  EXPECT_EQ(Pixels(fromDib), Pixels(source));

  TDIB empty;
  RecordingFiler emptyFiler;
  empty.DefineProperties(emptyFiler);
  // An empty graphic reports no data, so a form writer would skip "Data".
  EXPECT_FALSE(emptyFiler.properties["Data"].hasData);
}

TEST(DIBStreams, SavedFilesForTheIndependentDecoder) {
  // Each saved file and its expected pixels go to the output folder; a check run after this test
  // decodes the files with ImageMagick and compares.
  for (const TFixture& f : LoadManifest()) {
    if (f.kind != "bmp") continue;
    TDIB dib;
    dib.LoadFromFile(FixturePath(f.name));
    std::string saved = "saved_" + f.name;
    dib.SaveToFile(OutputPath(saved));
    TExpectedImage expected = ReadExpected(f.name);
    // The expected pixels are written beside each saved file as ".rgba", so the later check can
    // compare its own decoding with them.
    WriteExpected(OutputPath(saved + ".rgba"), expected);
    TDIB back;
    back.LoadFromFile(OutputPath(saved));
    std::string first;
    EXPECT_EQ(CountMismatches(Pixels(back), expected, false, &first), 0) << f.name << " " << first;
  }
}

}  // namespace
