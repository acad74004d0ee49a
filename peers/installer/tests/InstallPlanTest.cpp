// Tests of the package install plan, after the ZIP reader's whole-package check as the installer
// runs them: the folders, the files, the program's place, and what either refuses.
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

TEST(InstallPlan, PlansFoldersFilesAndTheProgram) {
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
  EXPECT_EQ(plan.Folders, (std::vector<std::string>{"Tarvenic", "Tarvenic\\Shared", "Tarvenic\\Vesk",
                                                     "Tarvenic\\Vesk\\Download Manager",
                                                     "Tarvenic\\Vesk\\Download Manager\\Update",
                                                     "Tarvenic\\Vesk\\Download Manager\\Help"}));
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
      {{"A/B/C/VeskDownloadManager.exe", "A/B/C/VeskDownload.dll", "A/B/C/VeskDownload.dll.vesknew"},
       "\"A\\B\\C\\VeskDownload.dll\" clashes"},
      {{"A/B/C/VeskDownloadManager.exe", "A/B/C/VESKDOWNLOADMANAGER.EXE.VESKOLD"},
       "\"A\\B\\C\\VeskDownloadManager.exe\" clashes"},
      {{"A/B/C/VeskDownloadManager.exe", "A/B/C/\u00C9.dll", "A/B/C/\u00E9.DLL.VeskNew"}, "\"A\\B\\C\\\u00C9.dll\" clashes"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.errorPart);
    TInstallPlan plan;
    std::string error;
    EXPECT_FALSE(Plan(c.names, plan, error));
    EXPECT_NE(error.find(c.errorPart), std::string::npos) << error;
    EXPECT_TRUE(plan.Files.empty());
    EXPECT_TRUE(plan.Folders.empty());
  }
}

// Folders whose names differ only in case are one folder, made once; the start file is found
// whatever its case.
TEST(InstallPlan, NamesComparedAsWindowsComparesThem) {
  TInstallPlan plan;
  std::string error;
  std::vector<TZipEntry> entries;
  ASSERT_TRUE(Plan({"\u00C4/\u0416/\u03A3/VESKDOWNLOADMANAGER.EXE", "\u00E4/\u0436/\u03C3/data.bin", "\u00E4/"}, plan, error,
                   &entries))
      << error;
  EXPECT_EQ(plan.Folders, (std::vector<std::string>{"\u00C4", "\u00C4\\\u0416", "\u00C4\\\u0416\\\u03A3"}));
  EXPECT_EQ(plan.Files, (std::vector<size_t>{0, 1}));
  EXPECT_EQ(plan.ProgramEntry, 0u);
  EXPECT_EQ(plan.ProgramFolder, "\u00C4\\\u0416\\\u03A3");
}

}  // namespace
