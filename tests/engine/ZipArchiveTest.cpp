// Tests of ZIP reading: entry name checks, directory, inflate, damaged and unsafe archives.
#include "ZipArchive.h"
#include "ZipNames.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "TestSupport.h"

namespace {

// Each case gives the stored name and whether it is accepted. If it is, the case also gives the
// relative path, with backslashes and without "." segments, empty segments or a trailing slash.
TEST(ZipEntryName, Checks) {
  struct Case {
    const char* name;
    bool ok;
    const char* path;
  } cases[] = {
      {"readme.txt", true, "readme.txt"},
      {"data/sub/file.bin", true, "data\\sub\\file.bin"},
      {"data\\sub\\file.bin", true, "data\\sub\\file.bin"},
      {"./a//b/", true, "a\\b"},
      {"docs/", true, "docs"},
      {"a.b/c.d", true, "a.b\\c.d"},
      {"../evil.txt", false, ""},
      {"a/../../evil.txt", false, ""},
      {"a/..", false, ""},
      {"a\\..\\..\\evil", false, ""},
      {"/abs.txt", false, ""},
      {"\\abs.txt", false, ""},
      {"C:/drive.txt", false, ""},
      {"C:drive.txt", false, ""},
      {"file.txt:stream", false, ""},
      {"a/.../b", false, ""},    // Windows strips trailing dots: "..." would become ""
      {"a/b./c", false, ""},
      {"a/b /c", false, ""},
      {"bad|name", false, ""},
      {"bad*name", false, ""},
      {"tab\tname", false, ""},
      {"", false, ""},
      {"./", false, ""},
      // Windows devices, in any folder, any letter case, bare or with extensions
      {"data/nul.txt", false, ""},
      {"CON", false, ""},
      {"a/con/b.txt", false, ""},
      {"Prn.log", false, ""},
      {"x/AUX.tar.gz", false, ""},
      {"NUL .txt", false, ""},     // blanks before the extension are stripped
      {"com1", false, ""},
      {"d/COM9.bin", false, ""},
      {"COM0", false, ""},
      {"lpt1.txt", false, ""},
      {"LPT9/", false, ""},
      {"conin$", false, ""},
      {"CONOUT$.txt", false, ""},
      {"COM\xC2\xB9.txt", false, ""},  // superscript one
      {"COM\xB9.txt", false, ""},      // not UTF-8
      {"console/con1/com10/lpt.txt", true, "console\\con1\\com10\\lpt.txt"},
      {"nullify/xnul/auxiliary.txt", true, "nullify\\xnul\\auxiliary.txt"},
      {"readme.con", true, "readme.con"},
      {"COM", true, "COM"},
  };
  for (const Case& c : cases) {
    // Preset to a non-empty value, so an accepted name must write its own path rather than leave
    // an old one. For a refused name the path is not checked.
    std::string path = "x";
    EXPECT_EQ(CheckZipEntryName(c.name, path), c.ok) << c.name;
    if (c.ok) {
      EXPECT_EQ(path, c.path) << c.name;
    }
  }
}

std::vector<unsigned char> LoadFixture(const std::string& name) {
  std::string data;
  EXPECT_TRUE(ReadWholeFile(EngineFixturePath(name), data)) << name;
  return std::vector<unsigned char>(data.begin(), data.end());
}

// Collects every chunk the sink receives. Returning true asks the extraction to go on, and the
// extraction's result is handed back through result.
std::string Extract(TZipSource& source, const TZipEntry& entry, TZipResult& result) {
  std::string out;
  result = ExtractZipEntry(source, entry, [&](const unsigned char* p, size_t n) {
    out.append(reinterpret_cast<const char*>(p), n);
    return true;
  });
  return out;
}

TEST(ZipArchive, ReadsAndInflatesNormalPackage) {
  TZipMemorySource source(LoadFixture("normal.zip"));
  std::vector<TZipEntry> entries;
  // The fixture holds four entries: a deflated readme, a stored 200,000-byte pattern, an empty
  // file and a directory. Their names come back with backslashes.
  ASSERT_EQ(ReadZipDirectory(source, entries), TZipResult::Ok);
  ASSERT_EQ(entries.size(), 4u);
  EXPECT_EQ(entries[0].RelativePath, "readme.txt");
  EXPECT_EQ(entries[0].Method, 8);
  EXPECT_EQ(entries[1].RelativePath, "data\\pattern.bin");
  EXPECT_EQ(entries[1].Method, 0);
  EXPECT_EQ(entries[2].RelativePath, "data\\sub\\empty.txt");
  EXPECT_TRUE(entries[3].IsDirectory);

  std::string readme;
  // Fifty lines with CRLF endings, the expected content of the readme.
  for (int i = 0; i < 50; ++i) readme += "Vesk test package\r\n";
  TZipResult result;
  EXPECT_EQ(Extract(source, entries[0], result), readme);
  EXPECT_EQ(result, TZipResult::Ok);
  EXPECT_EQ(Extract(source, entries[1], result), Pattern(200000));
  EXPECT_EQ(result, TZipResult::Ok);
  EXPECT_EQ(Extract(source, entries[2], result), "");
  EXPECT_EQ(result, TZipResult::Ok);
}

// One unsafe entry makes the whole directory refused, so no entry of the archive is returned.
TEST(ZipArchive, RefusesUnsafeNamesAsAWhole) {
  for (const char* name : {"traversal.zip", "absolute.zip", "drive.zip", "device.zip"}) {
    TZipMemorySource source(LoadFixture(name));
    std::vector<TZipEntry> entries;
    EXPECT_EQ(ReadZipDirectory(source, entries), TZipResult::UnsafeName) << name;
    EXPECT_TRUE(entries.empty()) << name;
  }
}

TEST(ZipArchive, DamagedArchives) {
  std::vector<unsigned char> good = LoadFixture("normal.zip");
  std::vector<TZipEntry> entries;
  {
    TZipMemorySource source(good);
    ASSERT_EQ(ReadZipDirectory(source, entries), TZipResult::Ok);
  }
  // A changed byte inside the stored entry fails its CRC.
  std::vector<unsigned char> flipped = good;
  // 30 is the fixed length of a local header in the ZIP format. Adding the stored name's length
  // and then 1000 points 1000 bytes into the stored data, provided the local header has no extra
  // field.
  size_t at = entries[1].LocalHeaderOffset + 30 + std::string("data/pattern.bin").size() + 1000;
  flipped[at] ^= 0x55;
  TZipMemorySource flippedSource(flipped);
  TZipResult result;
  // entries[1] still comes from the good archive. Only the data bytes differ, so the CRC recorded
  // for the entry no longer matches.
  Extract(flippedSource, entries[1], result);
  EXPECT_EQ(result, TZipResult::Corrupt);

  // Cut archives, an empty one and plain text are no ZIP archives.
  std::vector<unsigned char> cut(good.begin(), good.begin() + good.size() / 2);
  TZipMemorySource cutSource(cut), empty(std::vector<unsigned char>{}),
      text(std::vector<unsigned char>(100, 'x'));
  // The casts give the braced list a single element type, TZipSource*.
  for (TZipSource* s : {static_cast<TZipSource*>(&cutSource), static_cast<TZipSource*>(&empty),
                        static_cast<TZipSource*>(&text)}) {
    // The test expects entries to be emptied on each failure, although they still hold the good
    // directory read above.
    EXPECT_EQ(ReadZipDirectory(*s, entries), TZipResult::NotZip);
    EXPECT_TRUE(entries.empty());
  }

  // A directory that points past the end record is damaged.
  std::vector<unsigned char> badOffset = good;
  ASSERT_GT(badOffset.size(), 22u);
  // The last 22 bytes are taken as the end record, which holds when the archive has no comment.
  // Bytes 16 and 17 are the low half of its little-endian directory offset, so that offset's low
  // 16 bits become 0xFFF0.
  unsigned char* endRecord = badOffset.data() + (badOffset.size() - 22);
  endRecord[16] = 0xF0;  // directory offset
  endRecord[17] = 0xFF;
  TZipMemorySource badOffsetSource(badOffset);
  EXPECT_EQ(ReadZipDirectory(badOffsetSource, entries), TZipResult::Corrupt);
}

TEST(ZipArchive, SinkCanStop) {
  TZipMemorySource source(LoadFixture("normal.zip"));
  std::vector<TZipEntry> entries;
  ASSERT_EQ(ReadZipDirectory(source, entries), TZipResult::Ok);
  // A sink that returns false on its first chunk ends the extraction with Stopped.
  EXPECT_EQ(ExtractZipEntry(source, entries[1], [](const unsigned char*, size_t) { return false; }),
            TZipResult::Stopped);
}

}  // namespace
