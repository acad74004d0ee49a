// Tests of finding a ZIP archive's directory as writers lay it out: bytes after the end record, a
// stub in front, "./" entries, counts that disagree or wrap, ZIP64, and refusals with their texts.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ZipArchive.h"
#include "ZipBuilder.h"

namespace {

const std::vector<TZipFile> kTree = {
    {"readme.txt", "stored text\r\n", 0},
    {"sub/", "", 0},
    {"sub/data.txt", std::string(3000, 'd') + "deflated", 8},
};

std::vector<std::string> Paths(const std::vector<TZipEntry>& entries) {
  std::vector<std::string> paths;
  for (const TZipEntry& entry : entries) paths.push_back(entry.RelativePath);
  return paths;
}

// Every entry of the archive inflated: the data of each file, in order.
std::vector<std::string> Contents(TZipSource& source, const std::vector<TZipEntry>& entries) {
  std::vector<std::string> contents;
  for (const TZipEntry& entry : entries) {
    if (entry.IsDirectory) continue;
    std::string data, why;
    const TZipResult result = ExtractZipEntry(source, entry, [&](const unsigned char* p, size_t n) {
      data.append(reinterpret_cast<const char*>(p), n);
      return true;
    }, &why);
    EXPECT_EQ(result, TZipResult::Ok) << entry.RelativePath << ": " << why;
    contents.push_back(data);
  }
  return contents;
}

// Numbered stored empty files, fast to build by the ten thousand.
std::vector<TZipFile> ManyFiles(size_t count) {
  std::vector<TZipFile> files(count);
  for (size_t i = 0; i < count; ++i) files[i].Name = "f" + std::to_string(i);
  return files;
}

TEST(ZipLayout, ArchivesThatRead) {
  const std::vector<std::string> treePaths = {"readme.txt", "sub", "sub\\data.txt"};
  const std::vector<std::string> treeData = {kTree[0].Data, kTree[2].Data};
  std::vector<TZipFile> dotFirst = kTree;
  dotFirst.insert(dotFirst.begin(), {"./", "", 0});
  std::vector<TZipFile> zip64Files = kTree;
  for (TZipFile& file : zip64Files) file.Zip64 = kZip64Sizes | kZip64Offset;
  zip64Files[1].Zip64 = kZip64Offset;  // only the offset in the field
  // Trailing bytes holding an end record whose directory is not there.
  const std::string fakeEnd("PK\x05\x06\0\0\0\0\x01\0\x01\0\x2E\0\0\0\x20\0\0\0\0\0", 22);
  // As some writers of ZIP-based packages leave it: 0xFFFF in every 16-bit field of the classic
  // end record, the two disk numbers too, and the ZIP64 end record saying disk 0.
  std::string diskMarkers = BuildZip(zip64Files, TZipLayout().Zip64End());
  diskMarkers.replace(diskMarkers.size() - 22 + 4, 4, "\xFF\xFF\xFF\xFF");
  struct Case {
    const char* what;
    std::string zip;
  } cases[] = {
      {"plain", BuildZip(kTree)},
      {"with a comment", BuildZip(kTree, TZipLayout().Comment("made for a test"))},
      {"padded with zeros to a 10,240-byte block", BuildZip(kTree, TZipLayout().Trailing(std::string(7000, '\0')))},
      {"70,000 zeros after the end", BuildZip(kTree, TZipLayout().Trailing(std::string(70000, '\0')))},
      {"the end record at the search's bound: 1 MiB from the end",
       BuildZip(kTree, TZipLayout().Comment("c").Trailing(std::string((1 << 20) - 22 - 1, 'j')))},
      {"junk after the end", BuildZip(kTree, TZipLayout().Comment("c").Trailing("junk after the archive\n"))},
      {"an end record in the junk after the end", BuildZip(kTree, TZipLayout().Trailing("junk" + fakeEnd + "more"))},
      {"a \"./\" folder first", BuildZip(dotFirst)},
      {"a stub in front", BuildZip(kTree, TZipLayout().Stub("MZ stub of a self-extractor" + std::string(500, 'x')))},
      {"ZIP64 records and extra fields", BuildZip(zip64Files, TZipLayout().Zip64End())},
      {"ZIP64 with a stub in front", BuildZip(zip64Files, TZipLayout().Zip64End().Stub(std::string(300, 's')))},
      {"ZIP64 with markers in the disk numbers of the classic end record", diskMarkers},
      {"ZIP64 end record with plain entries", BuildZip(kTree, TZipLayout().Zip64End().Trailing(std::string(10, '\0')))},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TZipMemorySource source = ZipSource(c.zip);
    std::vector<TZipEntry> entries;
    std::string why;
    EXPECT_EQ(ReadZipDirectory(source, entries, true, &why), TZipResult::Ok) << why;
    EXPECT_EQ(Paths(entries), treePaths);
    EXPECT_EQ(Contents(source, entries), treeData);
  }
}

TEST(ZipLayout, CountsAndDirectoryAgree) {
  struct Case {
    const char* what;
    size_t files;
    TZipLayout layout;
  } cases[] = {
      {"count kept modulo 65,536 by a writer without ZIP64", 65540, TZipLayout().Count(4)},
      {"exactly 65,535 entries without ZIP64", 65535, TZipLayout()},
      {"more than 65,535 entries with ZIP64", 65537, TZipLayout().Zip64End()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TZipMemorySource source = ZipSource(BuildZip(ManyFiles(c.files), c.layout));
    std::vector<TZipEntry> entries;
    std::string why;
    EXPECT_EQ(ReadZipDirectory(source, entries, true, &why), TZipResult::Ok) << why;
    EXPECT_EQ(entries.size(), c.files);
    if (!entries.empty()) {
      EXPECT_EQ(entries.back().RelativePath, "f" + std::to_string(c.files - 1));
    }
  }
}

TEST(ZipLayout, Refusals) {
  const std::vector<TZipFile> one = {{"a.txt", "text", 0}};
  std::vector<TZipFile> zip64Short = {{"a.txt", "text", 0}};
  zip64Short[0].Zip64 = kZip64Sizes;
  std::string shortField = BuildZip(zip64Short);
  // Cut the central header's ZIP64 field to one value: its two sizes no longer fit.
  const size_t central = shortField.find("PK\x01\x02");
  ASSERT_NE(central, std::string::npos);
  shortField[central + 46 + 5 + 2] = 8;  // the field's size; the second value then reads as an empty field
  std::string tooLarge = BuildZip({{"big.txt", std::string(100000, 'z'), 8}});
  tooLarge[tooLarge.find("PK\x01\x02") + 24 + 3] = 0x40;  // its size, now above 1 GiB
  std::string brokenLocator = BuildZip(one, TZipLayout().Zip64End());
  brokenLocator[brokenLocator.size() - 22 - 20 - 56] = 'X';  // the ZIP64 end record's signature
  std::string diskMarkers = BuildZip(one);  // without a ZIP64 end record, 0xFFFF is a disk number
  diskMarkers.replace(diskMarkers.size() - 22 + 4, 4, "\xFF\xFF\xFF\xFF");
  struct Case {
    const char* what;
    std::string zip;
    TZipResult result;
    std::string why;
  } cases[] = {
      {"encrypted", BuildZip({{"secret.txt", "x", 0, 1}}), TZipResult::Unsupported, "encrypted entry \"secret.txt\""},
      {"AES", BuildZip({{"aes.txt", "x", 99, 1}}), TZipResult::Unsupported, "encrypted entry \"aes.txt\""},
      {"bzip2", BuildZip({{"a.bz2", "x", 12}}), TZipResult::Unsupported, "compression method 12 (bzip2) in entry \"a.bz2\""},
      {"unknown method", BuildZip({{"a.x", "x", 77}}), TZipResult::Unsupported, "compression method 77 in entry \"a.x\""},
      {"split", BuildZip(one, TZipLayout().Disk(2)), TZipResult::Unsupported, "split archive"},
      {"disk markers without ZIP64", diskMarkers, TZipResult::Unsupported, "split archive"},
      {"split with ZIP64", BuildZip(one, TZipLayout().Zip64End().Disk(1)), TZipResult::Unsupported, "split archive"},
      {"count too large", BuildZip(one, TZipLayout().Count(2)), TZipResult::Corrupt,
       "entry count 2 does not match the central directory (1 entry)"},
      {"count too small", BuildZip(ManyFiles(3), TZipLayout().Count(2)), TZipResult::Corrupt,
       "entry count 2 does not match the central directory (3 entries)"},
      {"ZIP64 count does not wrap", BuildZip(ManyFiles(65540), TZipLayout().Zip64End().Count(4)), TZipResult::Corrupt,
       "entry count 4 does not match the central directory (65,540 entries)"},
      {"more data than deflate makes of the compressed bytes", tooLarge, TZipResult::Corrupt,
       "damaged ZIP archive: entry \"big.txt\" declares more data than it holds"},
      {"ZIP64 field too short", shortField, TZipResult::Corrupt,
       "damaged ZIP archive: the ZIP64 field of entry \"a.txt\" is too short"},
      {"ZIP64 end record missing", brokenLocator, TZipResult::Corrupt,
       "damaged ZIP archive: the ZIP64 end record is missing"},
      {"a file named \".\"", BuildZip({{"./.", "x", 0}}), TZipResult::UnsafeName,
       "its entry \"./.\" would not land inside the target folder"},
      {"no end record", std::string(100, '\0'), TZipResult::NotZip, "not a ZIP archive (no end record in its last 1 MiB)"},
      {"the end record a byte beyond the search's bound", BuildZip(one, TZipLayout().Trailing(std::string((1 << 20) - 21, '\0'))),
       TZipResult::NotZip, "not a ZIP archive (no end record in its last 1 MiB)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TZipMemorySource source = ZipSource(c.zip);
    std::vector<TZipEntry> entries = {TZipEntry{}};
    std::string why;
    EXPECT_EQ(ReadZipDirectory(source, entries, true, &why), c.result);
    EXPECT_EQ(why, c.why);
    EXPECT_TRUE(entries.empty());
  }
}

// A directory above 4 GiB, an entry whose local header lies there, and the ZIP64 values of the
// entries, without reading the large entry's data.
TEST(ZipLayout, OffsetsAboveFourGiB) {
  TLargeZipSource source(5ull << 30);
  std::vector<TZipEntry> entries;
  std::string why;
  ASSERT_EQ(ReadZipDirectory(source, entries, true, &why), TZipResult::Ok) << why;
  ASSERT_EQ(entries.size(), 2u);
  for (size_t i = 0; i < 2; ++i) {
    const TZipEntry& expected = i == 0 ? source.Big() : source.After();
    SCOPED_TRACE(expected.Name);
    EXPECT_EQ(entries[i].RelativePath, expected.RelativePath);
    EXPECT_EQ(entries[i].Size, expected.Size);
    EXPECT_EQ(entries[i].CompressedSize, expected.CompressedSize);
    EXPECT_EQ(entries[i].Crc, expected.Crc);
    EXPECT_EQ(entries[i].LocalHeaderOffset, expected.LocalHeaderOffset);
  }
  EXPECT_GT(entries[1].LocalHeaderOffset, 5ull << 30);
  EXPECT_EQ(Contents(source, {entries[1]}), std::vector<std::string>{TLargeZipSource::kAfterText});
}

}  // namespace
