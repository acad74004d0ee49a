// The engine library's install step refuses packages that the whole-package check refuses, with
// the reason, and leaves the earlier install below the target as it was.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "EngineDllFixture.h"
#include "WideText.h"
#include "ZipBuilder.h"

namespace {

constexpr uint16_t kUtf8 = 1 << 11;

// Every folder ("<folder>") and file (its bytes) below folder, by relative path.
std::map<std::wstring, std::string> TreeOf(const std::string& folder) {
  // Keys are relative paths as VisitTree reports them, and a folder maps to "<folder>", so
  // comparing two maps catches an added or removed folder, a staged or backup file left behind, or
  // any changed byte.
  std::map<std::wstring, std::string> tree;
  std::wstring wide;
  EXPECT_TRUE(WideFromUtf8(folder, wide));
  VisitTree(wide, [&](const std::wstring& path, bool isFolder) {
    std::string& bytes = tree[path];
    if (isFolder) bytes = "<folder>";
    else EXPECT_TRUE(ReadFileBytes(wide + path, bytes));
  });
  return tree;
}

std::string Package(const std::vector<std::pair<std::string, std::string>>& files) {
  std::vector<TZipFile> zip;
  // Method 8 is deflate, and every entry carries the UTF-8 flag.
  for (const auto& [name, data] : files) zip.emplace_back(name, data, 8, kUtf8);
  return BuildZip(zip);
}

bool WritePackage(const std::string& path, const std::string& bytes) {
  // The file is truncated so that a shorter refused package leaves no tail of an earlier, longer
  // one behind it.
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  // The stream state turns a failed open or a short write into false.
  return static_cast<bool>(out);
}

TEST_F(EngineDll, PackagesRefusedAsAWholeLeaveTheEarlierInstallAsItWas) {
  EngineSetInstallPath(engine_, folder_);
  const std::string target = folder_ + "target\\";
  const std::string earlier = folder_ + "earlier.zip", refused = folder_ + "refused.zip";
  ASSERT_TRUE(WritePackage(earlier, Package({{"\u00E9.txt", "ORIGINAL \u00E9"},
                                             {"\u03C3.dll", "ORIGINAL \u03C3"},
                                             {"\u0436.txt", "ORIGINAL \u0436"},
                                             {"same.txt", "ORIGINAL same"},
                                             {"f", "ORIGINAL file f"},
                                             {"d/x.txt", "ORIGINAL d/x"},
                                             {"a.txt", "ORIGINAL a"}})));
  // Each earlier name is one a refused case also names (a.txt is the one SharedDataZip shares), so
  // any partial write by a refused install would show in the tree.
  const int32_t id = Install("target", earlier);
  ASSERT_GT(id, 0) << EngineGetInstallError(engine_);
  Pump([] { return HasEvent(kEventInstallEnd); }, 20000);
  ASSERT_FALSE(Records.empty());
  // An end value of 1 means the earlier install succeeded, so the baseline is real files rather
  // than an empty target.
  ASSERT_EQ(Records.back().Value, 1) << EngineGetInstallError(engine_);
  const auto before = TreeOf(target);
  // Seven files plus the folder d make 8 entries.
  ASSERT_EQ(before.size(), 8u);

  const struct {
    const char* what;
    std::string zip;
    std::string why;  // after "The package is refused: "
  } cases[] = {
      {"É and é", Package({{"\u00C9.txt", "NEW upper"}, {"\u00E9.txt", "NEW lower"}}),
       "its entries \"\u00C9.txt\" and \"\u00E9.txt\" are one file on Windows"},
      {"Σ and σ", Package({{"\u03A3.dll", "NEW capital"}, {"\u03C3.dll", "NEW small"}}),
       "its entries \"\u03A3.dll\" and \"\u03C3.dll\" are one file on Windows"},
      {"Ж and ж", Package({{"\u0416.txt", "NEW capital"}, {"\u0436.txt", "NEW small"}}),
       "its entries \"\u0416.txt\" and \"\u0436.txt\" are one file on Windows"},
      {"one name twice", Package({{"same.txt", "NEW first"}, {"same.txt", "NEW second"}}),
       "two entries write the file \"same.txt\""},
      {"a file, then a folder of its name", Package({{"f", "NEW f"}, {"f/g.txt", "NEW g"}}),
       "its entry \"f\" is a file where its entry \"f/g.txt\" needs a folder"},
      {"a folder, then a file of its name", Package({{"d/x.txt", "NEW x"}, {"D", "NEW D"}}),
       "its entry \"D\" is a file where its entry \"d/x.txt\" needs a folder"},
      {"entries sharing data", SharedDataZip(),
       "its entries \"a.txt\" and \"b.txt\" overlap: they share data, as a zip bomb does"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Clearing the records keeps one case's events from satisfying the next case's wait.
    Records.clear();
    ASSERT_TRUE(WritePackage(refused, c.zip));
    // An end value of 0 is a failure. The install is refused as a whole, before any entry is
    // written.
    EXPECT_EQ(InstallToEnd("target", refused), 0);
    // The engine hands the text on in the ANSI code page, as the program reads it.
    EXPECT_EQ(EngineGetInstallError(engine_), AnsiFromUtf8("The package is refused: " + c.why));
    // Identical maps mean no entry was written and no working file or folder was left.
    EXPECT_EQ(TreeOf(target), before);
  }
}

}  // namespace
