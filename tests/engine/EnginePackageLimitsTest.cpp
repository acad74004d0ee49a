// The engine library's install step with packages that cost the reader: names thousands of
// folders deep, paths longer than an install writes, one file named twice through its short
// name, the install step's own working names, and packages that are slow to read, which Install
// hands to its worker unread.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "EngineDllFixture.h"
#include "ZipBuilder.h"
#include "base/KernelHandles.h"

namespace {

constexpr uint16_t kUtf8 = 1 << 11;

std::wstring Widened(const std::string& ascii) { return std::wstring(ascii.begin(), ascii.end()); }

bool WriteBytes(const std::string& path, const std::string& bytes) {
  UniqueFile file(CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr));
  DWORD written = 0;
  return file && WriteFile(file.Get(), bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) &&
         written == bytes.size();
}

std::string Package(const std::vector<std::pair<std::string, std::string>>& files) {
  std::vector<TZipFile> zip;
  for (const auto& [name, data] : files) zip.emplace_back(name, data, 8, kUtf8);
  return BuildZip(zip);
}

// The short name Windows gives a file called longName in folder, found by making one there ("" when
// the drive keeps no short names).
std::string ShortNameOf(const std::string& folder, const std::string& longName) {
  const std::string path = folder + longName;
  if (!WriteBytes(path, "")) return {};
  char shortPath[MAX_PATH];
  const DWORD n = GetShortPathNameA(path.c_str(), shortPath, MAX_PATH);
  DeleteFileA(path.c_str());
  if (n == 0 || n >= MAX_PATH) return {};
  const std::string name = std::string(shortPath, n).substr(std::string(shortPath, n).find_last_of('\\') + 1);
  return name == longName ? std::string() : name;
}

TEST_F(EngineDll, PackagesThatCostTheReaderAreRefusedOrInstalledAsAWhole) {
  EngineSetInstallPath(engine_, folder_);
  const std::string target = folder_ + "target\\", scratch = folder_ + "scratch\\";
  ASSERT_TRUE(CreateDirectoryA(scratch.c_str(), nullptr));
  const std::string shortName = ShortNameOf(scratch, "longfilename.txt");
  ASSERT_FALSE(shortName.empty()) << "the drive gives no short names";
  const std::string package = folder_ + "package.zip";
  ASSERT_TRUE(WriteBytes(package, Package({{"longfilename.txt", "ORIGINAL long"}, {"keep/readme.txt", "ORIGINAL readme"}})));
  ASSERT_EQ(InstallToEnd("target", package), 1) << EngineGetInstallError(engine_);
  const auto before = TreeSnapshot(Widened(target));
  ASSERT_EQ(before.size(), 3u);

  // "deep/a/a/.../a" of this many levels is as long as a path an install writes can be, below
  // this target (247 characters with it), or one character less.
  const size_t fitting = (243 - target.size()) / 2;
  const struct {
    const char* what;
    std::string zip;
    int32_t end;
    std::string why;  // part of the text command 14 gives; "" for a package that installs
  } cases[] = {
      {"4,096 levels", Package({{DeepZipName(4096), "NEW"}}), 0, "is a path of 8191 characters"},
      {"16,384 levels", Package({{DeepZipName(16384), "NEW"}}), 0, "is a path of 32767 characters"},
      {"32,767 levels", Package({{DeepZipName(32767), "NEW"}}), 0, "is a path of 65533 characters"},
      {"a path longer than an install writes below this target",
       Package({{"keep/readme.txt", "NEW readme"}, {"deep/" + DeepZipName(fitting + 1), "NEW"}}), 0,
       "characters; the install handles paths of at most 247."},
      {"a file and its short name", Package({{"longfilename.txt", "NEW long"}, {shortName, "NEW short"}}), 0,
       "are one file on this drive"},
      {"the short name first", Package({{shortName, "NEW short"}, {"longfilename.txt", "NEW long"}}), 0,
       "are one file on this drive"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(WriteBytes(package, c.zip));
    EXPECT_EQ(InstallToEnd("target", package), c.end);
    const std::string why = EngineGetInstallError(engine_);
    EXPECT_NE(why.find(c.why), std::string::npos) << why;
    EXPECT_EQ(TreeSnapshot(Widened(target)), before) << why;
  }

  // A path just as long as an install writes, and the install step's own working names as
  // plain files (working names never replace a file), install.
  ASSERT_TRUE(WriteBytes(package, Package({{"deep/" + DeepZipName(fitting), "NEW deep"},
                                           {"keep/readme.txt", "NEW readme"},
                                           {"keep/readme.txt.vesknew", "NEW staged name"},
                                           {"keep/readme.txt.veskold", "NEW backup name"}})));
  EXPECT_EQ(InstallToEnd("target", package), 1) << EngineGetInstallError(engine_);
  const auto after = TreeSnapshot(Widened(target));
  EXPECT_EQ(after.at("keep\\readme.txt"), FileDigest("NEW readme"));
  EXPECT_EQ(after.at("keep\\readme.txt.vesknew"), FileDigest("NEW staged name"));
  EXPECT_EQ(after.at("keep\\readme.txt.veskold"), FileDigest("NEW backup name"));
  EXPECT_EQ(after.at("longfilename.txt"), FileDigest("ORIGINAL long"));
  EXPECT_EQ(after.size(), before.size() + fitting + 3);  // "deep", its folders and file, and the two names
}

// Install only checks its arguments: with the package held open by another handle that shares
// nothing, it still hands the install to its worker, whose open then fails. A package read on the
// caller's thread would be refused at once instead.
TEST_F(EngineDll, InstallHandsThePackageToItsWorkerUnread) {
  EngineSetInstallPath(engine_, folder_);
  const struct {
    const char* what;
    std::string zip;
  } cases[] = {
      {"65,535 entries", ManyEntriesZip(65535)},
      {"a tail of fake end records", FakeTailZip({{"a.txt", "the one entry", 8, kUtf8}})},
  };
  const std::string package = folder_ + "package.zip";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(WriteBytes(package, c.zip));
    {
      UniqueFile held(CreateFileA(package.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr));
      ASSERT_TRUE(held);
      EXPECT_EQ(InstallToEnd("target", package), 0);
      EXPECT_EQ(Records.size(), 1u) << "a refused open sends only the end";
    }
    const std::string why = EngineGetInstallError(engine_);
    EXPECT_NE(why.find("Cannot open the package: "), std::string::npos) << why;
    EXPECT_FALSE(Exists(folder_ + "target"));
  }
  // Let go, the package with the fake tail installs.
  EXPECT_EQ(InstallToEnd("target", package), 1) << EngineGetInstallError(engine_);
  std::string text;
  ASSERT_TRUE(ReadWholeFile(folder_ + "target\\a.txt", text));
  EXPECT_EQ(text, "the one entry");
}

}  // namespace
