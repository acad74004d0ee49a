// Tests of the whole-package check: names that are one path on Windows, a file where a folder is
// needed, data shared between entries, and the upper-casing table behind the name comparison
// (checked under Wine against CompareStringOrdinal itself).
#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <string>
#include <vector>

#include "WindowsUpper.h"
#include "ZipArchive.h"
#include "ZipBuilder.h"
#include "ZipPackageCheck.h"

#ifdef _WIN32
#include <windows.h>
#endif

namespace {

constexpr uint16_t kUtf8 = 1 << 11;

TEST(WindowsUpper, FoldsAsWindowsComparesNames) {
  const struct {
    char16_t c, upper;
    const char* why;
  } cases[] = {
      {u'a', u'A', "ASCII"},
      {u'1', u'1', "not a letter"},
      {u'\u00E9', u'\u00C9', "é"},
      {u'\u00FF', u'\u0178', "ÿ: its capital lies in Latin Extended-A"},
      {u'\u0101', u'\u0100', "ā: pairs alternate"},
      {u'\u01C6', u'\u01C4', "ǆ"},
      {u'\u01C5', u'\u01C5', "ǅ, a title-case letter, stays"},
      {u'\u00DF', u'\u00DF', "ß has no one-letter capital"},
      {u'\u0131', u'\u0131', "dotless ı does not become I"},
      {u'\u017F', u'\u017F', "long ſ does not become S"},
      {u'\u00B5', u'\u00B5', "micro sign µ does not become Greek Μ"},
      {u'\u03C3', u'\u03A3', "σ"},
      {u'\u03C2', u'\u03C2', "final ς stays"},
      {u'\u03AC', u'\u0386', "ά"},
      {u'\u0436', u'\u0416', "ж"},
      {u'\u0451', u'\u0401', "ё"},
      {u'\u04CF', u'\u04C0', "ӏ: its capital lies before it"},
      {u'\u0561', u'\u0531', "Armenian"},
      {u'\u1F80', u'\u1F88', "ᾀ to its title-case form"},
      {u'\u2170', u'\u2160', "Roman numeral"},
      {u'\u24D0', u'\u24B6', "circled letter"},
      {u'\uFF41', u'\uFF21', "full-width a"},
      {0xD801, 0xD801, "a surrogate is compared as it is"},
      {u'\uFFFF', u'\uFFFF', "the last code unit"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    EXPECT_EQ(static_cast<unsigned>(WindowsUpper(c.c)), static_cast<unsigned>(c.upper));
    EXPECT_EQ(static_cast<unsigned>(WindowsUpper(c.upper)), static_cast<unsigned>(c.upper)) << "the capital stays";
  }
  // U+10428 (Deseret) as a surrogate pair: each half stays, as Windows leaves it.
  EXPECT_EQ(WindowsNameKey("Caf\xC3\xA9/\xF0\x90\x90\xA8"), u"CAF\u00C9/\xD801\xDC28");
}

#ifdef _WIN32
int CompareForWindows(char16_t a, char16_t b) {
  return CompareStringOrdinal(reinterpret_cast<const wchar_t*>(&a), 1, reinterpret_cast<const wchar_t*>(&b), 1, TRUE);
}

// The table and CompareStringOrdinal make the same classes of one-name code units, over the whole
// BMP. First, every code unit is one name with its upper case for Windows: each class of the table
// lies within one of Windows'. Then, sorted as Windows orders names, Windows' classes stand in
// runs: a run holding two of the table's classes has two neighbours that only Windows joins.
TEST(WindowsUpper, AgreesWithCompareStringOrdinal) {
  std::vector<char16_t> units;
  int differ = 0;
  for (char32_t c = 0; c <= 0xFFFF; ++c) {
    const auto unit = static_cast<char16_t>(c);
    units.push_back(unit);
    if (CompareForWindows(unit, WindowsUpper(unit)) != CSTR_EQUAL && ++differ <= 10)
      ADD_FAILURE() << std::hex << "U+" << static_cast<unsigned>(c) << " is not U+"
                    << static_cast<unsigned>(WindowsUpper(unit)) << " for Windows";
  }
  EXPECT_EQ(differ, 0);
  std::sort(units.begin(), units.end(), [](char16_t a, char16_t b) { return CompareForWindows(a, b) == CSTR_LESS_THAN; });
  for (size_t i = 1; i < units.size(); ++i) {
    const char16_t a = units[i - 1], b = units[i];
    if ((CompareForWindows(a, b) == CSTR_EQUAL) != (WindowsUpper(a) == WindowsUpper(b)) && ++differ <= 10)
      ADD_FAILURE() << std::hex << "U+" << static_cast<unsigned>(a) << " and U+" << static_cast<unsigned>(b)
                    << " are one name for only one of the two";
  }
  EXPECT_EQ(differ, 0);
}
#endif

// Empty stored files and folders, names flagged as UTF-8.
std::string Package(const std::vector<std::string>& names) {
  std::vector<TZipFile> files;
  for (const std::string& name : names) files.emplace_back(name, name.back() == '/' ? "" : "data of " + name, 0, kUtf8);
  return BuildZip(files);
}

TEST(ZipPackageCheck, PathsThatAreOneOnWindows) {
  const struct {
    std::vector<std::string> names;
    const char* why;  // "" for a package that passes
  } cases[] = {
      {{"\u00C9.txt", "\u00E9.txt"}, "its entries \"\u00C9.txt\" and \"\u00E9.txt\" are one file on Windows"},
      {{"d/\u03A3.dll", "d/\u03C3.dll"}, "its entries \"d/\u03A3.dll\" and \"d/\u03C3.dll\" are one file on Windows"},
      {{"\u0416.txt", "\u0436.txt"}, "its entries \"\u0416.txt\" and \"\u0436.txt\" are one file on Windows"},
      {{"a/b/c/\u00C9.dll", "A/B/C/\u00E9.DLL"}, "its entries \"a/b/c/\u00C9.dll\" and \"A/B/C/\u00E9.DLL\" are one file"},
      {{"same.txt", "x.txt", "same.txt"}, "two entries write the file \"same.txt\""},
      {{"d/same.txt", "d\\same.txt"}, "two entries write the file \"d/same.txt\""},
      {{"f", "f/g.txt"}, "its entry \"f\" is a file where its entry \"f/g.txt\" needs a folder"},
      {{"d/x.txt", "D"}, "its entry \"D\" is a file where its entry \"d/x.txt\" needs a folder"},
      {{"f", "F/"}, "its entry \"f\" is a file where its entry \"F/\" needs a folder"},
      {{"d/", "d"}, "its entry \"d\" is a file where its entry \"d/\" needs a folder"},
      {{"x/\u00C9/1.txt", "x/\u00E9"}, "its entry \"x/\u00E9\" is a file where its entry \"x/\u00C9/1.txt\" needs a folder"},
      // One folder named by several entries, in any case, is fine; so are names Windows keeps apart.
      {{"d/", "D/", "d/a.txt", "\u00C4/b.txt", "\u00E4/c.txt", "\u00E4/"}, ""},
      {{"\u00DF.txt", "SS.txt", "E.txt", "\u00C9.txt"}, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    TZipMemorySource source = ZipSource(Package(c.names));
    std::vector<TZipEntry> entries;
    std::string why;
    const TZipResult result = ReadZipDirectory(source, entries, true, &why);
    if (*c.why == '\0') {
      EXPECT_EQ(result, TZipResult::Ok) << why;
      EXPECT_EQ(entries.size(), c.names.size());
    } else {
      EXPECT_EQ(result, TZipResult::UnsafeName);
      EXPECT_NE(why.find(c.why), std::string::npos) << why;
      EXPECT_TRUE(entries.empty());
    }
    // Unchecked, the directory reads as it is.
    EXPECT_EQ(ReadZipDirectory(source, entries, false), TZipResult::Ok);
    EXPECT_EQ(entries.size(), c.names.size());
  }
}

// Names deeper and longer than any install writes are refused by the reader with their length;
// names that fit pass.
TEST(ZipPackageCheck, PathsLongerThanAnInstallWrites) {
  const struct {
    size_t levels;
    const char* why;  // "" for a package that passes
  } cases[] = {
      {1, ""},
      {122, ""},  // 243 characters
      {123, "is a path of 245 characters; the install handles paths of at most 244 below the target folder"},
      {4096, "is a path of 8191 characters"},
      {16384, "is a path of 32767 characters"},
      {32767, "is a path of 65533 characters"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.levels);
    TZipMemorySource source = ZipSource(Package({DeepZipName(c.levels)}));
    std::vector<TZipEntry> entries;
    std::string why;
    const TZipResult result = ReadZipDirectory(source, entries, true, &why);
    if (*c.why == '\0') {
      EXPECT_EQ(result, TZipResult::Ok) << why;
      EXPECT_EQ(entries.size(), 1u);
    } else {
      EXPECT_EQ(result, TZipResult::UnsafeName);
      EXPECT_NE(why.find(c.why), std::string::npos) << why;
      // The message shows the name's start, not all of it.
      EXPECT_NE(why.find("a/a/...\" is a path of"), std::string::npos) << why;
      EXPECT_LT(why.size(), 400u);
    }
  }
}

// The check on its own (as for entries that passed a name check) with names thousands of folders
// deep: the same verdicts as for short names.
TEST(ZipPackageCheck, DeepPathsCheckedAsShortOnes) {
  const std::string chain = DeepZipName(16384);
  const struct {
    std::vector<std::string> names;
    const char* why;  // "" for a package that passes
  } cases[] = {
      {{chain + "/f1", chain + "/f2", chain + "/f3", chain + "/f4"}, ""},
      {{chain, chain + "/b"}, " is a file where its entry "},
      {{chain + "/b", chain}, " is a file where its entry "},
      {{chain + "/x.txt", chain + "/X.TXT"}, " are one file on Windows"},
      {{chain + "/x.txt", chain + "/x.txt"}, "two entries write the file "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    const std::string zip = Package(c.names);
    TZipMemorySource source = ZipSource(zip);
    std::vector<TZipEntry> entries;
    ASSERT_EQ(ReadZipDirectory(source, entries, false), TZipResult::Ok);
    for (TZipEntry& entry : entries) {
      entry.RelativePath = entry.Name;
      std::replace(entry.RelativePath.begin(), entry.RelativePath.end(), '/', '\\');
    }
    // The directory's place, from the end record at the archive's end.
    const auto get32 = [&](size_t at) {
      uint32_t v = 0;
      for (int i = 3; i >= 0; --i) v = v << 8 | static_cast<unsigned char>(zip[at + i]);
      return v;
    };
    const size_t end = zip.size() - 22;
    std::string why;
    const TZipResult result = CheckZipPackage(source, entries, {get32(end + 16), get32(end + 12), end}, &why);
    if (*c.why == '\0') {
      EXPECT_EQ(result, TZipResult::Ok) << why;
    } else {
      EXPECT_EQ(result, TZipResult::UnsafeName);
      EXPECT_NE(why.find(c.why), std::string::npos) << why;
    }
  }
}

// "outer.bin", stored, whose data is a whole entry "inner.txt" (local header and data), which
// the directory lists too: the inner entry lies inside the outer one's data.
std::string NestedZip() {
  const std::string text = "inner text\n";
  TZipRecord inner;
  inner.Name = "inner.txt";
  inner.Crc = static_cast<uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(text.data()), static_cast<uInt>(text.size())));
  inner.CompressedSize = inner.Size = text.size();
  std::string innerBytes;
  AppendLocalHeader(innerBytes, inner);
  innerBytes += text;
  TZipRecord outer;
  outer.Name = "outer.bin";
  outer.Crc = static_cast<uint32_t>(
      crc32(0, reinterpret_cast<const Bytef*>(innerBytes.data()), static_cast<uInt>(innerBytes.size())));
  outer.CompressedSize = outer.Size = innerBytes.size();
  std::string zip;
  AppendLocalHeader(zip, outer);
  inner.Offset = zip.size();
  zip += innerBytes;
  const uint64_t dirOffset = zip.size();
  AppendCentralHeader(zip, outer);
  AppendCentralHeader(zip, inner);
  TZipEnd end;
  end.Count = 2;
  end.DirOffset = dirOffset;
  end.DirSize = zip.size() - dirOffset;
  return zip + EndRecords(end, zip.size());
}

TEST(ZipPackageCheck, DataSharedOrMisplaced) {
  std::string intoDirectory = BuildZip({{"a.txt", "text", 0}, {"b.txt", "more text", 0}});
  // b.txt's compressed size in its central header, 20 bytes more: its data runs into the directory.
  const size_t second = intoDirectory.rfind("PK\x01\x02");
  intoDirectory[second + 20] = static_cast<char>(intoDirectory[second + 20] + 20);
  std::string noLocalHeader = BuildZip({{"a.txt", "text", 0}, {"b.txt", "more text", 0}});
  noLocalHeader[noLocalHeader.find("PK\x03\x04", 1) + 3] = 'X';
  const struct {
    const char* what;
    std::string zip;
    std::string why;
  } cases[] = {
      {"two entries on one local header", SharedDataZip(),
       "its entries \"a.txt\" and \"b.txt\" overlap: they share data, as a zip bomb does"},
      {"an entry inside another's data", NestedZip(),
       "its entries \"outer.bin\" and \"inner.txt\" overlap: they share data, as a zip bomb does"},
      {"data running into the directory", intoDirectory,
       "damaged ZIP archive: entry \"b.txt\" overlaps the central directory"},
      {"a local header missing", noLocalHeader, "damaged ZIP archive: entry \"b.txt\": its local header is missing"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TZipMemorySource source = ZipSource(c.zip);
    std::vector<TZipEntry> entries;
    std::string why;
    EXPECT_EQ(ReadZipDirectory(source, entries, true, &why), TZipResult::Corrupt);
    EXPECT_EQ(why, c.why);
    EXPECT_TRUE(entries.empty());
  }
}

}  // namespace
