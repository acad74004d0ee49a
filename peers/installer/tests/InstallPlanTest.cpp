// Tests of the package install plan: whole-package checks and the program's place.
#include <gtest/gtest.h>

#include "InstallPlan.h"

namespace {

// Entries as the ZIP reader gives them, with the reader's own name check.
std::vector<TZipEntry> Entries(const std::vector<std::string>& names) {
  std::vector<TZipEntry> entries;
  for (const std::string& name : names) {
    TZipEntry entry;
    entry.Name = name;
    entry.IsDirectory = name.back() == '/' || name.back() == '\\';
    EXPECT_TRUE(CheckZipEntryName(name, entry.RelativePath)) << name;
    entries.push_back(entry);
  }
  return entries;
}

constexpr char kProgram[] = "VeskDownloadManager.exe";

TEST(InstallPlan, PlansFoldersFilesAndTheProgram) {
  const auto entries = Entries({
      "Tarvenic/Shared/data.bin",
      "Tarvenic/Vesk/Download Manager/Update/",
      "Tarvenic/Vesk/Download Manager/VeskDownload.dll",
      "Tarvenic\\Vesk\\Download Manager\\veskdownloadmanager.EXE",
      "Tarvenic/Vesk/Download Manager/Help/VeskDownloadManager.exe",
      "VeskDownloadManager.exe",
  });
  TInstallPlan plan;
  std::string error;
  ASSERT_TRUE(MakeInstallPlan(entries, kProgram, plan, error)) << error;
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
      {{"A/B/C/VeskDownloadManager.exe", "a/b/c/veskdownloadmanager.exe"}, "another entry also writes"},
      {{"A/B/C/VeskDownloadManager.exe", "A/B/C/x", "A/B/C/x/"}, "\"A\\B\\C\\x\" needs a folder where"},
      {{"A/B/C/VeskDownloadManager.exe", "A/B/C/x", "A/B/C/X/y.txt"}, "\"A\\B\\C\\X\\y.txt\" needs a folder where"},
      {{"A/B/C/VeskDownloadManager.exe", "A/B/C/x/", "A/B/C/x"}, "\"A\\B\\C\\x\" names a file where the package has a folder"},
      {{"A/B/C/VeskDownloadManager.exe", "A/B/C"}, "\"A\\B\\C\" names a file where"},
      {{"A/B/C/VeskDownloadManager.exe", "A/B/C/VeskDownload.dll", "A/B/C/VeskDownload.dll.vesknew"},
       "\"A\\B\\C\\VeskDownload.dll\" clashes"},
      {{"A/B/C/VeskDownloadManager.exe", "A/B/C/VESKDOWNLOADMANAGER.EXE.VESKOLD"},
       "\"A\\B\\C\\VeskDownloadManager.exe\" clashes"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.errorPart);
    TInstallPlan plan;
    std::string error;
    EXPECT_FALSE(MakeInstallPlan(Entries(c.names), kProgram, plan, error));
    EXPECT_NE(error.find(c.errorPart), std::string::npos) << error;
    EXPECT_TRUE(plan.Files.empty());
    EXPECT_TRUE(plan.Folders.empty());
  }
}

}  // namespace
