// Tests of the package install plan, after the ZIP reader's whole-package check as the installer
// runs them: the files, the program's place, and what either refuses.
#include <gtest/gtest.h>

#include "InstallPlan.h"
#include "ZipBuilder.h"

namespace {

constexpr char kProgram[] = "VeskDownloadManager.exe";

// A package of the named entries (empty files, and folders where a name ends in "/"), read by the
// ZIP reader with its checks, then planned; false with the reader's or the plan's text.
bool Plan(const std::vector<std::string>& names, TInstallPlan& plan, std::string& error,
          std::vector<TZipEntry>* read = nullptr) {
  std::vector<TZipFile> files;
  for (const std::string& name : names) files.emplace_back(name, "", 0, 1 << 11);
  TZipMemorySource source = ZipSource(BuildZip(files));
  std::vector<TZipEntry> entries;
  if (ReadZipDirectory(source, entries, true, &error) != TZipResult::Ok) return false;
  if (read) *read = entries;
  return MakeInstallPlan(entries, kProgram, plan, error);
}

TEST(InstallPlan, PlansFilesAndTheProgram) {
  TInstallPlan plan;
  std::string error;
  ASSERT_TRUE(Plan({"Tarvenic/Shared/data.bin",
                    "Tarvenic/Vesk/Download Manager/Update/",
                    "Tarvenic/Vesk/Download Manager/VeskDownload.dll",
                    "Tarvenic\\Vesk\\Download Manager\\veskdownloadmanager.EXE",
                    "Tarvenic/Vesk/Download Manager/Help/VeskDownloadManager.exe",
                    "VeskDownloadManager.exe"},
                   plan, error))
      << error;
  EXPECT_EQ(error, "");
  EXPECT_EQ(plan.Files, (std::vector<size_t>{0, 2, 3, 4, 5}));
  // Only the start file three folders deep is the program; letter case does not count.
  EXPECT_EQ(plan.ProgramEntry, 3u);
  EXPECT_EQ(plan.ProgramFolder, "Tarvenic\\Vesk\\Download Manager");
}

TEST(InstallPlan, RefusesPackagesThatCannotBeInstalledAsAWhole) {
  const struct {
    std::vector<std::string> names;
    const char* errorPart;
  } cases[] = {
      {{}, "holds no \"VeskDownloadManager.exe\" three folders below"},
      {{"A/B/VeskDownloadManager.exe"}, "holds no"},
      {{"A/B/C/D/VeskDownloadManager.exe"}, "holds no"},
      {{"A/B/C/VeskDownloadManager.exe/"}, "holds no"},
      {{"A/B/C/VeskDownloadManager.exe", "A/B/D/VeskDownloadManager.exe"},
       "\"A\\B\\D\\VeskDownloadManager.exe\" is a second"},
      {{"A/B/C/VeskDownloadManager.exe", "a/b/c/veskdownloadmanager.exe"},
       "its entries \"A/B/C/VeskDownloadManager.exe\" and \"a/b/c/veskdownloadmanager.exe\" are one file on Windows"},
      // A user's file would be lost: the second copy replaced the first one's backup.
      {{"A/B/C/VeskDownloadManager.exe", "a/b/c/\u00C9.dll", "a/b/c/\u00E9.dll"},
       "its entries \"a/b/c/\u00C9.dll\" and \"a/b/c/\u00E9.dll\" are one file on Windows"},
      {{"A/B/C/VeskDownloadManager.exe", "A/B/C/x", "A/B/C/x/"}, "its entry \"A/B/C/x\" is a file where its entry \"A/B/C/x/\" needs"},
      {{"A/B/C/VeskDownloadManager.exe", "A/B/C/x", "A/B/C/X/y.txt"},
       "its entry \"A/B/C/x\" is a file where its entry \"A/B/C/X/y.txt\" needs a folder"},
      {{"A/B/C/VeskDownloadManager.exe", "A/B/C/x/", "A/B/C/x"}, "its entry \"A/B/C/x\" is a file where its entry \"A/B/C/x/\" needs"},
      {{"A/B/C/VeskDownloadManager.exe", "A/B/C"}, "its entry \"A/B/C\" is a file where its entry \"A/B/C/VeskDownloadManager.exe\""},
      // Deeper than any install can write: refused by the reader, in time with the name's length.
      {{"A/B/C/VeskDownloadManager.exe", DeepZipName(16384)},
       "characters; the install handles paths of at most 244 below the target folder"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.errorPart);
    TInstallPlan plan;
    std::string error;
    EXPECT_FALSE(Plan(c.names, plan, error));
    EXPECT_NE(error.find(c.errorPart), std::string::npos) << error;
    EXPECT_TRUE(plan.Files.empty());
  }
}

// Folders whose names differ only in case are one folder; the start file is found whatever its
// case.
TEST(InstallPlan, NamesComparedAsWindowsComparesThem) {
  TInstallPlan plan;
  std::string error;
  std::vector<TZipEntry> entries;
  ASSERT_TRUE(Plan({"\u00C4/\u0416/\u03A3/VESKDOWNLOADMANAGER.EXE", "\u00E4/\u0436/\u03C3/data.bin", "\u00E4/"}, plan, error,
                   &entries))
      << error;
  EXPECT_EQ(plan.Files, (std::vector<size_t>{0, 1}));
  EXPECT_EQ(plan.ProgramEntry, 0u);
  EXPECT_EQ(plan.ProgramFolder, "\u00C4\\\u0416\\\u03A3");
}

// Names like the install step's working names are plain files: working names never replace a
// file, so the installer plans them as the engine installs them.
TEST(InstallPlan, WorkingNamesArePlainFiles) {
  TInstallPlan plan;
  std::string error;
  ASSERT_TRUE(Plan({"A/B/C/VeskDownloadManager.exe", "A/B/C/VeskDownload.dll", "A/B/C/VeskDownload.dll.vesknew",
                    "A/B/C/VESKDOWNLOADMANAGER.EXE.VESKOLD"},
                   plan, error))
      << error;
  EXPECT_EQ(plan.Files, (std::vector<size_t>{0, 1, 2, 3}));
  EXPECT_EQ(plan.ProgramEntry, 0u);
}

}  // namespace
