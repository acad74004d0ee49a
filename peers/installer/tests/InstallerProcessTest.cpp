// Tests of veskinstaller.exe as a real process: it is started as the manager starts it, from a
// program folder three levels below a temporary target folder, with packages made by
// make_packages.py around the fake program.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "FullDrive.h"
#include "InstallerFixture.h"
#include "base/KernelHandles.h"

namespace {

using namespace InstallerFixture;

TEST(InstallerProgram, CarriesItsVersionResource) {
  const std::string file = HostPath(VESK_INSTALLER_EXE);
  DWORD ignored = 0;
  DWORD size = GetFileVersionInfoSizeA(file.c_str(), &ignored);
  ASSERT_NE(size, 0u);
  std::vector<char> data(size);
  ASSERT_TRUE(GetFileVersionInfoA(file.c_str(), 0, size, data.data()));
  char* text = nullptr;
  UINT length = 0;
  ASSERT_TRUE(VerQueryValueA(data.data(), "\\StringFileInfo\\040904E4\\FileVersion", reinterpret_cast<void**>(&text),
                             &length));
  EXPECT_STREQ(text, "1.0.0.0");
  ASSERT_TRUE(VerQueryValueA(data.data(), "\\StringFileInfo\\040904E4\\OriginalFilename",
                             reinterpret_cast<void**>(&text), &length));
  EXPECT_STREQ(text, "veskinstaller.exe");
}

TEST_F(InstallerProcessTest, InstallsAfterTheManagerEndsAndStartsTheNewProgram) {
  const std::string installerBytes = Contents(programFolder_ + "veskinstaller.exe");
  UsePackage("update.veskinstaller");
  HANDLE manager = StartManager();
  HANDLE installer = StartInstaller(ManagerParameters(700));

  // Past the 700 ms pause the installer still waits for the manager and has replaced nothing.
  Sleep(1500);
  EXPECT_EQ(WaitForSingleObject(installer, 0), static_cast<DWORD>(WAIT_TIMEOUT));
  EXPECT_EQ(Tail(Contents(programFolder_ + kProgram), 16), kOldMark);
  EXPECT_FALSE(Exists(programFolder_ + "VeskDownload.dll"));
  EXPECT_FALSE(Exists(programFolder_ + "started.txt"));

  ReleaseManager();
  EXPECT_EQ(WaitForExit(manager, 10000), 0u);
  EXPECT_EQ(WaitForExit(installer, 30000), 0u) << Contents(log_);

  ExpectUpdateInstalled(installerBytes);
  const std::string log = Contents(log_);
  const std::string program = programFolder_ + kProgram;
  EXPECT_NE(log.find("Waiting for 1 process(es) running " + program + " to end, at most 30000 ms."), std::string::npos)
      << log;
  EXPECT_NE(log.find("Every process running " + program + " has ended."), std::string::npos) << log;
}

TEST_F(InstallerProcessTest, RefusesBadPackagesAndWritesNothing) {
  const struct {
    const char* package;  // nullptr: a file that is not a ZIP archive; "": no package file
    const char* logPart;
  } cases[] = {
      {"traversal.veskinstaller", "\"../evil.txt\" would not land inside the target folder"},
      {"device.veskinstaller", "\"Tarvenic/Vesk/Download Manager/data/nul.txt\" names a Windows device"},
      {"noprogram.veskinstaller", "holds no \"VeskDownloadManager.exe\" three folders below the target"},
      {"bzip2.veskinstaller", "is refused: compression method 12 (bzip2) in entry \"Tarvenic/Vesk/Download Manager/readme.txt\"."},
      {"deep.veskinstaller", "...\" is a path of 32798 characters; the install handles paths of at most 244 below the target"},
      {nullptr, "not a ZIP archive"},
      {"", "Cannot open the package"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.package ? c.package : "not a ZIP archive");
    DeleteFileA(package_.c_str());
    DeleteFileA(log_.c_str());
    if (!c.package) ASSERT_TRUE(WriteWhole(package_, std::string(5000, 'x')));
    else if (*c.package) UsePackage(c.package);
    const auto before = Snapshot(root_);
    EXPECT_EQ(RunInstaller(ManagerParameters()), 2u);
    const std::string log = Contents(log_);
    EXPECT_NE(log.find(c.logPart), std::string::npos) << log;
    EXPECT_EQ(TreeWithout({LogRelative()}), before);
  }
  EXPECT_FALSE(Exists(root_ + "evil.txt"));
  EXPECT_FALSE(Exists(programFolder_ + "started.txt"));
}

// Packages whose entries the whole-package check refuses: the earlier install, with the user's
// files that the entries would land on, stays byte for byte, and the log says why.
TEST_F(InstallerProcessTest, RefusesEntriesThatAreOnePathOrShareDataAndKeepsTheEarlierInstall) {
  for (const char* name : {"é.dll", "σ.dll", "ж.dll", "VeskDownload.dll", "readme.txt"})
    ASSERT_TRUE(WriteWhole(programFolder_ + name, std::string("ORIGINAL ") + name + " v1"));
  ASSERT_TRUE(CreateDirectoryA((programFolder_ + "help").c_str(), nullptr));
  ASSERT_TRUE(WriteWhole(programFolder_ + "help\\index.txt", "ORIGINAL help"));
  const std::string p = "\"Tarvenic/Vesk/Download Manager/";
  const struct {
    const char* package;
    std::string logPart;
  } cases[] = {
      {"one-upper.veskinstaller", "its entries " + p + "É.dll\" and " + p + "é.dll\" are one file on Windows."},
      {"one-sigma.veskinstaller", "its entries " + p + "Σ.dll\" and " + p + "σ.dll\" are one file on Windows."},
      {"one-zhe.veskinstaller", "its entries " + p + "Ж.dll\" and " + p + "ж.dll\" are one file on Windows."},
      {"one-twice.veskinstaller", "two entries write the file " + p + "VeskDownload.dll\"."},
      {"one-filefolder.veskinstaller", "its entry " + p + "help\" is a file where its entry " + p + "help/index.txt\" needs a folder."},
      {"one-folderfile.veskinstaller", "its entry " + p + "help\" is a file where its entry " + p + "help/index.txt\" needs a folder."},
      {"shared.veskinstaller", "its entries " + p + "readme.txt\" and " + p + "readme2.txt\" overlap: they share data"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.package);
    DeleteFileA(log_.c_str());
    UsePackage(c.package);
    const auto before = Snapshot(root_);
    EXPECT_EQ(RunInstaller(ManagerParameters()), 2u);
    const std::string log = Contents(log_);
    EXPECT_NE(log.find("is refused: " + c.logPart), std::string::npos) << log;
    EXPECT_EQ(TreeWithout({LogRelative()}), before);
  }
  EXPECT_EQ(Contents(programFolder_ + "é.dll"), "ORIGINAL é.dll v1");
  EXPECT_FALSE(Exists(programFolder_ + "started.txt"));
}

// Names like the install step's working names are plain files, installed as the engine installs
// them: a working name never replaces a file.
TEST_F(InstallerProcessTest, InstallsFilesNamedLikeItsWorkingNames) {
  UsePackage("workingnames.veskinstaller");
  EXPECT_EQ(RunInstaller(ManagerParameters()), 0u) << Contents(log_);
  EXPECT_EQ(Contents(programFolder_ + "VeskDownload.dll"), "new engine library");
  EXPECT_EQ(Contents(programFolder_ + "VeskDownload.dll.vesknew"), "a file named like a staged file");
  EXPECT_EQ(Contents(programFolder_ + "VESKDOWNLOADMANAGER.EXE.VESKOLD"), "a file named like a backup");
  EXPECT_EQ(Tail(Contents(programFolder_ + kProgram), 16), kNewMark);
}

TEST_F(InstallerProcessTest, PutsEverythingBackWhenAFileIsInUse) {
  UsePackage("update.veskinstaller");
  ASSERT_TRUE(WriteWhole(programFolder_ + "VeskDownload.dll", "engine library in use"));
  const auto before = Snapshot(root_);
  {
    // A library still loaded somewhere: readable, but it cannot be replaced.
    UniqueFile inUse(CreateFileA((programFolder_ + "VeskDownload.dll").c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                 OPEN_EXISTING, 0, nullptr));
    ASSERT_TRUE(inUse.Valid());
    EXPECT_EQ(RunInstaller(ManagerParameters()), 4u);
  }
  // The previous program is started again.
  ExpectEarlierInstallKept(before);
  const std::string log = Contents(log_);
  EXPECT_NE(log.find("Cannot replace " + programFolder_ + "VeskDownload.dll"), std::string::npos) << log;
  EXPECT_NE(log.find("Restored " + programFolder_ + kProgram), std::string::npos) << log;
  EXPECT_NE(log.find("Exit code 4"), std::string::npos) << log;
}

TEST_F(InstallerProcessTest, PutsEverythingBackWhenThePackageIsDamaged) {
  UsePackage("damaged.veskinstaller");
  const auto before = Snapshot(root_);
  EXPECT_EQ(RunInstaller(ManagerParameters()), 4u);
  // The staged files are gone, and so is the folder the install had created.
  ExpectEarlierInstallKept(before);
  EXPECT_FALSE(Exists(host_ + "Tarvenic\\Shared"));
  const std::string log = Contents(log_);
  EXPECT_NE(log.find("Cannot unpack the package entry \"Tarvenic\\Shared\\pattern.bin\": its data fails the CRC check."),
            std::string::npos)
      << log;
}

// Names of unicode.veskinstaller outside any ANSI code page: a file that the test puts there
// first, and a folder the package brings.
constexpr char kNotes[] = "Übersicht café 日本.txt";
constexpr char kHelp[] = "Hilfe für Ñ";

TEST_F(InstallerProcessTest, InstallsEntriesUnderTheirUnicodeNames) {
  UsePackage("unicode.veskinstaller");
  ASSERT_TRUE(WriteWhole(programFolder_ + kNotes, "old notes\r\n"));
  EXPECT_EQ(RunInstaller(ManagerParameters()), 0u) << Contents(log_);
  std::string mark, folder;
  ASSERT_TRUE(WaitForStartedProgram(mark, folder)) << Contents(log_);
  EXPECT_EQ(mark, kNewMark);
  EXPECT_EQ(Contents(programFolder_ + kNotes), "new notes: café über 日本\r\n");
  EXPECT_EQ(Contents(programFolder_ + kHelp + "\\日本.txt"), "help in a new folder\r\n");
  // Listed through the wide functions: these names and no other spelling of them.
  std::vector<std::string> expected = {
      std::string(kHelp) + "\\",
      std::string(kHelp) + "\\日本.txt",
      "Update\\",
      "Update\\downloader.veskinstaller",
      "Update\\veskinstaller.log",
      "VeskDownload.dll",
      "VeskDownload.dll.RENAMED",
      kProgram,
      "started.txt",
      "veskinstaller.exe",
      "zz last.txt",
      kNotes,
  };
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(Names(Snapshot(programFolder_)), expected);
  const std::string log = Contents(log_);
  EXPECT_NE(log.find("Installed " + programFolder_ + kNotes + "\r\n"), std::string::npos) << log;
  EXPECT_NE(log.find("Installed " + programFolder_ + kHelp + "\\日本.txt\r\n"), std::string::npos) << log;
}

TEST_F(InstallerProcessTest, PutsUnicodeNamesBackWhenALaterFileFails) {
  UsePackage("unicode.veskinstaller");
  const std::string notes = programFolder_ + kNotes, dll = programFolder_ + "VeskDownload.dll",
                    last = programFolder_ + "zz last.txt";
  const struct {
    const char* name;
    bool dllInUse;       // else a folder stands where the last file goes
    std::string logPart;
  } cases[] = {
      // Every file is written beside its place first; the engine library fails when it is moved
      // in, after the program and the notes: both are put back from their copies.
      {"a later file in use", true, "Restored " + notes + "\r\n"},
      // The last file fails while it is written: nothing was moved yet.
      {"a later file's place taken by a folder", false, "Cannot replace " + last + ": it is a folder."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    DeleteFileA((programFolder_ + "started.txt").c_str());
    DeleteFileA(log_.c_str());
    ASSERT_TRUE(WriteWhole(notes, "old notes\r\n"));
    ASSERT_TRUE(WriteWhole(dll, "engine library in use"));
    if (!c.dllInUse) {
      ASSERT_TRUE(CreateDirectoryW(Wide(last).c_str(), nullptr));
    }
    const auto before = Snapshot(root_);
    {
      UniqueFile inUse(c.dllInUse ? CreateFileW(Wide(dll).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                                OPEN_EXISTING, 0, nullptr)
                                  : INVALID_HANDLE_VALUE);
      EXPECT_EQ(RunInstaller(ManagerParameters()), 4u) << Contents(log_);
    }
    // Nothing of the package is left: no staged or backup copy, no new folder.
    ExpectEarlierInstallKept(before);
    EXPECT_EQ(Contents(notes), "old notes\r\n");
    EXPECT_FALSE(Exists(programFolder_ + kHelp));
    const std::string log = Contents(log_);
    EXPECT_NE(log.find(c.logPart), std::string::npos) << log;
    EXPECT_NE(log.find("Exit code 4"), std::string::npos) << log;
    if (!c.dllInUse) RemoveDirectoryW(Wide(last).c_str());
  }
}

TEST_F(InstallerProcessTest, ReportsAProgramThatCannotBeStarted) {
  UsePackage("notprogram.veskinstaller");
  EXPECT_EQ(RunInstaller(ManagerParameters()), 5u);
  EXPECT_EQ(Contents(programFolder_ + kProgram), "this is not a program");
  EXPECT_EQ(Contents(programFolder_ + "VeskDownload.dll"), "new engine library");
  const std::string log = Contents(log_);
  EXPECT_NE(log.find("ERROR: Cannot start " + programFolder_ + kProgram), std::string::npos) << log;
  EXPECT_NE(log.find("Exit code 5"), std::string::npos) << log;
}

TEST_F(InstallerProcessTest, GivesUpWhenTheManagerDoesNotEnd) {
  UsePackage("update.veskinstaller");
  HANDLE manager = StartManager();
  Sleep(200);  // the manager's process is listed
  const auto before = Snapshot(root_);
  EXPECT_EQ(RunInstaller(ManagerParameters(0, " -timeout 300")), 3u);
  EXPECT_EQ(WaitForSingleObject(manager, 0), static_cast<DWORD>(WAIT_TIMEOUT));
  EXPECT_EQ(TreeWithout({LogRelative()}), before);
  const std::string log = Contents(log_);
  EXPECT_NE(log.find("still run " + programFolder_ + kProgram + " after 300 ms"), std::string::npos) << log;
  ReleaseManager();
  EXPECT_EQ(WaitForExit(manager, 10000), 0u);
}

TEST_F(InstallerProcessTest, RefusesBadCommandLinesAndWritesNothing) {
  UsePackage("update.veskinstaller");
  const struct {
    std::string parameters;
    const char* logPart;
  } cases[] = {
      {" \"" + package_ + "\" -invisible -startfile \"" + kProgram + "\" -wait 700", "Option -veskpath is missing."},
      {" \"" + package_ + "\" -invisible -startfile \"" + kProgram + "\" -veskpath \"" + root_ + "Missing\\\"",
       "does not exist"},
      {ManagerParameters(0, " -silent"), "Unknown option \"-silent\""},
      {" \"" + package_ + "\" -invisible -startfile \"..\\" + kProgram + "\" -veskpath \"" + host_ + "\"",
       "not a plain file name"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.parameters);
    DeleteFileA(log_.c_str());
    const auto before = Snapshot(root_);
    EXPECT_EQ(RunInstaller(c.parameters), 1u);
    const std::string log = Contents(log_);
    EXPECT_NE(log.find(c.logPart), std::string::npos) << log;
    EXPECT_NE(log.find("Exit code 1"), std::string::npos) << log;
    EXPECT_EQ(TreeWithout({LogRelative()}), before);
  }
}

// The whole program folder on a small drive that the package does not fit.
class InstallerFullDrive : public InstallerProcessTest {
protected:
  void SetUp() override {
    std::string why;
    if (!FindFullDrive(drive_, why)) GTEST_SKIP() << why;
    base_ = drive_;
    InstallerProcessTest::SetUp();
  }
  std::string drive_;
};

TEST_F(InstallerFullDrive, PackageThatDoesNotFitPutsEverythingBackAndSaysWhy) {
  UsePackage("large.veskinstaller");
  const auto before = Snapshot(root_);
  const uint64_t freeBefore = FreeBytes(drive_);
  EXPECT_EQ(RunInstaller(ManagerParameters()), 4u) << Contents(log_);
  ExpectEarlierInstallKept(before);
  EXPECT_FALSE(Exists(host_ + "Tarvenic\\Shared"));
  EXPECT_GT(FreeBytes(drive_) + (64u << 10), freeBefore) << "only the log and the marker take space";
  // The log was written on the full drive too, and nothing of it is lost.
  const std::string log = Contents(log_);
  // Refused before anything is written: the package declares more than the drive has free.
  EXPECT_NE(log.find("The package needs "), std::string::npos) << log;
  EXPECT_NE(log.find(" bytes on the drive of " + host_ + ", and only "), std::string::npos) << log;
  EXPECT_NE(log.find("Exit code 4"), std::string::npos) << log;
}

TEST_F(InstallerFullDrive, DriveThatFillsUpMidwayPutsEverythingBack) {
  UsePackage("many.veskinstaller");
  // The package declares about 0.8 MiB, and its copy of the program replaced as much again: with
  // 2.5 MiB free it passes the check of the free space, and its 1000 small files (a page each)
  // fill the drive while they are written.
  ASSERT_TRUE(FillDrive(drive_, root_ + "filler.bin", 5u << 19));
  const auto before = Snapshot(root_);
  EXPECT_EQ(RunInstaller(ManagerParameters()), 4u) << Contents(log_);
  ExpectEarlierInstallKept(before);
  EXPECT_FALSE(Exists(host_ + "Tarvenic\\Shared"));
  const std::string log = Contents(log_);
  EXPECT_NE(log.find("Cannot write " + host_ + "Tarvenic\\Shared\\many\\f"), std::string::npos) << log;
  EXPECT_NE(log.find("(error 112)"), std::string::npos) << "the drive is full: " << log;
  EXPECT_NE(log.find("Exit code 4"), std::string::npos) << log;
}

}  // namespace
