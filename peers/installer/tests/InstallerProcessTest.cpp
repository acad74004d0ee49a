// Tests of veskinstaller.exe as a real process: it is started as the manager starts it, from a
// program folder three levels below a temporary target folder, with packages made by
// make_packages.py around the fake program.
#include <windows.h>
#include <shellapi.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "FileTree.h"
#include "FullDrive.h"
#include "base/KernelHandles.h"

namespace {

constexpr char kProgram[] = "VeskDownloadManager.exe";
constexpr char kOldMark[] = "OLD-VERSION-0001";
constexpr char kNewMark[] = "NEW-VERSION-0002";
constexpr char kProgramFolder[] = "Tarvenic\\Vesk\\Download Manager\\";

std::string HostPath(const std::string& unixPath) {
  std::string p = "Z:" + unixPath;
  for (char& c : p)
    if (c == '/') c = '\\';
  return p;
}

std::string PackagePath(const std::string& name) { return HostPath(std::string(VESK_INSTALLER_PACKAGES) + "/" + name); }

bool ReadWhole(const std::string& path, std::string& out) {
  UniqueFile file(CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                              nullptr, OPEN_EXISTING, 0, nullptr));
  if (!file) return false;
  out.clear();
  char buffer[65536];
  DWORD got = 0;
  while (ReadFile(file.Get(), buffer, sizeof buffer, &got, nullptr) && got > 0) out.append(buffer, got);
  return true;
}

std::string Contents(const std::string& path) {
  std::string text;
  return ReadWhole(path, text) ? text : std::string("<missing>");
}

bool WriteWhole(const std::string& path, const std::string& text) {
  UniqueFile file(CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
  DWORD written = 0;
  return file && WriteFile(file.Get(), text.data(), static_cast<DWORD>(text.size()), &written, nullptr) &&
         written == text.size();
}

bool Exists(const std::string& path) { return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

std::string Tail(const std::string& text, size_t n) { return text.size() < n ? text : text.substr(text.size() - n); }

// A short stand-in for a file's bytes: its size and FNV-1a hash.
std::string Digest(const std::string& bytes) {
  uint64_t hash = 14695981039346656037ull;
  for (unsigned char c : bytes) hash = (hash ^ c) * 1099511628211ull;
  char text[48];
  snprintf(text, sizeof text, "%zu bytes, %016llx", bytes.size(), static_cast<unsigned long long>(hash));
  return text;
}

// Every folder ("<folder>") and file (its digest) below folder, by relative path.
void Snapshot(const std::string& folder, const std::string& relative, std::map<std::string, std::string>& tree) {
  WIN32_FIND_DATAA found;
  HANDLE find = FindFirstFileA((folder + relative + "*").c_str(), &found);
  if (find == INVALID_HANDLE_VALUE) return;
  do {
    const std::string name = found.cFileName;
    if (name == "." || name == "..") continue;
    if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
      tree[relative + name + "\\"] = "<folder>";
      Snapshot(folder, relative + name + "\\", tree);
    } else {
      tree[relative + name] = Digest(Contents(folder + relative + name));
    }
  } while (FindNextFileA(find, &found));
  FindClose(find);
}

std::map<std::string, std::string> Snapshot(const std::string& folder) {
  std::map<std::string, std::string> tree;
  Snapshot(folder, "", tree);
  return tree;
}

std::vector<std::string> Names(const std::map<std::string, std::string>& tree) {
  std::vector<std::string> names;
  for (const auto& [name, contents] : tree) names.push_back(name);
  return names;
}

std::string Pattern(size_t n) {
  std::string s(n, '\0');
  for (size_t i = 0; i < n; ++i) {
    uint32_t j = static_cast<uint32_t>(i % 65521);
    s[i] = static_cast<char>(((j * 7) ^ (j >> 8)) & 0xFF);
  }
  return s;
}

DWORD WaitForExit(HANDLE process, DWORD timeoutMs) {
  if (WaitForSingleObject(process, timeoutMs) != WAIT_OBJECT_0) return STILL_ACTIVE;
  DWORD code = STILL_ACTIVE;
  GetExitCodeProcess(process, &code);
  return code;
}

class InstallerProcessTest : public ::testing::Test {
protected:
  void SetUp() override {
    static int counter = 0;
    if (base_.empty()) {
      char temp[MAX_PATH];
      ASSERT_NE(GetTempPathA(sizeof temp, temp), 0u);
      base_ = temp;
    }
    root_ = base_ + "vesk-installer-" + std::to_string(GetCurrentProcessId()) + "-" + std::to_string(++counter) + "\\";
    RemoveTree(root_);
    host_ = root_ + "Host\\";
    programFolder_ = host_ + kProgramFolder;
    package_ = programFolder_ + "Update\\downloader.veskinstaller";
    log_ = programFolder_ + "Update\\veskinstaller.log";
    for (const std::string& folder : {root_, host_, host_ + "Tarvenic\\", host_ + "Tarvenic\\Vesk\\", programFolder_,
                                      programFolder_ + "Update\\"})
      ASSERT_TRUE(CreateDirectoryA(folder.c_str(), nullptr)) << folder;
    ASSERT_TRUE(CopyFileA(HostPath(VESK_INSTALLER_EXE).c_str(), (programFolder_ + "veskinstaller.exe").c_str(), FALSE));
    ASSERT_TRUE(CopyFileA(PackagePath("old-program.exe").c_str(), (programFolder_ + kProgram).c_str(), FALSE));
    // The manager has moved its engine library aside before starting the installer.
    ASSERT_TRUE(WriteWhole(programFolder_ + "VeskDownload.dll.RENAMED", "old engine library"));
  }

  void TearDown() override {
    for (UniqueKernelHandle& event : quitEvents_) SetEvent(event.Get());
    for (UniqueKernelHandle& process : processes_)
      if (WaitForSingleObject(process.Get(), 10000) != WAIT_OBJECT_0) TerminateProcess(process.Get(), 99);
    processes_.clear();
    // A program the installer started may still be ending and hold its file for a moment.
    for (int i = 0; i < 100; ++i) {
      RemoveTree(root_);
      if (!Exists(root_)) break;
      Sleep(100);
    }
    EXPECT_FALSE(Exists(root_)) << "left behind: " << root_;
  }

  void UsePackage(const std::string& name) {
    ASSERT_TRUE(CopyFileA(PackagePath(name).c_str(), package_.c_str(), FALSE)) << name;
  }

  // The parameter text the manager writes, with extra options before -veskpath.
  std::string ManagerParameters(uint32_t waitMs = 0, const std::string& extra = "") const {
    return " \"" + package_ + "\" -invisible -startfile \"" + kProgram + "\" -wait " + std::to_string(waitMs) + extra +
           " -veskpath \"" + host_ + "\"";
  }

  // Starts the installed program as the running manager; it ends when ReleaseManager is called.
  HANDLE StartManager() {
    const std::string event = "VeskInstallerTestQuit-" + std::to_string(GetCurrentProcessId()) + "-" +
                              std::to_string(++eventCounter_);
    quitEvents_.emplace_back(CreateEventA(nullptr, TRUE, FALSE, event.c_str()));
    EXPECT_TRUE(quitEvents_.back().Valid());
    const std::string program = programFolder_ + kProgram;
    std::string commandLine = "\"" + program + "\" -hold " + event;
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION info{};
    EXPECT_TRUE(CreateProcessA(program.c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr,
                               programFolder_.c_str(), &startup, &info));
    CloseHandle(info.hThread);
    processes_.emplace_back(info.hProcess);
    return info.hProcess;
  }

  void ReleaseManager() {
    for (UniqueKernelHandle& event : quitEvents_) SetEvent(event.Get());
  }

  // Starts the installer in the program folder as the manager does: the shell's "open", show
  // mode normal, the current folder as working folder.
  HANDLE StartInstaller(const std::string& parameters) {
    const std::string installer = programFolder_ + "veskinstaller.exe";
    SHELLEXECUTEINFOA info{};
    info.cbSize = sizeof info;
    info.fMask = SEE_MASK_NOCLOSEPROCESS | SEE_MASK_FLAG_NO_UI;
    info.lpVerb = "open";
    info.lpFile = installer.c_str();
    info.lpParameters = parameters.c_str();
    info.lpDirectory = "";
    info.nShow = SW_SHOW;
    EXPECT_TRUE(ShellExecuteExA(&info)) << GetLastError();
    EXPECT_NE(info.hProcess, nullptr);
    processes_.emplace_back(info.hProcess);
    return info.hProcess;
  }

  DWORD RunInstaller(const std::string& parameters) { return WaitForExit(StartInstaller(parameters), 60000); }

  // The marker the started program writes: its version mark and its working folder.
  bool WaitForStartedProgram(std::string& mark, std::string& folder) {
    const std::string marker = programFolder_ + "started.txt";
    for (int i = 0; i < 400 && !Exists(marker); ++i) Sleep(50);
    std::string text;
    if (!ReadWhole(marker, text)) return false;
    size_t cut = text.find("\r\n");
    mark = text.substr(0, cut);
    folder = cut == std::string::npos ? "" : text.substr(cut + 2, text.find("\r\n", cut + 2) - cut - 2);
    return true;
  }

  std::map<std::string, std::string> TreeWithout(std::initializer_list<std::string> names) const {
    std::map<std::string, std::string> tree = Snapshot(root_);
    for (const std::string& name : names) tree.erase(name);
    return tree;
  }

  std::string LogRelative() const { return std::string("Host\\") + kProgramFolder + "Update\\veskinstaller.log"; }
  std::string MarkerRelative() const { return std::string("Host\\") + kProgramFolder + "started.txt"; }

  std::string base_;  // the folder that holds the test's own folder; the temporary folder when empty
  std::string root_, host_, programFolder_, package_, log_;
  std::vector<UniqueKernelHandle> quitEvents_, processes_;
  static inline int eventCounter_ = 0;
};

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

  std::string mark, folder;
  ASSERT_TRUE(WaitForStartedProgram(mark, folder)) << Contents(log_);
  EXPECT_EQ(mark, kNewMark);
  EXPECT_EQ(lstrcmpiA(folder.c_str(), programFolder_.substr(0, programFolder_.size() - 1).c_str()), 0) << folder;

  EXPECT_EQ(Tail(Contents(programFolder_ + kProgram), 16), kNewMark);
  EXPECT_EQ(Contents(programFolder_ + "VeskDownload.dll"), "new engine library");
  EXPECT_EQ(Contents(programFolder_ + "VeskDownload.dll.RENAMED"), "old engine library");
  EXPECT_TRUE(Contents(host_ + "Tarvenic\\Shared\\pattern.bin") == Pattern(100000));
  std::string readme;
  for (int i = 0; i < 20; ++i) readme += "Vesk Download Manager, new version\r\n";
  EXPECT_EQ(Contents(programFolder_ + "readme.txt"), readme);
  // The running installer keeps its own file.
  EXPECT_EQ(Contents(programFolder_ + "veskinstaller.exe"), installerBytes);

  const std::string log = Contents(log_);
  EXPECT_NE(log.find("the installer does not replace its own running file"), std::string::npos) << log;
  EXPECT_NE(log.find("Exit code 0"), std::string::npos) << log;
  const std::vector<std::string> expected = {
      "Host\\",
      "Host\\Tarvenic\\",
      "Host\\Tarvenic\\Shared\\",
      "Host\\Tarvenic\\Shared\\pattern.bin",
      "Host\\Tarvenic\\Vesk\\",
      "Host\\Tarvenic\\Vesk\\Download Manager\\",
      "Host\\Tarvenic\\Vesk\\Download Manager\\Update\\",
      "Host\\Tarvenic\\Vesk\\Download Manager\\Update\\downloader.veskinstaller",
      "Host\\Tarvenic\\Vesk\\Download Manager\\Update\\veskinstaller.log",
      "Host\\Tarvenic\\Vesk\\Download Manager\\VeskDownload.dll",
      "Host\\Tarvenic\\Vesk\\Download Manager\\VeskDownload.dll.RENAMED",
      "Host\\Tarvenic\\Vesk\\Download Manager\\VeskDownloadManager.exe",
      "Host\\Tarvenic\\Vesk\\Download Manager\\readme.txt",
      "Host\\Tarvenic\\Vesk\\Download Manager\\started.txt",
      "Host\\Tarvenic\\Vesk\\Download Manager\\veskinstaller.exe",
  };
  // Nothing else: no staged or backup files are left.
  EXPECT_EQ(Names(Snapshot(root_)), expected);
}

TEST_F(InstallerProcessTest, RefusesBadPackagesAndWritesNothing) {
  const struct {
    const char* package;  // nullptr: a file that is not a ZIP archive; "": no package file
    const char* logPart;
  } cases[] = {
      {"traversal.veskinstaller", "\"../evil.txt\" would not land inside the target folder"},
      {"device.veskinstaller", "\"Tarvenic/Vesk/Download Manager/data/nul.txt\" names a Windows device"},
      {"noprogram.veskinstaller", "holds no \"VeskDownloadManager.exe\" three folders below the target"},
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
  std::string mark, folder;
  ASSERT_TRUE(WaitForStartedProgram(mark, folder)) << Contents(log_);
  EXPECT_EQ(mark, kOldMark);
  EXPECT_EQ(TreeWithout({LogRelative(), MarkerRelative()}), before);
  const std::string log = Contents(log_);
  EXPECT_NE(log.find("Cannot replace " + programFolder_ + "VeskDownload.dll"), std::string::npos) << log;
  EXPECT_NE(log.find("Restored " + programFolder_ + kProgram), std::string::npos) << log;
  EXPECT_NE(log.find("Exit code 4"), std::string::npos) << log;
}

TEST_F(InstallerProcessTest, PutsEverythingBackWhenThePackageIsDamaged) {
  UsePackage("damaged.veskinstaller");
  const auto before = Snapshot(root_);
  EXPECT_EQ(RunInstaller(ManagerParameters()), 4u);
  std::string mark, folder;
  ASSERT_TRUE(WaitForStartedProgram(mark, folder)) << Contents(log_);
  EXPECT_EQ(mark, kOldMark);
  // The staged files are gone, and so is the folder the install had created.
  EXPECT_EQ(TreeWithout({LogRelative(), MarkerRelative()}), before);
  EXPECT_FALSE(Exists(host_ + "Tarvenic\\Shared"));
  const std::string log = Contents(log_);
  EXPECT_NE(log.find("\"Tarvenic/Shared/pattern.bin\": damaged ZIP archive"), std::string::npos) << log;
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
  std::string mark, folder;
  ASSERT_TRUE(WaitForStartedProgram(mark, folder)) << Contents(log_);
  EXPECT_EQ(mark, kOldMark);
  EXPECT_EQ(TreeWithout({LogRelative(), MarkerRelative()}), before);
  EXPECT_FALSE(Exists(host_ + "Tarvenic\\Shared"));
  EXPECT_GT(FreeBytes(drive_) + (64u << 10), freeBefore) << "only the log and the marker take space";
  // The log was written on the full drive too, and nothing of it is lost.
  const std::string log = Contents(log_);
  EXPECT_NE(log.find("Cannot write " + host_ + "Tarvenic\\Shared\\zeros.bin"), std::string::npos) << log;
  EXPECT_NE(log.find("Exit code 4"), std::string::npos) << log;
}

}  // namespace
