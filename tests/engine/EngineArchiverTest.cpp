// Packages made by the archivers people use (make_archiver_packages.py), installed through the
// engine library: every name comes out in Unicode as the tree has it, every byte as the tree
// holds it, and nothing else appears.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "EngineDllFixture.h"

namespace {

// What make_archiver_packages.py packs: each path below the tree, true for a folder.
const std::map<std::wstring, bool> kTree = {
    {L"a", true},
    {L"a\\b", true},
    {L"a\\b\\c", true},
    {L"a\\b\\c\\deep.txt", false},
    {L"a\\b\\void", true},
    {L"big.bin", false},
    {L"empty", true},
    {L"empty.txt", false},
    {L"name with blanks.txt", false},
    {L"sub", true},
    {L"sub\\caf\u00e9 \u00fcber \u65e5\u672c.txt", false},  // "café über 日本.txt"
};
// The file bytes of the tree: 5 MiB + 7, 19, 19 and 36 bytes.
constexpr int32_t kTreeBytes = 5 * 1024 * 1024 + 7 + 19 + 19 + 36;

std::wstring Widened(const std::string& ascii) { return std::wstring(ascii.begin(), ascii.end()); }

std::string Narrow(const std::wstring& text) {
  std::string s;
  for (wchar_t c : text) s += c < 0x80 ? static_cast<char>(c) : '?';
  return s;
}

TEST_F(EngineDll, PackagesOfEveryArchiverInstallWithTheirNamesAndBytes) {
  const char* cases[] = {
      "infozip",        // deflated; names in UTF-8 without the UTF-8 flag
      "infozip-zip64",  // zip -fz: ZIP64 records and extra fields
      "7zip-stored",    // -mx0
      "7zip-deflated",
      "python-stored",
      "python-deflated",
      "python-zip64",   // force_zip64: ZIP64 extra fields in the local headers
      "bsdtar",         // a "./" entry first, and every name below "./"
      "bsdtar-padded",  // stored, written to a pipe: zeros after the end record up to 10,240 bytes
  };
  const std::string packages = std::string(VESK_ARCHIVER_PACKAGES) + "/";
  const std::wstring source = Widened(HostPath(packages + "tree")) + L"\\";
  EngineSetInstallPath(engine_, folder_);
  for (const char* name : cases) {
    SCOPED_TRACE(name);
    std::string missing;
    if (ReadWholeFile(HostPath(packages + name + ".missing"), missing)) {
      ADD_FAILURE() << "no package: " << missing;
      continue;
    }
    const std::string package = HostPath(packages + name + ".zip");
    if (!Exists(package)) {
      ADD_FAILURE() << package << " is missing: the test fixture engine_archiver_packages makes it";
      continue;
    }
    Records.clear();
    const int32_t id = Install(name, package);
    if (id <= 0) {
      ADD_FAILURE() << "refused at once (" << id << "): " << EngineGetInstallError(engine_);
      continue;
    }
    Pump([] { return HasEvent(kEventInstallEnd); }, 30000);
    CheckEvents(id, kEventInstallReset, kEventInstallTotal, kEventInstallProgress, kEventInstallEnd);
    ASSERT_FALSE(Records.empty());
    EXPECT_EQ(Records.back().Value, 1) << EngineGetInstallError(engine_);
    for (const TRecord& r : Records) {
      if (r.Event == kEventInstallTotal) {
        EXPECT_EQ(r.Value, kTreeBytes);
      }
    }

    const std::wstring target = Widened(folder_ + name) + L"\\";
    std::map<std::wstring, bool> installed;
    VisitTree(target, [&](const std::wstring& path, bool isFolder) { installed[path] = isFolder; });
    EXPECT_EQ(installed, kTree);
    for (const auto& [path, isFolder] : kTree) {
      if (isFolder) continue;
      std::string expected, got;
      ASSERT_TRUE(ReadFileBytes(source + path, expected)) << Narrow(path);
      EXPECT_TRUE(ReadFileBytes(target + path, got)) << Narrow(path);
      EXPECT_EQ(got.size(), expected.size()) << Narrow(path);
      EXPECT_TRUE(got == expected) << Narrow(path) << ": other bytes";
    }
  }
}

}  // namespace
