// The fixture of the tests that run veskinstaller.exe as a real process: a program folder three
// levels below a temporary target folder, the packages of make_packages.py, and the fake program
// standing in for the manager. Its users define VESK_INSTALLER_EXE (the installer under test)
// and VESK_INSTALLER_PACKAGES (the folder make_packages.py wrote).
#pragma once

#include <windows.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <map>
#include <string>
#include <vector>

#include "base/KernelHandles.h"

// A namespace of its own: the test programs that link this fixture hold other helpers of the
// same names.
namespace InstallerFixture {

inline constexpr char kProgram[] = "VeskDownloadManager.exe";
inline constexpr char kOldMark[] = "OLD-VERSION-0001";
inline constexpr char kNewMark[] = "NEW-VERSION-0002";
inline constexpr char kProgramFolder[] = "Tarvenic\\Vesk\\Download Manager\\";

// A Linux path as Wine's drive Z: shows it.
std::string HostPath(const std::string& unixPath);
// A file that make_packages.py wrote.
std::string PackagePath(const std::string& name);
// Paths and names below are UTF-8; the helpers call the wide functions.
std::wstring Wide(const std::string& utf8);
std::string Utf8(const std::wstring& wide);
bool ReadWhole(const std::string& path, std::string& out);
// The file's bytes, or "<missing>".
std::string Contents(const std::string& path);
bool WriteWhole(const std::string& path, const std::string& text);
bool Exists(const std::string& path);
std::string Tail(const std::string& text, size_t n);
// Every folder ("<folder>") and file (its size and hash) below folder, by relative path (UTF-8,
// as the wide functions list it).
std::map<std::string, std::string> Snapshot(const std::string& folder);
std::vector<std::string> Names(const std::map<std::string, std::string>& tree);
// The bytes of make_packages.py's pattern file.
std::string Pattern(size_t n);
// The exit code, or STILL_ACTIVE when the process runs past timeoutMs.
DWORD WaitForExit(HANDLE process, DWORD timeoutMs);

class InstallerProcessTest : public ::testing::Test {
protected:
  void SetUp() override;
  void TearDown() override;

  // Copies a package of make_packages.py to where the manager leaves its download.
  void UsePackage(const std::string& name);
  // The parameter text the manager writes, with extra options before -veskpath.
  std::string ManagerParameters(uint32_t waitMs = 0, const std::string& extra = "") const;
  // Starts the installed program as the running manager; it ends when ReleaseManager is called,
  // or by itself after holdMs.
  HANDLE StartManager(DWORD holdMs = 60000);
  void ReleaseManager();
  // Starts the installer in the program folder as the manager does: the shell's "open", show
  // mode normal, the current folder as working folder.
  HANDLE StartInstaller(const std::string& parameters);
  DWORD RunInstaller(const std::string& parameters) { return WaitForExit(StartInstaller(parameters), 60000); }
  // The marker the started program writes: its version mark and its working folder.
  bool WaitForStartedProgram(std::string& mark, std::string& folder);
  // Waits until the installer's log holds part; false after timeoutMs, or as soon as the
  // installer process has ended without writing it.
  bool WaitForLog(const std::string& part, HANDLE installer, DWORD timeoutMs);
  std::map<std::string, std::string> TreeWithout(std::initializer_list<std::string> names) const;
  // After update.veskinstaller went in: the new files, the untouched ones, the running
  // installer's own file unchanged (installerBytes), its log, and nothing else in the folders.
  void ExpectUpdateInstalled(const std::string& installerBytes);
  // After a failed install: the previous program started again, and the tree as before (a
  // Snapshot of root_) but for the installer's log and the started program's marker.
  void ExpectEarlierInstallKept(const std::map<std::string, std::string>& before);

  std::string LogRelative() const { return std::string("Host\\") + kProgramFolder + "Update\\veskinstaller.log"; }
  std::string MarkerRelative() const { return std::string("Host\\") + kProgramFolder + "started.txt"; }

  std::string base_;  // the folder that holds the test's own folder; the temporary folder when empty
  std::string root_, host_, programFolder_, package_, log_;
  std::vector<UniqueKernelHandle> quitEvents_, processes_;
  static inline int eventCounter_ = 0;
};

}  // namespace InstallerFixture
