// The fixture of the tests that run veskinstaller.exe as a real process.
#include "InstallerFixture.h"

#include <shellapi.h>

#include <cstdio>

#include "FileTree.h"

namespace InstallerFixture {

// Prefixes "Z:" and turns every '/' into '\', so "/tmp/pkg" becomes "Z:\tmp\pkg", the drive
// through which Wine shows the Linux root.
std::string HostPath(const std::string& unixPath) {
  std::string p = "Z:" + unixPath;
  for (char& c : p)
    if (c == '/') c = '\\';
  return p;
}

// The name is joined with '/' before HostPath runs, so slashes in the name are turned into
// backslashes too.
std::string PackagePath(const std::string& name) { return HostPath(std::string(VESK_INSTALLER_PACKAGES) + "/" + name); }

std::wstring Wide(const std::string& utf8) {
  // With -1 as length, the first call counts the closing zero as well; the second call fills the
  // buffer, and the pop_back below drops that zero. A failed conversion counts 0, which gives an
  // empty string.
  std::wstring wide(static_cast<size_t>(MultiByteToWideChar(CP_UTF8, 0, utf8.c_str(), -1, nullptr, 0)), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, utf8.c_str(), -1, wide.data(), static_cast<int>(wide.size()));
  if (!wide.empty()) wide.pop_back();  // the closing zero
  return wide;
}

std::string Utf8(const std::wstring& wide) {
  // Sized and trimmed the same way as Wide: the count includes the closing zero, which is popped
  // afterwards.
  std::string text(static_cast<size_t>(WideCharToMultiByte(CP_UTF8, 0, wide.c_str(), -1, nullptr, 0, nullptr, nullptr)),
                   '\0');
  WideCharToMultiByte(CP_UTF8, 0, wide.c_str(), -1, text.data(), static_cast<int>(text.size()), nullptr, nullptr);
  if (!text.empty()) text.pop_back();
  return text;
}

// Goes through the wide path, so file names outside the ANSI code page can still be read.
bool ReadWhole(const std::string& path, std::string& out) { return ReadFileBytes(Wide(path), out); }

std::string Contents(const std::string& path) {
  std::string text;
  return ReadWhole(path, text) ? text : std::string("<missing>");
}

bool WriteWhole(const std::string& path, const std::string& text) {
  // CREATE_ALWAYS cuts an existing file to nothing, and share mode 0 keeps others from opening it
  // while it is written.
  UniqueFile file(CreateFileW(Wide(path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL,
                              nullptr));
  DWORD written = 0;
  // A short write also counts as a failure.
  return file && WriteFile(file.Get(), text.data(), static_cast<DWORD>(text.size()), &written, nullptr) &&
         written == text.size();
}

// True for folders as well as files.
bool Exists(const std::string& path) { return GetFileAttributesW(Wide(path).c_str()) != INVALID_FILE_ATTRIBUTES; }

// Tail("abc", 16) gives "abc"; the tests use it to read the 16-byte version mark at the end of the
// program file.
std::string Tail(const std::string& text, size_t n) { return text.size() < n ? text : text.substr(text.size() - n); }

std::map<std::string, std::string> Snapshot(const std::string& folder) { return TreeSnapshot(Wide(folder)); }

std::vector<std::string> Names(const std::map<std::string, std::string>& tree) {
  std::vector<std::string> names;
  // The map iterates in key order, so the names come out sorted by byte; the expected list in
  // ExpectUpdateInstalled depends on that order.
  for (const auto& [name, contents] : tree) names.push_back(name);
  return names;
}

std::string Pattern(size_t n) {
  std::string s(n, '\0');
  for (size_t i = 0; i < n; ++i) {
    // j repeats every 65521 bytes. For i = 300: 300*7 = 2100, 2100 ^ (300>>8 = 1) = 2101, and 2101
    // & 0xFF = 53.
    uint32_t j = static_cast<uint32_t>(i % 65521);
    s[i] = static_cast<char>(((j * 7) ^ (j >> 8)) & 0xFF);
  }
  return s;
}

DWORD WaitForExit(HANDLE process, DWORD timeoutMs) {
  // A timeout or a failed wait returns STILL_ACTIVE, which cannot be told apart from a process
  // that exited with that same code.
  if (WaitForSingleObject(process, timeoutMs) != WAIT_OBJECT_0) return STILL_ACTIVE;
  DWORD code = STILL_ACTIVE;
  GetExitCodeProcess(process, &code);
  return code;
}

void InstallerProcessTest::SetUp() {
  // The static counter gives each test in the process its own root: pid 1234 on its third test
  // uses "vesk-installer-1234-3\". A subclass may set base_ before calling this.
  static int counter = 0;
  if (base_.empty()) {
    char temp[MAX_PATH];
    ASSERT_NE(GetTempPathA(sizeof temp, temp), 0u);
    base_ = temp;
  }
  root_ = base_ + "vesk-installer-" + std::to_string(GetCurrentProcessId()) + "-" + std::to_string(++counter) + "\\";
  // Clears what an earlier run with the same process id left, because CreateDirectoryA below fails
  // on a folder that already exists.
  RemoveTree(root_);
  host_ = root_ + "Host\\";
  programFolder_ = host_ + kProgramFolder;
  package_ = programFolder_ + "Update\\downloader.veskinstaller";
  log_ = programFolder_ + "Update\\veskinstaller.log";
  // Created parent first; each folder needs the one before it.
  for (const std::string& folder : {root_, host_, host_ + "Tarvenic\\", host_ + "Tarvenic\\Vesk\\", programFolder_,
                                    programFolder_ + "Update\\"})
    ASSERT_TRUE(CreateDirectoryA(folder.c_str(), nullptr)) << folder;
  // The installer runs from inside the program folder, the same way the manager starts it.
  ASSERT_TRUE(CopyFileA(HostPath(VESK_INSTALLER_EXE).c_str(), (programFolder_ + "veskinstaller.exe").c_str(), FALSE));
  ASSERT_TRUE(CopyFileA(PackagePath("old-program.exe").c_str(), (programFolder_ + kProgram).c_str(), FALSE));
  // The manager has moved its engine library aside before starting the installer.
  ASSERT_TRUE(WriteWhole(programFolder_ + "VeskDownload.dll.RENAMED", "old engine library"));
}

void InstallerProcessTest::TearDown() {
  // Setting the events first lets any held fake manager end by itself. A process that does not end
  // within 10 s is terminated with code 99.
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

void InstallerProcessTest::UsePackage(const std::string& name) {
  ASSERT_TRUE(CopyFileA(PackagePath(name).c_str(), package_.c_str(), FALSE)) << name;
}

std::string InstallerProcessTest::ManagerParameters(uint32_t waitMs, const std::string& extra) const {
  // For waitMs 700 and no extra, this gives ` "<package>" -invisible -startfile
  // "VeskDownloadManager.exe" -wait 700 -veskpath "<host>\"`, with the leading space.
  return " \"" + package_ + "\" -invisible -startfile \"" + kProgram + "\" -wait " + std::to_string(waitMs) + extra +
         " -veskpath \"" + host_ + "\"";
}

HANDLE InstallerProcessTest::StartManager(DWORD holdMs) {
  // The process id and counter keep the event name unique. The name has no spaces, so FakeProgram
  // receives it as one argument.
  const std::string event =
      "VeskInstallerTestQuit-" + std::to_string(GetCurrentProcessId()) + "-" + std::to_string(++eventCounter_);
  // Manual reset and initially unset, so the fake manager waits until ReleaseManager or TearDown
  // sets it. The handles are kept so TearDown can still set them.
  quitEvents_.emplace_back(CreateEventA(nullptr, TRUE, FALSE, event.c_str()));
  EXPECT_TRUE(quitEvents_.back().Valid());
  const std::string program = programFolder_ + kProgram;
  std::string commandLine = "\"" + program + "\" -hold " + event + " " + std::to_string(holdMs);
  STARTUPINFOA startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION info{};
  EXPECT_TRUE(CreateProcessA(program.c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr,
                             programFolder_.c_str(), &startup, &info));
  // Only the process handle is kept, owned by processes_ so that TearDown can wait on it.
  CloseHandle(info.hThread);
  processes_.emplace_back(info.hProcess);
  return info.hProcess;
}

void InstallerProcessTest::ReleaseManager() {
  // Releases every manager this test started, not only the latest one.
  for (UniqueKernelHandle& event : quitEvents_) SetEvent(event.Get());
}

HANDLE InstallerProcessTest::StartInstaller(const std::string& parameters) {
  const std::string installer = programFolder_ + "veskinstaller.exe";
  SHELLEXECUTEINFOA info{};
  info.cbSize = sizeof info;
  // NOCLOSEPROCESS is what fills hProcess; NO_UI keeps error dialogs from blocking an unattended
  // run.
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

bool InstallerProcessTest::WaitForStartedProgram(std::string& mark, std::string& folder) {
  const std::string marker = programFolder_ + "started.txt";
  // Polls for up to 400 × 50 ms = 20 s. FakeProgram renames the marker into place, so once it
  // exists it is complete.
  for (int i = 0; i < 400 && !Exists(marker); ++i) Sleep(50);
  std::string text;
  if (!ReadWhole(marker, text)) return false;
  size_t cut = text.find("\r\n");
  mark = text.substr(0, cut);
  // "NEW-VERSION-0002\r\nC:\x\r\n" gives the mark "NEW-VERSION-0002" and the folder "C:\x".
  folder = cut == std::string::npos ? "" : text.substr(cut + 2, text.find("\r\n", cut + 2) - cut - 2);
  return true;
}

bool InstallerProcessTest::WaitForLog(const std::string& part, HANDLE installer, DWORD timeoutMs) {
  // GetTickCount64 does not wrap, so adding timeoutMs to it cannot overflow into a deadline in the
  // past.
  const ULONGLONG deadline = GetTickCount64() + timeoutMs;
  std::string log;
  while (true) {
    // Ended before the read: whatever it wrote is in the log read next.
    const bool ended = WaitForSingleObject(installer, 0) == WAIT_OBJECT_0;
    if (ReadWhole(log_, log) && log.find(part) != std::string::npos) return true;
    if (ended || GetTickCount64() >= deadline) return false;
    Sleep(50);
  }
}

std::map<std::string, std::string> InstallerProcessTest::TreeWithout(std::initializer_list<std::string> names) const {
  // Keys are paths relative to root_, in the form that LogRelative and MarkerRelative build.
  std::map<std::string, std::string> tree = Snapshot(root_);
  for (const std::string& name : names) tree.erase(name);
  return tree;
}

void InstallerProcessTest::ExpectEarlierInstallKept(const std::map<std::string, std::string>& before) {
  std::string mark, folder;
  // The log is printed on failure to show why no program started.
  ASSERT_TRUE(WaitForStartedProgram(mark, folder)) << Contents(log_);
  EXPECT_EQ(mark, kOldMark);
  // The log and the marker are the only changes a failed install may leave.
  EXPECT_EQ(TreeWithout({LogRelative(), MarkerRelative()}), before);
}

void InstallerProcessTest::ExpectUpdateInstalled(const std::string& installerBytes) {
  std::string mark, folder;
  ASSERT_TRUE(WaitForStartedProgram(mark, folder)) << Contents(log_);
  EXPECT_EQ(mark, kNewMark);
  // The folder is compared without programFolder_'s trailing backslash and ignoring case, since
  // the current folder is reported without that backslash.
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
  // Text the installer writes when it skips its own running file.
  EXPECT_NE(log.find("the installer does not replace its own running file"), std::string::npos) << log;
  EXPECT_NE(log.find("Exit code 0"), std::string::npos) << log;
  // In byte order, the order Names returns: capitals sort before lowercase, so
  // "VeskDownloadManager.exe" comes before "readme.txt".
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

}  // namespace InstallerFixture
